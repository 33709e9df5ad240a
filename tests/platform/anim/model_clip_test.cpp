// Skeletal clips: sampling transform tracks, clips named after a model's animations, and
// an animator on a model's root moving its bones and the skinned mesh with them.
#include <glm/gtc/quaternion.hpp>

#include "anim_fixture.h"
#include "platform/render/render.h"
#include "tests/support/glb_fixture.h"

namespace anim_test {
namespace {

bool Near(const vec3& a, const vec3& b, float tolerance = 1e-4f) { return glm::length(a - b) <= tolerance; }

// The signed angle of a turn about +z, in degrees (our z: positive turns +x towards +y).
float TurnAboutZ(const quat& q) {
  const vec3 x = q * vec3(1, 0, 0);
  return glm::degrees(std::atan2(x.y, x.x));
}

vec4 Turn(float degrees) {
  const quat q = glm::angleAxis(glm::radians(degrees), vec3(0, 0, 1));
  return vec4(q.x, q.y, q.z, q.w);
}

TEST(TransformTrackTest, SamplesLikeGltfChannels) {
  using P = TrackProperty;
  using I = TrackInterpolation;
  struct Case {
    const char* name;
    TransformTrack track;
    float at;
    vec4 expected;
  };
  const float s = 0.70710678f;
  const Case cases[] = {
      {"linear between keys",
       {"", P::Position, I::Linear, {0, 2}, {vec4(0), vec4(2, 4, 0, 0)}},
       0.5f,
       vec4(0.5f, 1, 0, 0)},
      {"held before the first key", {"", P::Position, I::Linear, {1, 2}, {vec4(1), vec4(2)}}, 0, vec4(1)},
      {"held after the last key", {"", P::Scale, I::Linear, {0, 1}, {vec4(1), vec4(3)}}, 5, vec4(3)},
      {"step holds until the next key",
       {"", P::Position, I::Step, {0, 1, 2}, {vec4(0), vec4(5), vec4(9)}},
       0.99f,
       vec4(0)},
      {"step takes a key on its time", {"", P::Position, I::Step, {0, 1, 2}, {vec4(0), vec4(5), vec4(9)}}, 1, vec4(5)},
      {"rotations turn evenly", {"", P::Rotation, I::Linear, {0, 1}, {Turn(0), Turn(90)}}, 0.5f, Turn(45)},
      // The second key is the same turn written as its negative: still 45 degrees half way, not the long way.
      {"rotations take the short way", {"", P::Rotation, I::Linear, {0, 1}, {Turn(0), -Turn(90)}}, 0.5f, Turn(45)},
      // Flat tangents: at a quarter of the span the Hermite weight of the far key is 0.15625.
      {"cubic spline with flat tangents",
       {"", P::Position, I::CubicSpline, {0, 2}, {vec4(0), vec4(0), vec4(0), vec4(0), vec4(2, 0, 0, 0), vec4(0)}},
       0.5f,
       vec4(0.3125f, 0, 0, 0)},
      // Tangents in units a second: a slope of 1 at both ends through 0 and 2 over 2 s is a straight line.
      {"cubic spline tangents scale with the span",
       {"",
        P::Position,
        I::CubicSpline,
        {0, 2},
        {vec4(1, 0, 0, 0), vec4(0), vec4(1, 0, 0, 0), vec4(1, 0, 0, 0), vec4(2, 0, 0, 0), vec4(1, 0, 0, 0)}},
       0.5f,
       vec4(0.5f, 0, 0, 0)},
      {"cubic spline rotations come out unit length",
       {"", P::Rotation, I::CubicSpline, {0, 1}, {vec4(0), Turn(0), vec4(0), vec4(0), vec4(0, 0, s, s), vec4(0)}},
       0.5f,
       Turn(45)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vec4 got = c.track.Evaluate(c.at);
    EXPECT_LT(glm::length(got - c.expected), 1e-4f) << got.x << " " << got.y << " " << got.z << " " << got.w;
  }
}

class ModelClipTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    RegisterRenderTypes();
    glb_fixture::WriteFile(root / folder / "Puppet.glb", glb_fixture::Puppet());
  }
  GameObject* Puppet() {
    std::string error;
    auto model = Model::Load(folder + "/Puppet", error);
    EXPECT_TRUE(model) << error;
    return model ? model->Build(engine, nullptr) : engine.CreateObject("None");
  }
  static float TopOf(GameObject* puppet) {
    Mesh baked;
    puppet->transform().Find("Rig/Body")->gameObject().GetComponent<SkinnedMeshRenderer>()->BakeMesh(baked);
    return baked.bounds().max().y;
  }
};

TEST_F(ModelClipTest, AModelsAnimationsAreClipsByPath) {
  std::string error;
  auto wave = AnimationClip::Load(folder + "/Puppet#Wave", error);
  ASSERT_TRUE(wave) << error;
  EXPECT_EQ(wave->name, "Wave");
  EXPECT_FLOAT_EQ(wave->length, 2.0f);
  EXPECT_FALSE(wave->loop);  // glTF has no loop flag: the controller state says
  ASSERT_EQ(wave->tracks.size(), 3u);
  EXPECT_EQ(wave->tracks[0].path, "Rig/Root/Tip");
  EXPECT_EQ(wave->tracks[0].property, TrackProperty::Rotation);
  EXPECT_EQ(wave->tracks[1].path, "Rig/Root");
  EXPECT_EQ(wave->tracks[1].interpolation, TrackInterpolation::Step);
  EXPECT_EQ(wave->tracks[2].path, "Marker");
  EXPECT_EQ(wave->tracks[2].interpolation, TrackInterpolation::CubicSpline);
  // Mirrored like the nodes: glTF's step along +X is along our -x.
  EXPECT_FLOAT_EQ(wave->tracks[1].values[1].x, -0.5f);

  EXPECT_FALSE(AnimationClip::Load(folder + "/Puppet#Run", error));
  EXPECT_EQ(error, folder + "/Puppet.glb: no animation 'Run'; it has Wave, Idle");
}

TEST_F(ModelClipTest, AnAnimatorOnTheRootPosesTheBonesAndTheSkin) {
  GameObject* puppet = Puppet();
  Transform* tip = puppet->transform().Find("Rig/Root/Tip");
  Transform* rootBone = puppet->transform().Find("Rig/Root");
  Transform* marker = puppet->transform().Find("Marker");
  ASSERT_TRUE(tip && rootBone && marker);
  AnimatorOn(puppet, R"({"layers": [{"states": [{"name": "Wave", "clip": "@/Puppet#Wave", "loop": true}]}]})");
  engine.Frame(0.0);
  EXPECT_NEAR(TopOf(puppet), 2.0f, 1e-4f);  // the bind pose

  Frames(4, 0.25);  // half of the two seconds
  // glTF's +90 degrees about +Z (swinging up towards the asset's right, -X) is -90 about our z.
  EXPECT_NEAR(TurnAboutZ(tip->localRotation()), -90.0f, 1e-3f);
  EXPECT_TRUE(Near(rootBone->localPosition(), vec3(-0.5f, 0, 0)));  // the step has come
  EXPECT_TRUE(Near(marker->localScale(), vec3(1.5f)));              // half way up the spline
  EXPECT_NEAR(TopOf(puppet), 1.2f, 1e-4f);                          // the top half lies sideways

  Frames(6, 0.25);  // 2.5 s: looping, half a second into the second pass
  EXPECT_NEAR(TurnAboutZ(tip->localRotation()), -45.0f, 1e-3f);
  EXPECT_TRUE(Near(rootBone->localPosition(), vec3(0)));
  EXPECT_TRUE(Near(marker->localScale(), vec3(1.15625f)));
}

TEST_F(ModelClipTest, AClipFileTakesAModelsClipAndAddsItsLoopAndEvents) {
  Write("WaveThenBeat.clip.json", R"({"from": "@/Puppet#Wave", "loop": false,
    "events": [{"time": 1.5, "method": "Beat"}]})");
  std::string error;
  auto clip = AnimationClip::Load(folder + "/WaveThenBeat.clip.json", error);
  ASSERT_TRUE(clip) << error;
  EXPECT_FLOAT_EQ(clip->length, 2.0f);  // the model clip's
  EXPECT_EQ(clip->tracks.size(), 3u);
  GameObject* puppet = Puppet();
  auto* listener = puppet->AddComponent<Listener>();
  AnimatorOn(puppet, R"({"layers": [{"states": [{"name": "Wave", "clip": "@/WaveThenBeat.clip.json"}]}]})");
  Frames(8, 0.25);
  EXPECT_EQ(listener->calls.size(), 1u);  // once: the file says it does not loop
  EXPECT_NEAR(TurnAboutZ(puppet->transform().Find("Rig/Root/Tip")->localRotation()), 0.0f, 1e-3f);  // held at its end
  // A "from" that is no model clip is this file's error.
  Write("Bad.clip.json", R"({"from": "@/Puppet#Nope"})");
  EXPECT_FALSE(AnimationClip::Load(folder + "/Bad.clip.json", error));
  EXPECT_NE(error.find("no animation 'Nope'"), std::string::npos) << error;
}

TEST_F(ModelClipTest, ACrossFadeTurnsBonesTheShortWayFromTheStartingPose) {
  GameObject* puppet = Puppet();
  Transform* tip = puppet->transform().Find("Rig/Root/Tip");
  Animator* a = AnimatorOn(puppet, R"({"parameters": [{"name": "Rest", "type": "trigger"}],
    "layers": [{"states": [{"name": "Wave", "clip": "@/Puppet#Wave"}, {"name": "Idle", "clip": "@/Puppet#Idle"}],
      "transitions": [{"from": "Wave", "to": "Idle", "duration": 1, "conditions": [{"trigger": "Rest"}]}]}]})");
  Frames(4, 0.25);
  ASSERT_NEAR(TurnAboutZ(tip->localRotation()), -90.0f, 1e-3f);
  a->SetTrigger("Rest");
  // Idle leaves the tip alone, so it blends from where the fade began (-90) into Wave as it
  // plays on: at 1.5 s Wave turns -45, a quarter into the fade: -56.25.
  Frames(2, 0.25);
  ASSERT_TRUE(a->IsInTransition());
  EXPECT_NEAR(TurnAboutZ(tip->localRotation()), -56.25f, 1e-2f);
  EXPECT_NEAR(glm::length(tip->localRotation()), 1.0f, 1e-5f);
  Frames(3, 0.25);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
  EXPECT_NEAR(TurnAboutZ(tip->localRotation()), -67.5f, 1e-2f);  // nothing moves it any more
}

TEST_F(ModelClipTest, ControllersNameModelClipsAndABrokenModelLeavesTheStateStill) {
  glb_fixture::WriteFile(root / folder / "Broken.glb", std::vector<std::uint8_t>(16, 1));
  LogCapture log;
  std::string error;
  auto controller = AnimatorController::Load(
      Write("Broken.controller.json", R"({"layers": [{"states": [{"name": "Run", "clip": "@/Broken#Run"}]}]})"), error);
  ASSERT_TRUE(controller) << error;
  EXPECT_FALSE(controller->layers[0].states[0].clip);
  EXPECT_TRUE(log.Contains(folder + "/Broken.controller.json: at /layers/0/states/0/clip: " + folder +
                           "/Broken.glb: not a binary glTF: it does not start with 'glTF'; the state plays nothing"))
      << ::testing::PrintToString(log.Texts());

  // A model that reads but lacks the animation is this file's mistake.
  EXPECT_FALSE(AnimatorController::Load(
      Write("Typo.controller.json", R"({"layers": [{"states": [{"name": "Run", "clip": "@/Puppet#Rnu"}]}]})"), error));
  EXPECT_NE(error.find("Typo.controller.json: at /layers/0/states/0/clip: " + folder +
                       "/Puppet.glb: no animation 'Rnu'; it has Wave, Idle"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace anim_test
