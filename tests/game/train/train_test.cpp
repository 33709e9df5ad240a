// The dress train with the game's own segment and sensor prefabs on a piece of track: growth up to its
// maximum, placement and stitching of new segments, cuts with their sound and haptic,
// recolouring, attachments, cut sensors against the cutting layer, pick-ups, the
// sliding trap and the test runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/train/cloth_train.h"
#include "game/train/pickups.h"
#include "platform/app/app.h"
#include "platform/audio/audio.h"
#include "platform/data/data.h"
#include "platform/haptics/haptics.h"
#include "platform/input/input.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/prototype.h"
#include "prototype/vibration/vibration.h"
#include "tests/support/support.h"

using namespace engine;
using namespace game;
using Prototype::AudioCore::AudioController;

namespace {

constexpr double kStep = 0.02;

// Shared ground for the train tests: a track, a sound object, a vibration manager and a train
// whose chain already has its head. Each test gets a new engine and scene, and moves time only
// through Steps.
class TrainTest : public ::testing::Test {
 protected:
  // The order matters: component types are registered and the build list with its layer names is
  // loaded before the scene, whose text uses both by name. The asset and sound roots are set first
  // too, because the scene refers to prefabs, materials and sounds.
  TrainTest() {
    dir.OpenPrefs(engine);
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
    DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    std::string error;
    EXPECT_TRUE(buildList.Load("build.json", error)) << error;  // layer names and pairs
    AudioClips::SetResourceRoot(std::filesystem::path(HEMLINE_BINARY_DIR) / "assets" / "Resources");
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
      {"name": "Track", "layer": "Ground", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 200]}}, {"type": "ClothCollider"}]},
      {"name": "Vibration", "components": [{"type": "VibrationManager"}]},
      {"name": "Holder", "transform": {"position": [0, 0.05, 0]}},
      {"name": "Train", "components": [{"type": "ClothController", "fields": {
         "segmentTemplate": "Prefabs/Train/Segment", "_selfMaterial": "Materials/Train",
         "_clothStichers": ["Train/Head"], "_maxStichersCount": 15}}],
       "children": [{"prefab": "Prefabs/Train/Segment", "name": "Head", "active": true,
                     "transform": {"position": [0, 0.05, 0.6], "rotation": [90, 0, 0]},
                     "components": [{"type": "ParticleAttachment", "fields": {
                       "actor": "Train/Head", "particleGroup": 0, "target": "Holder"}}]}]}]})");
    // Borrowed from the scene, which owns it. The tests use it without asking again, so a scene
    // that fails to build shows up here as a null pointer.
    train = ClothController::instance.get();
    Steps(2);
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kStep);
  }
  // A chain of `count` segments, settled.
  void Grow(int count) {
    // count is the length wanted, not the number to add: Grow(6) on a chain of one adds five. A
    // count at or below the present length adds nothing, as AddSegments ignores 0 and negative
    // numbers.
    train->AddSegments(count - train->segmentsCount());
    Steps(10);
  }
  // The position is not checked, so it must be below segmentsCount(). After a cut the same
  // position may be gone or hold another segment, which is why tests fetch pointers before
  // cutting.
  EndlessStitcher* Segment(int i) const { return train->segments()[static_cast<std::size_t>(i)].get(); }
  // The list of requests keeps growing, so a test takes the number before its action and looks at
  // the difference.
  static int SuccessHaptics() {
    const auto& all = Haptics::Requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const HapticRequest& r) {
      return r.kind == HapticRequest::Kind::Haptic && r.type == HapticTypes::Success;
    }));
  }
  // Something on the cutting layer, a box of `size` at `at`.
  GameObject* Blade(const vec3& at, const vec3& size) {
    GameObject* go = engine.CreateObject("Blade");
    // Layer 12 is the one the sensors answer to. Layer and position are set before the collider is
    // added, so the box never exists at the origin or on another layer.
    go->SetLayer(12);
    go->transform().SetPosition(at);
    go->AddComponent<BoxCollider>()->size = size;
    return go;
  }

  // Declared before the engine and so destroyed after it: the engine's preferences file lies in
  // this directory.
  test_support::TempDir dir;
  Engine engine;
  BuildScenes buildList;
  ClothController* train = nullptr;
};

