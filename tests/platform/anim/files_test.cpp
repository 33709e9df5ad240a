// Clip and controller files: the samples, key tangents, errors, and the animator in scene data.
#include "anim_fixture.h"

namespace anim_test {
namespace {

// Reads clip and controller JSON through the loaders and checks what comes out: sampled values, an
// error text, or an animator that runs. Sound files give an object whose curves, layers and states
// the tests look into; faulty ones give a null result and a message in the caller's string. The
// shipped door and pulse come from the assets root, which has to be set before their relative
// paths are loaded. The other inputs are strings parsed in place or small files put down by Write,
// where "@/" stands for the test's own folder.
TEST_F(AnimTest, SampleDoorOpensOnItsTrigger) {
  DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
  std::string error;
  auto pulse = AnimationClip::Load("Animations/Pulse.clip.json", error);
  ASSERT_TRUE(pulse) << error;
  EXPECT_EQ(pulse->name, "Pulse");
  EXPECT_TRUE(pulse->loop);
  ASSERT_EQ(pulse->curves.size(), 3u);
  EXPECT_FLOAT_EQ(pulse->Sample(pulse->curves[1], 0.5, true), 1.2f);
  // The last argument asks for looping, so two seconds later the curve gives the same value. The
  // table in the next test passes false, and there a time past the last key holds that key's
  // value.
  EXPECT_FLOAT_EQ(pulse->Sample(pulse->curves[1], 2.5, true), 1.2f);  // wraps
  ASSERT_TRUE(AnimatorController::Load("Animations/Pulse.controller.json", error)) << error;

  auto door = AnimatorController::Load("Animations/Door.controller.json", error);
  ASSERT_TRUE(door) << error;
  ASSERT_EQ(door->parameters.size(), 1u);
  EXPECT_EQ(door->parameters[0].type, AnimatorController::ParameterType::Trigger);
  ASSERT_EQ(door->layers.size(), 1u);
  // defaultState is an index into the layer's states, not a name, so the test goes through it and
  // does not rely on "Closed" being listed first.
  EXPECT_EQ(door->layers[0].states[static_cast<std::size_t>(door->layers[0].defaultState)].name, "Closed");

  GameObject* go = engine.CreateObject("Door");
  // The animator sits on the parent but has to turn the hinge and switch the light below it, so
  // this naming and nesting matter to the checks further down.
  GameObject* hinge = engine.CreateObject("Hinge", &go->transform());
  GameObject* light = engine.CreateObject("Light", &hinge->transform());
  auto* bell = go->AddComponent<Listener>();
  auto* animator = go->AddComponent<Animator>();
  animator->controller = door;
  // Time alone must not open the door: with no trigger set, five frames leave it in "Closed". The
  // test never switches the light off itself, so finding it inactive shows that the animator has
  // written the closed pose.
  Frames(5);
  EXPECT_EQ(animator->GetCurrentStateName(), "Closed");
  EXPECT_FALSE(light->activeSelf());
  animator->SetTrigger("Open");
  // Twelve frames have to cover the whole opening, because the checks below read the settled
  // result: the state after it, the full 90 degrees and the light switched on.
  Frames(12);
  EXPECT_EQ(animator->GetCurrentStateName(), "Opened");
  EXPECT_NEAR(hinge->transform().localEulerAngles().y, 90, 1e-3);
  EXPECT_TRUE(light->activeSelf());
  EXPECT_EQ(bell->calls.size(), 1u);  // "OnDoorOpened", once at the end of the opening
}

// The expected numbers follow from cubic Hermite curves. For the peak, the first key takes the
// slope 10 to its neighbour and the middle key is flat, so half way gives 5 + 0.125 * 10 = 6.25.
// With both tangents given as 0, a quarter of the way the far key weighs 3/16 - 2/64 = 0.15625,
// which makes 1.5625 of 10. The "active" cases sample just before and on a key to show that the
// value jumps at the key's time.
TEST_F(AnimTest, KeysWithoutTangentsAreSmoothAndTwoKeysAreStraight) {
  struct Case {
    const char* property;
    const char* keys;
    double at;
    float expected;
  } cases[] = {
      {"localPosition.x", "[[0, 0], [2, 10]]", 0.5, 2.5f},           // two keys: a straight line
      {"localPosition.x", "[[1, 5], [0, 1]]", 0.5, 3},               // sorted by time first
      {"localPosition.x", "[[0, 0], [1, 10], [2, 0]]", 0.5, 6.25f},  // a peak gets a flat top
      {"localPosition.x", "[[0, 0], [1, 10], [2, 0]]", 1.0, 10},
      {"localPosition.x", "[[0, 0, 0, 0], [1, 10, 0, 0]]", 0.25, 1.5625f},  // given tangents: eased
      {"localPosition.x", "[[0, 0], [2, 10]]", 2.5, 10},                    // held after the last key
      {"active", "[[0, 0], [1, 1], [2, 0]]", 0.99, 0},                      // a step: no ramp
      {"active", "[[0, 0], [1, 1], [2, 0]]", 1.0, 1},
      {"active", "[[0, 0], [1, 1], [2, 0]]", 1.99, 1},
  };
  for (const Case& c : cases) {
    std::string error;
    // The keys text is already a JSON list and goes in unquoted, while the property needs its
    // quotes. A length of 3 lies beyond the last key of each case, so the sample at 2.5 tests
    // holding inside the clip and not its end.
    auto clip = AnimationClip::Parse(
        std::string(R"({"length": 3, "curves": [{"property": ")") + c.property + R"(", "keys": )" + c.keys + "}]}",
        "Case.clip.json", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_NEAR(clip->Sample(clip->curves[0], c.at, false), c.expected, 1e-5)
        << c.property << " " << c.keys << " at " << c.at;
  }
  std::string error;
  // The event comes half a second after the last key, so a length taken from the keys alone would
  // be 1.5. A file that does give a length is refused when an event lies beyond it, as the next
  // test shows.
  auto clip = AnimationClip::Parse(R"({"curves": [{"property": "localScale.y", "keys": [[0, 1], [1.5, 2]]}],
                                       "events": [{"time": 2, "method": "Beat"}]})",
                                   "Lengthless.clip.json", error);
  ASSERT_TRUE(clip) << error;
  EXPECT_FLOAT_EQ(clip->length, 2);  // the last key or event
}

// Each text is broken in one place, and the message must lead there: file, JSON pointer, then what
// was expected. A missing field is pointed at where it should have stood, as with
// /events/0/method. A fault in a file that another file names keeps its own message, set behind
// the pointer of the place that names it.
TEST_F(AnimTest, BrokenFilesNameTheFilePointerAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* error;  // the message starts with it, after the file's name
  };
  const Case clips[] = {
      {R"({"length": 1,)", ": not valid JSON"},
      {R"([1, 2])", ": at /: expected a clip"},
      {R"({"lenght": 1})", ": at /lenght: unknown field 'lenght'; expected one of: from, length, loop, curves, events"},
      {R"({"length": -1})", ": at /length: expected a number of at least 0"},
      {R"({"curves": [{"property": "localPosition.x", "keys": [[0, 1, 2]]}]})",
       ": at /curves/0/keys/0: expected a key [time, value] or [time, value, inTangent, outTangent] of numbers"},
      {R"({"curves": [{"property": "localRotation.x", "keys": [[0, 1]]}]})",
       ": at /curves/0/property: expected a property: one of localPosition.x,"},
      {R"({"curves": [{"property": "active", "keys": []}]})", ": at /curves/0/keys: expected a list of keys"},
      {R"({"length": 1, "events": [{"time": 2, "method": "Beat"}]})",
       ": at /events/0/time: expected a time within the clip's length of 1 s"},
      {R"({"events": [{"time": 0.5}]})", ": at /events/0/method: expected a name ('method')"},
      {R"({"events": [{"time": 0.5, "method": "Beat", "arg": [1]}]})", ": at /events/0/arg: expected an argument"},
  };
  for (std::size_t i = 0; i < std::size(clips); ++i) {
    // The index gives every case a file of its own, so no case can read another's text, and a
    // failure's path tells which case it was.
    const std::string path = Write("Clip" + std::to_string(i) + ".clip.json", clips[i].text);
    std::string error;
    EXPECT_FALSE(AnimationClip::Load(path, error));
    // rfind with position 0 can only match at the very start, so this is a prefix test. The
    // message must open with the path just as it was passed to Load; what follows the expected
    // words is left free, such as the rest of the property list.
    EXPECT_EQ(error.rfind(path + clips[i].error, 0), 0u) << error;
  }

