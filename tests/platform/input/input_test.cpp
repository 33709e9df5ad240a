// Scripted input through the frame loop, and the input file format.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/input/input.h"

using namespace engine;

namespace {

// Feeds scripted, keyboard and gamepad events to the input system, steps the engine frame by frame
// and checks what Input reports after each step. Events wait until the frame whose clock has
// reached their time, so the expected values follow from the frame length. The recording tests
// send the written text back through InputScript::Parse, which ties the recorder and the parser to
// one format. This struct keeps the pointer state of one frame for checking after the loop.
struct Frame {
  bool down, held, up;
  float x;
};

TEST(InputTest, AScriptPressesMovesAndReleasesThePointerOnTheDriversClock) {
  Engine e;
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("# a drag\n0.00 down 270 300\n0.05 move 330 300   # to the right\n0.10 up\n", "drag.txt",
                           error))
      << error;
  Engine::Current().System<InputSystem>().SetScript(script.events);
  std::vector<Frame> seen;
  for (int i = 0; i < 8; ++i) {
    e.Frame(1.0 / 40);  // 0.025 s frames: clock 0.025, 0.05, ...
    seen.push_back({Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0),
                    Input::mousePosition().x});
  }
  // The first frame is at 0.025 s: the press at 0 lands there.
  EXPECT_TRUE(seen[0].down && seen[0].held && !seen[0].up);
  // With 0.025 s frames, the move at 0.05 lands in the second frame, seen[1], and the release at
  // 0.10 in the fourth, seen[3].
  EXPECT_EQ(seen[0].x, 270);
  EXPECT_TRUE(!seen[1].down && seen[1].held);
  EXPECT_EQ(seen[1].x, 330);
  // Read after the last frame, when the pointer has long been still: the axis reports movement
  // within a frame, not the distance from the start.
  EXPECT_NEAR(Input::GetAxis("Mouse X"), 0, 1e-6);
  EXPECT_TRUE(seen[3].up && !seen[3].held);
  EXPECT_EQ(seen[3].x, 330);  // a release without a position stays where it was
  // The up flag lasts for one frame only and is gone in the next.
  EXPECT_TRUE(!seen[4].up && !seen[4].held);
  EXPECT_TRUE(Engine::Current().System<InputSystem>().scriptDone());
}

TEST(InputTest, KeysGoDownHoldAndUpAndFeedTheAxes) {
  Engine e;
  InputScript script;
  std::string error;
  // "key" is a tap that brings its own release, while "keydown" holds until a matching "keyup".
  ASSERT_TRUE(script.Parse("0 key W\n0.04 keydown Left\n0.1 keyup Left\n", "keys.txt", error)) << error;
  Engine::Current().System<InputSystem>().SetScript(script.events);
  e.Frame(0.02);
  EXPECT_TRUE(Input::GetKeyDown("W"));
  EXPECT_TRUE(Input::GetKey("W"));
  e.Frame(0.02);
  EXPECT_FALSE(Input::GetKey("W"));  // a tap lasts one frame
  EXPECT_TRUE(Input::GetKeyUp("W"));
  EXPECT_TRUE(Input::GetKeyDown("Left"));
  // The axis jumps to its full value in the frame of the press, with no gradual rise.
  EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);
  e.Frame(0.02);
  EXPECT_FALSE(Input::GetKeyDown("Left"));
  EXPECT_TRUE(Input::GetKey("Left"));
  // Takes the clock from 0.06 to 0.12 s, past the keyup at 0.1.
  for (int i = 0; i < 3; ++i) e.Frame(0.02);
  EXPECT_FALSE(Input::GetKey("Left"));
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

TEST(InputTest, SpaceIsAFingerAndTheArrowsDragIt) {
  Engine e;
  e.SetScreenSize(540, 960);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::KeyDown, vec2(0), "Space"});
  e.Frame(0.1);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // No pointer position was given, so the finger lands in the middle of the screen: 540 / 2 = 270.
  EXPECT_EQ(Input::mousePosition().x, 270);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::KeyDown, vec2(0), "Right"});
  e.Frame(0.1);
  EXPECT_TRUE(Input::GetMouseButton(0));
  // The arrow moves the finger only because Space still holds it down; no key up was queued in
  // between.
  EXPECT_GT(Input::mousePosition().x, 270);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::KeyUp, vec2(0), "Space"});
  e.Frame(0.1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST(InputTest, RecordingWritesWhatWasAppliedInTheSameFormat) {
  Engine e;
  std::ostringstream out;
  Engine::Current().System<InputSystem>().Record(&out);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Down, vec2(10, 20)});
  e.Frame(0.5);
  InputScript back;
  std::string error;
  ASSERT_TRUE(back.Parse(out.str(), "rec", error)) << error;
  ASSERT_EQ(back.events.size(), 1u);
  // The event was queued with time 0 but is written with 0.5, the clock of the frame that applied
  // it. A replay therefore gives it to the same frame.
  EXPECT_NEAR(back.events[0].time, 0.5, 1e-6);
  EXPECT_EQ(back.events[0].position, vec2(10, 20));
}

