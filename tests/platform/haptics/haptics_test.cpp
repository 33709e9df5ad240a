// Haptic requests become gamepad rumbles of their own strength; waveforms play on real time.
#include <gtest/gtest.h>

#include "platform/haptics/haptics.h"
#include "tests/support/support.h"

using namespace engine;
using test_support::StepFrames;

namespace {

struct Rumble {
  double at;
  float low, high;
  int ms;
};

TEST(HapticsTest, TypesRumbleWithTheirOwnStrengthAndAreRecorded) {
  Engine e;
  std::vector<Rumble> rumbles;
  Haptics::SetRumble([&](float l, float h, int ms) {
    rumbles.push_back({e.realtimeSinceStartup(), l, h, ms});
    return true;
  });
  Haptics::Haptic(HapticTypes::LightImpact);
  Haptics::Haptic(HapticTypes::HeavyImpact);
  Haptics::Haptic(HapticTypes::None);
  ASSERT_EQ(rumbles.size(), 2u);
  EXPECT_LT(rumbles[0].high, rumbles[1].high);
  EXPECT_FALSE(Haptics::Android());
  ASSERT_EQ(Haptics::Requests().size(), 3u);
  EXPECT_EQ(Haptics::Requests()[1].type, HapticTypes::HeavyImpact);
}

TEST(HapticsTest, AWaveformPlaysItsSegmentsInTimeAndRepeatsFromItsIndex) {
  Engine e;
  std::vector<Rumble> rumbles;
  Haptics::SetRumble([&](float l, float, int ms) {
    rumbles.push_back({e.realtimeSinceStartup(), l, 0, ms});
    return true;
  });
  // Off 0 ms, on 100 ms at full, off 100 ms, on 50 ms at half; once.
  Haptics::AndroidVibrate({0, 100, 100, 50}, {0, 255, 0, 128}, -1);
  StepFrames(e, 30, 0.01);
  ASSERT_EQ(rumbles.size(), 2u);
  EXPECT_EQ(rumbles[0].ms, 100);
  EXPECT_FLOAT_EQ(rumbles[0].low, 1.0f);
  EXPECT_NEAR(rumbles[1].at - rumbles[0].at, 0.2, 0.011);
  EXPECT_NEAR(rumbles[1].low, 128 / 255.0f, 1e-6);
  // Repeating from index 1 keeps going until released.
  rumbles.clear();
  Haptics::AndroidVibrate({0, 100, 100}, {0, 255, 0}, 1);
  StepFrames(e, 100, 0.01);
  EXPECT_GE(rumbles.size(), 4u);
  Haptics::iOSReleaseHaptics();
  const auto n = rumbles.size();
  StepFrames(e, 50, 0.01);
  EXPECT_EQ(rumbles.size(), n);
}

}  // namespace