TEST_F(TrainTest, TheChainGrowsToItsMaximumAndNoFurther) {
  ASSERT_TRUE(train);
  EXPECT_EQ(train->segmentsCount(), 1);
  Grow(14);
  train->AddSegments(3);  // 14 of 15: exactly one more
  EXPECT_EQ(train->segmentsCount(), 15);
  // The baseline is taken with the chain already full, so the calls below must leave both the
  // length and the number of haptics as they are.
  const int haptics = SuccessHaptics();
  train->AddSegment();  // a full chain takes nothing, silently
  train->AddSegments(0);
  train->AddSegments(-2);
  EXPECT_EQ(train->segmentsCount(), 15);
  EXPECT_EQ(SuccessHaptics(), haptics);
}

TEST_F(TrainTest, ANewSegmentStartsAtTheTailsCentreAndIsStitchedToItAtOnce) {
  Grow(3);
  EndlessStitcher* tail = Segment(2);
  ClothActor* tailCloth = tail->sewnCloth1.get();
  // Read before AddSegment, with no frame between, so that the new segment can be compared with
  // the very point it was placed at.
  const vec3 centre = tailCloth->GetParticlePosition(tailCloth->SolverIndex(tailCloth->group(5)->particles.front()));
  train->AddSegment();
  ASSERT_EQ(train->segmentsCount(), 4);
  EndlessStitcher* added = Segment(3);
  EXPECT_NEAR(glm::distance(added->transform().position(), centre), 0.0f, 1e-5);
  EXPECT_TRUE(added->gameObject().activeSelf());
  EXPECT_EQ(tail->sewnCloth2.get(), added->GetComponent<ClothActor>());
  // One stitch for each particle of the edge is expected, so the width is read from the prefab's
  // group and the test holds if the cloth is made finer.
  const int width = static_cast<int>(tailCloth->group(1)->particles.size());
  EXPECT_EQ(tail->stitcher->activeStitchCount(), width);  // bottom edge to the new top edge
  // The stitched edges meet: the new segment starts where the tail ends.
  Steps(5);
  const ClothActor* addedCloth = added->GetComponent<ClothActor>();
  for (int i = 0; i < width; ++i)
    EXPECT_NEAR(glm::distance(tailCloth->GetParticlePosition(tailCloth->group(1)->particles[i]),
                              addedCloth->GetParticlePosition(addedCloth->group(0)->particles[i])),
                0.0f, 0.02f);
}

// A cut at position n keeps positions 0 to n, so left is at + 1: the third segment, at 2, leaves
// 3. Cutting the tail at 5 drops nothing but still counts as a cut.
struct CutCase {
  const char* name;
  int at;     // list position cut
  int left;   // segments left
};