TEST(InputTest, BadLinesNameTheFileAndLine) {
  // Several rows sit just past a limit: 16385 is one pixel too wide, and 18446744073709551616 is
  // one more than the largest 64-bit seed. Others use nan, inf or 1e300, which parse as numbers
  // but must still be refused. Lines are counted from 1, comments included.
  const std::pair<const char*, const char*> cases[] = {
      {"0 down 1", "in.txt:1: expected 'down X Y'"},
      {"0 down 1 2\nx up", "in.txt:2: expected a time"},
      {"1 up\n0.5 up", "in.txt:2: times must not go backwards"},
      {"0 jump", "in.txt:1: unknown event 'jump'"},
      {"0 key", "in.txt:1: expected 'key NAME'"},
      {"-1 up", "in.txt:1: expected a time"},
      {"inf up", "in.txt:1: expected a time"},
      {"0 down nan 3", "in.txt:1: expected 'down X Y'"},
      {"# hemline-record screen=0x5\n", "in.txt:1: bad screen size"},
      {"# hemline-record screen=1e300x1e300\n", "in.txt:1: bad screen size '1e300x1e300' in the header; expected "
                                               "WIDTHxHEIGHT, each a whole number of pixels from 1 to 16384"},
      {"# hemline-record screen=16385x960\n", "in.txt:1: bad screen size '16385x960'"},
      {"# hemline-record seed=-1\n", "in.txt:1: bad seed '-1' in the header; expected a whole number from 0 to "
                                    "18446744073709551615"},
      {"# hemline-record seed=18446744073709551616\n", "in.txt:1: bad seed"},
      {"# hemline-record seed=1e300\n", "in.txt:1: bad seed"},
      {"# hemline-record fixed-step=2\n", "in.txt:1: bad fixed step '2' in the header; expected a positive number of "
                                         "seconds, at most 1"},
      {"# hemline-record fixed-step=0\n", "in.txt:1: bad fixed step"},
      {"# hemline-record scene=\n", "in.txt:1: bad scene name"},
      {"# hemline-record seed\n", "in.txt:1: bad header entry 'seed'; expected NAME=VALUE"},
      {"# hemline-record speed=2\n", "in.txt:1: bad header entry 'speed=2'"},
      {"# hemline-replay scene=Sample\n", "in.txt:1: unknown header 'hemline-replay'; expected hemline-record"},
      {"# hemline-recording scene=Sample\n", "in.txt:1: unknown header 'hemline-recording'"},
      {"0 up\n# hemline-record scene=Sample\n", "in.txt:2: the hemline-record header must be the file's first line"},
      {"1e7 up", "in.txt:1: expected a time"},
      {"0 down 1e300 5", "in.txt:1: expected 'down X Y'"},
      {"0 keydown ThisNameIsLongerThanAnyKeyEverWas", "in.txt:1: key name 'ThisNameIsLongerThanAnyKeyEverWas' is too long"},
  };
  for (const auto& [text, message] : cases) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(text, "in.txt", error)) << text;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // error begins with the message. A row may therefore give just the first part.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
  InputScript header;
  std::string error;
  ASSERT_TRUE(header.Parse("# hemline-record scene=Boot seed=9 fixed-step=0.01 screen=100x200\n0 key W", "r", error));
  EXPECT_TRUE(header.hasHeader);
  EXPECT_EQ(header.scene, "Boot");
  EXPECT_EQ(header.seed, 9u);
  EXPECT_DOUBLE_EQ(header.fixedStep, 0.01);
  EXPECT_EQ(header.width, 100);
  // Every seed a run can have, the largest included.
  InputScript largest;
  ASSERT_TRUE(largest.Parse("# hemline-record seed=18446744073709551615 screen=16384x1\n", "r", error)) << error;
  // Needs the full unsigned 64-bit range; passing through a double or a signed type would change
  // this value.
  EXPECT_EQ(largest.seed, 18446744073709551615ull);
  EXPECT_EQ(largest.width, 16384);
  EXPECT_EQ(largest.height, 1);
}

