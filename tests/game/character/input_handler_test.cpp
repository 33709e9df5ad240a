// The finger as press, release and swipe events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/character/input_handler.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "tests/support/support.h"

using namespace engine;
using namespace game;

namespace {

class InputHandlerTest : public ::testing::Test {
 protected:
  InputHandlerTest() {
    RegisterPlatformTypes();
    RegisterGameTypes();
  }
  void Build(int width, int height, float maxAspectPercent = 1.5f) {
    // The size is set before the scene is built, so the handler's aspect factor is worked out for
    // this screen. _swipeIntesity is 1 so that it does not show in the swipe values.
    engine.SetScreenSize(width, height);
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Input", "components": [{"type": "InputHandler", "fields": {"_swipeIntesity": 1,
        "_maxAspectPercent": )" + std::to_string(maxAspectPercent) + R"(}}]}]})");
    // Subscribed before the first frame, so nothing the handler raises from its start on is
    // missed.
    InputHandler::OnTapStart.Subscribe(this, [this] { heard.push_back("start"); });
    InputHandler::OnTapStop.Subscribe(this, [this] { heard.push_back("stop"); });
    InputHandler::OnSwipe.Subscribe(this, [this](float v) {
      heard.push_back("swipe");
      swipes.push_back(v);
    });
    Frame();
  }
  void Frame() { engine.Frame(1.0 / 60); }
  // Queued events wait for the next Frame, so several queued in a row arrive in the same one. The
  // height is fixed because these tests drag only sideways.
  void Queue(InputEvent::Type type, float x) { engine.System<InputSystem>().Queue({0, type, vec2(x, 300)}); }

  Engine engine;
  std::vector<std::string> heard;
  std::vector<float> swipes;
};

TEST_F(InputHandlerTest, AQuarterScreenDragInOneFrameAndItsMirror) {
  Build(540, 960, 1.0f);  // 9:16 with a factor of 1 there
  Queue(InputEvent::Type::Down, 200);
  Frame();
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "swipe"}));
  EXPECT_EQ(swipes.back(), 0.0f);  // the pressing frame moves nothing
  // 135 of 540 pixels is the quarter of the width that appears as 0.25 below; the aspect factor is
  // 1 on this screen and adds nothing.
  Queue(InputEvent::Type::Move, 200 + 135);
  Frame();
  EXPECT_NEAR(swipes.back(), 100.0 * (1.0 / 60) * 0.25, 1e-5);  // about 0.417
  // Back to where the press began. The full negative swipe shows that movement is measured from
  // the last frame: measured from the press it would be zero.
  Queue(InputEvent::Type::Move, 200);
  Frame();
  EXPECT_NEAR(swipes.back(), -100.0 * (1.0 / 60) * 0.25, 1e-5);
  Frame();  // held still: a zero every frame
  EXPECT_EQ(swipes.back(), 0.0f);
  Queue(InputEvent::Type::Up, 200);
  Frame();
  EXPECT_EQ(heard.back(), "stop");
  const std::size_t count = swipes.size();
  Frame();
  EXPECT_EQ(swipes.size(), count);  // nothing while no finger is down
}

TEST_F(InputHandlerTest, TheAspectFactorFollowsTheScreensProportions) {
  // The factor follows the width divided by the height, on a line from 1 at 18:39 to 1.5 at 9:16.
  // It is held at 1 for taller screens but not capped for wider ones: 3:4 gives 1 + 0.2885 /
  // 0.1010 * 0.5, about 2.43.
  struct Case {
    int width, height;
    float factor;
  } cases[] = {
      {540, 1170, 1.0f},   // 18:39, the tall reference: the minimum factor
      {540, 1300, 1.0f},   // taller still
      {540, 960, 1.5f},    // 9:16: the maximum factor
      {720, 960, 1.0f + (0.75f - 18.0f / 39) / (0.5625f - 18.0f / 39) * 0.5f},  // 3:4 goes on along the line
  };
  for (const Case& k : cases) {
    Engine fresh;  // a new run for each screen
    fresh.SetScreenSize(k.width, k.height);
    test_support::BuildScene(fresh, R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Input", "components": [{"type": "InputHandler", "fields": {"_maxAspectPercent": 1.5}}]}]})");
    fresh.Frame(1.0 / 60);
    // Build is not called in this test, so the fixture's engine has no handler and the static
    // instance is the one in the fresh engine.
    ASSERT_TRUE(InputHandler::instance);
    EXPECT_NEAR(InputHandler::instance->aspectFactor(), k.factor, 1e-4) << k.width << "x" << k.height;
  }
}

TEST_F(InputHandlerTest, APressAndReleaseInOneFrameStartThenStop) {
  Build(540, 960);
  Queue(InputEvent::Type::Down, 100);
  Queue(InputEvent::Type::Up, 100);
  Frame();
  // The finger is already up at the end of the frame, so no swipe comes between the two, unlike a
  // press that is held.
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(InputHandlerTest, AtTimeScaleZeroPressesCountAndSwipesAreZero) {
  Build(540, 960);
  Time::SetTimeScale(0);
  Queue(InputEvent::Type::Down, 100);
  Frame();
  Queue(InputEvent::Type::Move, 400);
  Frame();
  EXPECT_EQ(heard.front(), "start");
  ASSERT_EQ(swipes.size(), 2u);
  // The first swipe is the pressing frame's; this one belongs to a drag of 300 pixels, which the
  // stopped game time brings to zero.
  EXPECT_EQ(swipes[1], 0.0f);
}

TEST_F(InputHandlerTest, AReleaseIsReportedWithoutAPressSeen) {
  // A finger that came down before the handler's scene: only its release is heard.
  Queue(InputEvent::Type::Down, 100);
  Frame();
  Build(540, 960);
  // Build ran a frame with the finger still held. The list checked below shows that this raised
  // neither a start nor a swipe, as the handler had not seen the press.
  Queue(InputEvent::Type::Up, 100);
  Frame();
  EXPECT_EQ(heard, std::vector<std::string>{"stop"});
}

TEST_F(InputHandlerTest, ASecondHandlerRemovesOnlyItsComponent) {
  Build(540, 960);
  InputHandler* first = InputHandler::instance.get();
  GameObject* other = engine.CreateObject("Second");
  // The component is destroyed during the next frame, so it is watched through a Ref. Its object
  // has to survive, unlike that of a second Character, which goes as a whole.
  Ref<InputHandler> second(other->AddComponent<InputHandler>());
  Frame();
  EXPECT_FALSE(second);
  EXPECT_TRUE(other->alive());
  EXPECT_EQ(InputHandler::instance.get(), first);
  Queue(InputEvent::Type::Down, 100);
  Frame();
  EXPECT_EQ(heard.front(), "start");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "start"), 1);  // raised by one handler only
}

}  // namespace