class TrainCutTest : public TrainTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TrainCutTest, ACutKeepsTheCutSegmentAndDropsWhatIsBehindItWithOneSoundAndHaptic) {
  const CutCase& k = GetParam();
  Grow(6);
  // Objects and sensors are collected before the cut, because the dropped ones can't be reached
  // through the chain afterwards.
  std::vector<Ref<GameObject>> objects, sensors;
  for (int i = 0; i < 6; ++i) {
    objects.push_back(&Segment(i)->gameObject());
    sensors.push_back(Segment(i)->spawnedCollider);
  }
  const int haptics = SuccessHaptics();
  train->RemoveSegment(Segment(k.at));
  EXPECT_EQ(train->segmentsCount(), k.left);
  // One haptic for the whole cut, whether five segments fall off or none.
  EXPECT_EQ(SuccessHaptics(), haptics + 1);
  EXPECT_TRUE(AudioController::IsSoundPlaying("Cut"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(objects[i]->activeSelf(), i < k.left) << i;
    ASSERT_TRUE(sensors[i]) << i;
    EXPECT_EQ(sensors[i]->activeSelf(), i < k.left) << i;  // a cut-off segment's sensor goes with it
  }
  EXPECT_EQ(Segment(k.at)->stitcher->activeStitchCount(), 0);
  // What is not in the chain changes nothing.
  train->RemoveSegment(objects[5]->GetComponent<EndlessStitcher>());
  EXPECT_EQ(train->segmentsCount(), k.left);
  // In the tail case object 5 is still the end of the chain, so the second call is a real cut and
  // brings a second haptic. In the others it has been dropped and the call is ignored.
  EXPECT_EQ(SuccessHaptics(), haptics + 1 + (k.left == 6 ? 1 : 0));
}

// The last argument turns each case's name into the test's suffix, so these names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Train, TrainCutTest,
                         ::testing::Values(CutCase{"head", 0, 1}, CutCase{"tail", 5, 6}, CutCase{"third", 2, 3}),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

TEST_F(TrainTest, AfterACutTheChainGrowsBehindTheCutSegmentWithFreshStitches) {
  Grow(6);
  train->RemoveSegment(Segment(2));
  Steps(5);
  train->AddSegment();
  ASSERT_EQ(train->segmentsCount(), 4);
  const int width = static_cast<int>(Segment(2)->sewnCloth1->group(1)->particles.size());
  // Had the stitches to the dropped segment stayed, the count would be twice the width.
  EXPECT_EQ(Segment(2)->stitcher->activeStitchCount(), width);  // only the new set
  EXPECT_EQ(Segment(2)->sewnCloth2.get(), Segment(3)->GetComponent<ClothActor>());
}

TEST_F(TrainTest, SegmentsCutOffAreTakenAgainWithoutOldStitchesAndTheirSensorsBack) {
  EXPECT_EQ(train->segmentsCount() + train->spareSegments(), 15);  // made while the level loaded
  Grow(6);
  std::vector<GameObject*> cutOff;
  for (int i = 3; i < 6; ++i) cutOff.push_back(&Segment(i)->gameObject());
  // Three stay in the chain and three join the spares, so chain and spares together still make 15.
  train->RemoveSegment(Segment(2));
  EXPECT_EQ(train->segmentsCount() + train->spareSegments(), 15);
  Steps(5);
  Grow(6);
  const int width = static_cast<int>(Segment(2)->sewnCloth1->group(1)->particles.size());
  for (int i = 3; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Compared by address: the objects cut off are the ones used again, in whatever order they
    // come back.
    EXPECT_NE(std::find(cutOff.begin(), cutOff.end(), &Segment(i)->gameObject()), cutOff.end());
    EXPECT_TRUE(Segment(i)->gameObject().activeSelf());
    // Stitched once to the one behind it, the tail to nothing: nothing left from its first turn.
    EXPECT_EQ(Segment(i)->stitcher->activeStitchCount(), i < 5 ? width : 0);
    if (i < 5) {
      EXPECT_EQ(Segment(i)->sewnCloth2.get(), Segment(i + 1)->GetComponent<ClothActor>());
    }
    GameObject* sensor = Segment(i)->spawnedCollider.get();
    ASSERT_TRUE(sensor);
    EXPECT_TRUE(sensor->activeSelf());
    // Back on its segment: between the cloth's top and bottom centre, not where it was cut.
    const ClothActor* cloth = Segment(i)->GetComponent<ClothActor>();
    const auto* unstitcher = sensor->GetComponent<ClothTrapUnstitcher>();
    const vec3 middle = (cloth->GetParticlePosition(unstitcher->topCenterIndex) +
                         cloth->GetParticlePosition(unstitcher->bottomCenterIndex)) * 0.5f;
    // The sensor may trail the cloth a little, so the distance is only kept under 0.2. One left
    // behind where the cut happened would be caught if its segment had moved further than that.
    EXPECT_LT(glm::distance(sensor->transform().position(), middle), 0.2f);
  }
}

TEST_F(TrainTest, RecolouringChangesTheOneSharedMaterialOfEverySegment) {
  Grow(5);
  // Cutting at 1 leaves two segments and two are added, so the loop sees segments that stayed as
  // well as ones taken from the spares.
  train->RemoveSegment(Segment(1));
  train->AddSegments(2);
  auto blue = std::make_shared<Material>("Blue", Color(0.2f, 0.4f, 1.0f));
  train->ChangeColor(blue);
  for (int i = 0; i < train->segmentsCount(); ++i) {
    const auto* r = Segment(i)->GetComponent<MeshRenderer>();
    ASSERT_TRUE(r);
    // The pointers are compared, not the colours: all segments must hold the same material object,
    // or a later change would miss some of them.
    EXPECT_EQ(r->material(), train->material()) << i;
  }
  EXPECT_EQ(train->material()->color, blue->color);
  EXPECT_NE(train->material(), blue);  // the train's own material took the values
  EXPECT_TRUE(train->material()->doubleSided);  // and stays seen from both sides
}

TEST_F(TrainTest, AttachingAnEdgeTwiceAddsTwoHoldsAndAPositionOutsideTheChainNone) {
  Grow(3);
  GameObject* hand = engine.CreateObject("Hand");
  hand->transform().SetPosition(vec3(1, 1, -1));
  // Counts only attachments whose target is the hand, so holds that a segment has for other
  // reasons, such as the head's on Holder, don't enter the sum.
  auto holds = [&](int i) {
    int n = 0;
    for (auto* a : Segment(i)->gameObject().GetComponents<ParticleAttachment>()) n += a->target.get() == &hand->transform();
    return n;
  };
  train->AttachClothPoint(&hand->transform(), true, 1);
  train->AttachClothPoint(&hand->transform(), true, 1);
  // A chain of three has positions 0 to 2, so 7 and -1 are outside on either side and must be
  // ignored.
  train->AttachClothPoint(&hand->transform(), false, 7);
  train->AttachClothPoint(&hand->transform(), false, -1);
  EXPECT_EQ(holds(1), 2);
  EXPECT_EQ(holds(0) + holds(2), 0);
  const auto attached = Segment(1)->gameObject().GetComponents<ParticleAttachment>();
  EXPECT_EQ(attached.back()->particleGroup, 2);  // the left edge
}

TEST_F(TrainTest, SensorsFollowTheirSegmentsAndOnlyTheCuttingLayerCuts) {
  Grow(5);
  Steps(20);
  for (int i = 0; i < 5; ++i) {
    const ClothActor* c = Segment(i)->sewnCloth1.get();
    const vec3 mid = 0.5f * (c->GetParticlePosition(c->group(4)->particles.front()) +
                             c->GetParticlePosition(c->group(6)->particles.front()));
    EXPECT_NEAR(glm::distance(Segment(i)->spawnedCollider->transform().position(), mid), 0.0f, 0.05f) << i;
  }
  // A blade on another layer passes; one on the cutting layer cuts where it enters.
  const vec3 at = Segment(3)->spawnedCollider->transform().position();
  // The blade sits right on the sensor of segment 3 but on layer 0, so the overlap alone must not
  // cut.
  GameObject* blade = Blade(at + vec3(0, 0, 0), vec3(0.3f, 0.3f, 0.1f));
  blade->SetLayer(0);
  Steps(2);
  EXPECT_EQ(train->segmentsCount(), 5);
  // Moved away before it is used on the cutting layer, and given two steps there, so that coming
  // back is a new entry into the sensor and not a contact that already existed.
  blade->transform().SetPosition(at + vec3(3, 0, 0));
  blade->SetLayer(12);
  Steps(2);
  blade->transform().SetPosition(at);
  Steps(2);
  // The cut at position 3 keeps 0 to 3, so only the last of the five segments goes.
  EXPECT_EQ(train->segmentsCount(), 4);
}

TEST_F(TrainTest, ABladeOverSeveralSensorsAtOnceLeavesTheFrontMostCutWhateverTheOrder) {
  // Through the physics: one step puts a long blade over sensors 1 to 3.
  Grow(6);
  Steps(20);
  const vec3 from = Segment(1)->spawnedCollider->transform().position();
  const vec3 to = Segment(3)->spawnedCollider->transform().position();
  // As long as the distance between the two sensors plus a quarter of a unit at each end, so it
  // covers 1, 2 and 3 together. It starts 5 units to the side and enters all of them in one move.
  GameObject* blade = Blade((from + to) * 0.5f + vec3(5, 0, 0), vec3(0.3f, 0.3f, glm::distance(from, to) + 0.5f));
  Steps(2);
  blade->transform().SetPosition((from + to) * 0.5f);
  Steps(2);
  EXPECT_EQ(train->segmentsCount(), 2);
  blade->transform().SetPosition(vec3(20, 0, 0));  // out of the way of what grows next
  // Both orders of report, called by hand: the front-most touched segment is the new tail.
  for (bool frontFirst : {true, false}) {
    train->AddSegments(4);
    Steps(5);
    ASSERT_EQ(train->segmentsCount(), 6);
    std::vector<ClothTrapUnstitcher*> touched;
    // Fetched before the first report, since that may shorten the chain and put the later
    // positions out of range.
    for (int i : {1, 2, 3}) touched.push_back(Segment(i)->spawnedCollider->GetComponent<ClothTrapUnstitcher>());
    if (!frontFirst) std::reverse(touched.begin(), touched.end());
    Collider* edge = blade->GetComponent<Collider>();
    // From the front, the cut at 1 drops 2 and 3, whose own reports then find nothing to cut. From
    // the back the chain goes from 6 to 4, 3 and 2. Both ways end at two segments.
    for (ClothTrapUnstitcher* s : touched) s->OnTriggerEnter(*edge);
    EXPECT_EQ(train->segmentsCount(), 2) << frontFirst;
  }
}

TEST_F(TrainTest, ColourPickUpsRecolourWhatExistsPlayTheirSoundAndGo) {
  struct Case {
    const char* name;
    bool renderer;
    const char* tag;
    bool taken;
  } cases[] = {{"with a renderer", true, "Player", true},
               {"without a renderer", false, "Player", true},
               {"an untagged collider", true, "Untagged", false}};
  float shade = 0.1f;
  for (const Case& k : cases) {
    const Color before = train->material()->color;
    // The red part becomes 0.3, 0.5 and 0.7 in turn, so a colour left from an earlier case can't
    // pass for the new one.
    shade += 0.2f;  // a colour of its own for each case
    GameObject* pickup = engine.CreateObject("Gem");
    pickup->transform().SetPosition(vec3(0, 0, 20));
    auto* box = pickup->AddComponent<BoxCollider>();
    box->isTrigger = true;
    auto* gem = pickup->AddComponent<CollectableHairPiecesController>();
    auto mat = std::make_shared<Material>("Gem", Color(shade, 0.9f, 0.3f));
    if (k.renderer) {
      auto* r = engine.CreateObject("Look", &pickup->transform())->AddComponent<MeshRenderer>();
      r->SetMaterial(mat);
    }
    std::vector<vec3> particles;
    // The handler holds a reference to this round's particles, so it has to be removed by the same
    // key before the round ends.
    CollectableHairPiecesController::OnCreatePartile.Subscribe(this, [&](vec3 p) { particles.push_back(p); });
    Steps(1);  // its Start takes the material
    GameObject* runner = engine.CreateObject("Runner");
    runner->SetTag(k.tag);
    auto* body = runner->AddComponent<CapsuleCollider>();
    // Turns empty once the object is destroyed, which tells a taken pick-up from one still there
    // without touching a dead pointer. The check waits for a step, so that the destruction has
    // been carried out.
    Ref<GameObject> alive(pickup);
    gem->OnTriggerEnter(*body);
    const bool sounding = AudioController::IsSoundPlaying("getSatrs");
    Steps(1);
    CollectableHairPiecesController::OnCreatePartile.UnsubscribeKey(this);
    EXPECT_EQ(!alive, k.taken) << k.name;
    EXPECT_EQ(particles.size(), k.taken ? 1u : 0u) << k.name;
    if (k.taken) {
      EXPECT_EQ(particles[0], vec3(0, 0, 20)) << k.name;
    }
    EXPECT_EQ(sounding, k.taken) << k.name;
    // Taken and recoloured are separate things: a pick-up without a renderer has no colour to
    // give, yet it still plays its sound, reports its particle and goes.
    EXPECT_EQ(train->material()->color == mat->color, k.taken && k.renderer) << k.name;
    if (!(k.taken && k.renderer)) {
      EXPECT_EQ(train->material()->color, before) << k.name;
    }
    // The sound would otherwise still be playing in the next case and make its check true without
    // a pick-up.
    AudioController::StopSound("getSatrs");
    engine.Destroy(runner);
    if (alive) engine.Destroy(alive.get());
    Steps(1);
  }
}

TEST(SlidingTrapTest, ReachesItsEndInDistanceOverSpeedAndComesBackInTheSameTime) {
  Engine e;
  GameObject* trap = e.CreateObject("Trap");
  trap->transform().SetPosition(vec3(-2, 0, 10));
  {
    Engine::ConstructionScope scope(e);
    auto* t = trap->AddComponent<TrapController>();
    t->speed = 2.5f;
    t->endPosition = vec3(3, 0, 10);  // 5 units: 2 s each way
  }
  // When it is nearest each end, over three legs.
  std::vector<double> atEnd, atStart;
  float previous = -2;
  bool rising = true;
  // 320 frames of 0.02 s are 6.4 s, enough to see the turns expected at 2, 4 and 6 seconds.
  for (int i = 1; i <= 320; ++i) {
    e.Frame(kStep);
    const float x = trap->transform().position().x;
    // A turn shows only in the first frame that moves the other way, so the extreme belongs to the
    // frame before: a first step back at i = 101 gives 100 * 0.02 = 2 s.
    if (rising && x < previous) atEnd.push_back((i - 1) * kStep), rising = false;
    else if (!rising && x > previous) atStart.push_back((i - 1) * kStep), rising = true;
    previous = x;
    EXPECT_GE(x, -2.0f - 1e-4f);
    EXPECT_LE(x, 3.0f + 1e-4f);
    EXPECT_EQ(trap->transform().position().z, 10.0f);
  }
  ASSERT_GE(atEnd.size(), 2u);
  ASSERT_GE(atStart.size(), 1u);
  EXPECT_NEAR(atEnd[0], 2.0, 0.05);
  EXPECT_NEAR(atStart[0], 4.0, 0.05);
  EXPECT_NEAR(atEnd[1], 6.0, 0.05);
  // Disabled, it stops for good.
  trap->GetComponent<TrapController>()->SetEnabled(false);
  const float x = trap->transform().position().x;
  // At 2.5 units a second a trap still running would be well away after this second, so the exact
  // comparison is a fair one.
  test_support::StepSeconds(e, 1.0, kStep);
  EXPECT_EQ(trap->transform().position().x, x);
}

TEST(TestRunnerTest, NeverMovesBackwards) {
  Engine e;
  RegisterPlatformTypes();
  RegisterGameTypes();
  GameObject* ground = e.CreateObject("Ground");
  ground->transform().SetPosition(vec3(0, -0.5f, 0));
  ground->AddComponent<BoxCollider>()->size = vec3(200, 1, 200);
  GameObject* runner = e.CreateObject("Runner");
  runner->transform().SetPosition(vec3(0, 1, 0));
  auto* controller = runner->AddComponent<CharacterController>();
  auto* player = runner->AddComponent<PlayerController>();
  player->characterController = controller;
  InputSystem& input = e.System<InputSystem>();
  // Both keys are expected to carry the runner towards positive x. Each is released and given a
  // frame before the next is pressed, so the two are not held together.
  for (const char* key : {"Down", "Up"}) {
    input.Queue({0, InputEvent::Type::KeyDown, vec2(0), key});
    const float x = runner->transform().position().x;
    test_support::StepSeconds(e, 0.5, kStep);
    input.Queue({0, InputEvent::Type::KeyUp, vec2(0), key});
    test_support::StepFrames(e, 1, kStep);
    EXPECT_GT(runner->transform().position().x, x + 2.0f) << key;  // forward at full input either way
  }
}

}  // namespace