  // Both clips must be on disk before the controllers below are loaded, because loading a
  // controller also loads the clips its states name. The broken one has a key with a time and no
  // value.
  Write("Good.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 1]]}]})");
  Write("Broken.clip.json", R"({"length": 1, "curves": [{"property": "localPosition.x", "keys": [[0]]}]})");
  // "Opening" names no clip, which is allowed: the cases built on these states must fail for their
  // own fault and not for this.
  const std::string states = R"("states": [{"name": "Closed", "clip": "@/Good.clip.json"}, {"name": "Opening"}])";
  const std::string params = R"("parameters": [{"name": "Open", "type": "trigger"}])";
  // The rest lands inside the layer object, straight after its states, so it must begin with a
  // comma. For example, the defaultState case adds a field that names the trigger "Open", which is
  // a parameter and no state.
  auto layer = [&](const std::string& rest) { return "{" + params + R"(, "layers": [{)" + states + rest + "}]}"; };
  // The first string of a pair is the file's text, the second the message after its path. They are
  // std::string because some expected messages contain the folder, which is known only at run
  // time.
  const std::string controllers[][2] = {
      {R"({"layers": []})", ": at /layers: expected a list of layers, at least one"},
      {R"({"parameters": [{"name": "Run", "type": "int"}], "layers": [{"states": [{"name": "A"}]}]})",
       ": at /parameters/0/type: expected a parameter type: \"bool\" or \"trigger\""},
      {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})",
       ": at /layers/0/states/1/name: expected a state name other than \"Any\" that no other state of the layer has"},
      {layer(R"(, "transitions": [{"from": "Closed", "to": "Opening", "conditions": [{"trigger": "Opne"}]}])"),
       ": at /layers/0/transitions/0/conditions/0/trigger: expected the name of a trigger parameter: one of Open"},
      {layer(R"(, "transitions": [{"from": "Closed", "to": "Opening", "conditions": [{"bool": "Open"}]}])"),
       ": at /layers/0/transitions/0/conditions/0/bool: expected the name of a bool parameter (none is declared)"},
      {layer(R"(, "transitions": [{"from": "Closed", "to": "Gone", "exitTime": 1}])"),
       ": at /layers/0/transitions/0/to: expected a state of the layer: \"Closed\", \"Opening\""},
      {layer(R"(, "transitions": [{"from": "Closed", "to": "Opening"}])"),
       ": at /layers/0/transitions/0: expected conditions or an exit time"},
      {layer(R"(, "defaultState": "Open")"), ": at /layers/0/defaultState: expected a state of the layer"},
      {R"({"layers": [{"states": [{"name": "A", "clip": "@/Missing.clip.json"}]}]})",
       ": at /layers/0/states/0/clip: " + folder + "/Missing.clip.json: "},
      {R"({"layers": [{"states": [{"name": "A", "clip": "@/Broken.clip.json"}]}]})",
       ": at /layers/0/states/0/clip: " + folder + "/Broken.clip.json: at /curves/0/keys/0: expected a key"},
      {R"({"layers": [{"states": [{"name": "A", "clip": "../../etc/passwd"}]}]})",
       ": at /layers/0/states/0/clip: the path '../../etc/passwd' leaves the resource folder"},
  };
  for (std::size_t i = 0; i < std::size(controllers); ++i) {
    const std::string path = Write("Case" + std::to_string(i) + ".controller.json", controllers[i][0]);
    std::string error;
    EXPECT_FALSE(AnimatorController::Load(path, error));
    EXPECT_EQ(error.rfind(path + controllers[i][1], 0), 0u) << error;
  }
}