// The window passes the pad's own names; the input layer alone decides what they stand for.
TEST(InputTest, TheGamepadPlaysAsTheKeyboard) {
  using T = InputEvent::Type;
  // One pad event and what the game should see from it. An empty key marks an event that holds no
  // key.
  struct Case {
    T type;
    const char* name;
    float value;
    const char* key;  // held while the button is
    float horizontal, vertical;
  };
  // A stick value outside the dead zone is passed on unchanged: 0.5 stays 0.5 and is not stretched
  // to fill the range. Values of 0.15 and 0.19 count as rest.
  const Case cases[] = {
      {T::GamepadButtonDown, "dpleft", 0, "Left", -1, 0},
      {T::GamepadButtonDown, "dpright", 0, "Right", 1, 0},
      {T::GamepadButtonDown, "dpup", 0, "Up", 0, 1},
      {T::GamepadButtonDown, "dpdown", 0, "Down", 0, -1},
      {T::GamepadButtonDown, "b", 0, "Joyb", 0, 0},
      {T::GamepadButtonDown, "rightshoulder", 0, "Joyrightshoulder", 0, 0},
      {T::GamepadAxis, "leftx", 0.5f, "", 0.5f, 0},
      {T::GamepadAxis, "leftx", -0.9f, "", -0.9f, 0},
      {T::GamepadAxis, "leftx", 0.15f, "", 0, 0},  // inside the dead zone
      {T::GamepadAxis, "lefty", -0.6f, "", 0, 0.6f},  // the pad's y grows downwards
      {T::GamepadAxis, "lefty", 0.19f, "", 0, 0},
      {T::GamepadAxis, "rightx", 1, "", 0, 0},  // not used by the game
      {T::GamepadAxis, "lefttrigger", 1, "", 0, 0},
  };
  for (const Case& c : cases) {
    // A new engine for each row, so a stick or button left over from the row before cannot add to
    // the axes.
    Engine e;
    InputSystem& in = Engine::Current().System<InputSystem>();
    in.Queue({0, c.type, vec2(0), c.name, 0, c.value});
    e.Frame(0.02);
    const std::string what = c.name + std::string(" ") + std::to_string(c.value);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), c.horizontal) << what;
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), c.vertical) << what;
    EXPECT_FALSE(Input::GetMouseButton(0)) << what;  // only the south button is the finger
    if (*c.key) {
      EXPECT_TRUE(Input::GetKeyDown(c.key) && Input::GetKey(c.key)) << what;
      in.Queue({0, T::GamepadButtonUp, vec2(0), c.name});
      e.Frame(0.02);
      EXPECT_TRUE(Input::GetKeyUp(c.key) && !Input::GetKey(c.key)) << what;
    }
  }
}

TEST(InputTest, TheSouthButtonIsTheFingerAndTheStickOrDpadDragsIt) {
  using T = InputEvent::Type;
  // The drag is tried once with the stick and once with the direction pad; both must move the
  // finger the same way.
  for (const InputEvent& steer : {InputEvent{0, T::GamepadAxis, vec2(0), "leftx", 0, 0.8f},
                                  InputEvent{0, T::GamepadButtonDown, vec2(0), "dpright"}}) {
    Engine e;
    e.SetScreenSize(540, 960);
    InputSystem& in = Engine::Current().System<InputSystem>();
    in.Queue({0, T::GamepadButtonDown, vec2(0), "a"});
    e.Frame(0.1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // The press starts at the middle of the screen, 540 / 2 and 960 / 2.
    EXPECT_EQ(Input::mousePosition(), vec3(270, 480, 0));
    in.Queue(steer);
    e.Frame(0.1);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_GT(Input::mousePosition().x, 270) << steer.key.view();
    in.Queue({0, T::GamepadButtonUp, vec2(0), "a"});
    e.Frame(0.1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
  }
}

// The recording holds what the pad input was turned into, so it can be replayed without a pad and
// without repeating the dead zone or the change of sign.
TEST(InputTest, GamepadInputIsRecordedAsTheKeysAndAxesItBecame) {
  Engine e;
  std::ostringstream out;
  InputSystem& in = Engine::Current().System<InputSystem>();
  in.Record(&out);
  in.Queue({0, InputEvent::Type::GamepadButtonDown, vec2(0), "a"});
  in.Queue({0, InputEvent::Type::GamepadAxis, vec2(0), "lefty", 0, -0.5f});
  in.Queue({0, InputEvent::Type::GamepadAxis, vec2(0), "righty", 0, 1});  // unused: not recorded
  e.Frame(0.5);
  InputScript back;
  std::string error;
  ASSERT_TRUE(back.Parse(out.str(), "rec", error)) << error;
  // Three events were queued, but the unused stick leaves no line.
  ASSERT_EQ(back.events.size(), 2u) << out.str();
  EXPECT_EQ(back.events[0].type, InputEvent::Type::KeyDown);
  EXPECT_EQ(back.events[0].key.view(), "JoyA");
  EXPECT_EQ(back.events[1].type, InputEvent::Type::Axis);
  EXPECT_EQ(back.events[1].key.view(), "Vertical");
  // The stick gave -0.5 with y growing downwards, so the recorded axis is 0.5, upwards.
  EXPECT_FLOAT_EQ(back.events[1].value, 0.5f);
}

}  // namespace
