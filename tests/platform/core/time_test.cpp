// The fixed physics step and time-scale in the frame loop.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
using test_support::StepFrames;

namespace {

// Counts the engine's fixed steps and frames from inside a component, so the tests can compare
// them with the time they feed in. Frame lengths are passed by hand, which keeps results
// independent of the machine's speed. Scaled time drives the fixed steps, while unscaled time and
// the frame count advance regardless of the scale.
class StepCounter : public Component {
 public:
  int steps = 0;
  int frames = 0;
  float lastStepDelta = 0;
  void FixedUpdate() override {
    ++steps;
    // Inside a fixed step deltaTime reads the step length, not the length of the frame.
    lastStepDelta = Time::deltaTime();
  }
  void Update() override { ++frames; }
};

struct StepCase {
  std::vector<double> frames;
  double fixedStep;
  int expectedSteps;
};

TEST(TimeTest, FixedStepsFollowTheScaledTimeOwed) {
  const StepCase cases[] = {
      {{0.016, 0.016, 0.016, 0.016, 0.016}, 0.02, 4},  // 0.08 s owes 4 steps
      {{0.05}, 0.02, 2},                               // remainder carries over
      {{0.05, 0.01}, 0.02, 3},
      {{0.007, 0.007, 0.006}, 0.02, 1},               // exactly one step's worth
      {{0.1, 0.1, 0.1}, 0.01, 24},                    // capped at 8 per frame
      {{1.0}, 0.02, 8},                               // a hitch: capped, the backlog dropped
      {{0.02, 0.02, 0.02}, 0.005, 12},
  };
  for (const auto& c : cases) {
    Engine e(Engine::Options{.seed = 1, .fixedStep = c.fixedStep});
    auto* counter = e.CreateObject("c")->AddComponent<StepCounter>();
    // Unused time carries over: with 0.05 then 0.01 at a step of 0.02, the first frame runs two
    // steps and leaves 0.01, and the second completes the third.
    for (double dt : c.frames) e.Frame(dt);
    EXPECT_EQ(counter->steps, c.expectedSteps) << "first frame " << c.frames[0] << ", step " << c.fixedStep;
    EXPECT_EQ(counter->frames, static_cast<int>(c.frames.size()));
    if (counter->steps) {
      EXPECT_FLOAT_EQ(counter->lastStepDelta, static_cast<float>(c.fixedStep));
    }
  }
}

TEST(TimeTest, TimeScaleZeroStopsStepsAndGameTimeButNotFrames) {
  Engine e;
  auto* counter = e.CreateObject("c")->AddComponent<StepCounter>();
  Time::SetTimeScale(0);
  StepFrames(e, 30, 1.0 / 60);
  EXPECT_EQ(counter->steps, 0);
  EXPECT_EQ(counter->frames, 30);
  EXPECT_EQ(Time::time(), 0.0f);
  EXPECT_EQ(Time::deltaTime(), 0.0f);
  EXPECT_NEAR(Time::unscaledTime(), 0.5f, 1e-5f);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 0.5f, 1e-5f);
  Time::SetTimeScale(0.5f);
  // Eight frames of 0.02 s at half scale; at the default step of 0.02 that owes four steps.
  StepFrames(e, 8, 0.02);  // 0.08 s of game time
  EXPECT_EQ(counter->steps, 4);
  EXPECT_NEAR(Time::time(), 0.08f, 1e-5f);
  EXPECT_NEAR(Time::deltaTime(), 0.01f, 1e-6f);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.02f, 1e-6f);
  // The 30 frames at scale zero count along with these 8.
  EXPECT_EQ(Time::frameCount(), 38);
}

TEST(TimeTest, SleepingAdvancesTheSimulatedClockIntoTheNextFrame) {
  Engine e;
  e.Frame(1.0 / 60);
  Time::SleepMainThread(0.023);
  EXPECT_NEAR(e.RealTimeSinceFrameStart(), 0.023, 1e-9);
  // A frame lasts at least 1/60 s, about 0.0167, but the 0.023 s already slept is longer and
  // becomes its length.
  e.Frame(std::max(1.0 / 60, e.RealTimeSinceFrameStart()));
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.023f, 1e-6f);
  // The sleep enters the total once, through the second frame: about 0.0167 + 0.023 = 0.0397 s.
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0f / 60 + 0.023f, 1e-6f);
}

}  // namespace