TEST_F(AnimTest, AnimatorReadsItsFieldsFromSceneData) {
  const std::string controller = Write("Spin.controller.json", R"({"layers": [{"states": [{"name": "Idle"}]}]})");
  std::string error;
  // The controller's path is spliced into the scene text as Write returned it. Speed, update mode
  // and the enabled flag all differ from what the test would see if the fields were skipped, so
  // each has to be read from the data.
  auto roots = BuildFromText(engine,
                             R"({"objects": [{"name": "Button", "components": [
      {"type": "Animator", "enabled": false,
       "fields": {"controller": ")" +
                                 controller + R"(", "speed": 2, "updateMode": "UnscaledTime"}}]}]})",
                             "Scene.json", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(roots.size(), 1u);
  auto* animator = roots[0]->GetComponent<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_FALSE(animator->enabled());
  EXPECT_FLOAT_EQ(animator->speed, 2);
  EXPECT_EQ(animator->updateMode, AnimatorUpdateMode::UnscaledTime);
  // No frame has run and the component is disabled, yet the default state can already be asked
  // for.
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");

  const std::string broken = Write("Broken.controller.json", R"({"layers": [{"states": []}]})");
  roots = BuildFromText(engine,
                        R"({"objects": [{"name": "Gate", "components": [
      {"type": "Animator", "fields": {"controller": ")" +
                            broken + R"("}}]}]})",
                        "Broken.json", error);
  // One bad field fails the whole build: no roots come back, not even a "Gate" without its
  // animator.
  EXPECT_TRUE(roots.empty());
  // The message is a chain: the scene file and the pointer to the field, then the controller file
  // and the pointer inside it. Both places are needed to find the fault from the scene's side.
  EXPECT_NE(error.find("Broken.json: at /objects/0/components/0/fields/controller: " + broken +
                       ": at /layers/0/states: expected a list of states, at least one"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace anim_test
