// Easing curves against the published closed-form equations.
#include <gtest/gtest.h>

#include <string>

#include "platform/tween/tween.h"

using namespace engine;

namespace {

// Holds a table of sampled values for the easing functions and checks EaseValue and the name
// lookups against it. The same table drives all three tests, so a row added for a new ease is
// tested for its shape, its exact ends, its clamping and its name at once. The samples sit at five
// evenly spaced times, and their order has to match the ts array of the first test.
struct EaseCase {
  Ease ease;
  float at[5];  // at t = 0, 0.25, 0.5, 0.75, 1
};

// Worked out from the equations on their own (sine, power, exponential, circular,
// back with overshoot 1.70158, elastic with period 0.3 and 0.45 for in-out, bounce).
const EaseCase kCases[] = {
    {Ease::Linear, {0, 0.25f, 0.5f, 0.75f, 1}},
    {Ease::InSine, {0, 0.07612047f, 0.2928932f, 0.6173166f, 1}},
    {Ease::OutSine, {0, 0.3826834f, 0.7071068f, 0.9238795f, 1}},
    {Ease::InOutSine, {0, 0.1464466f, 0.5f, 0.8535534f, 1}},
    {Ease::InQuad, {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {Ease::OutQuad, {0, 0.4375f, 0.75f, 0.9375f, 1}},
    {Ease::InOutQuad, {0, 0.125f, 0.5f, 0.875f, 1}},
    {Ease::InCubic, {0, 0.015625f, 0.125f, 0.421875f, 1}},
    {Ease::OutCubic, {0, 0.578125f, 0.875f, 0.984375f, 1}},
    {Ease::InOutCubic, {0, 0.0625f, 0.5f, 0.9375f, 1}},
    {Ease::InQuart, {0, 0.00390625f, 0.0625f, 0.3164062f, 1}},
    {Ease::OutQuart, {0, 0.6835938f, 0.9375f, 0.9960938f, 1}},
    {Ease::InOutQuart, {0, 0.03125f, 0.5f, 0.96875f, 1}},
    {Ease::InQuint, {0, 0.0009765625f, 0.03125f, 0.2373047f, 1}},
    {Ease::OutQuint, {0, 0.7626953f, 0.96875f, 0.9990234f, 1}},
    {Ease::InOutQuint, {0, 0.015625f, 0.5f, 0.984375f, 1}},
    {Ease::InExpo, {0, 0.005524272f, 0.03125f, 0.1767767f, 1}},
    {Ease::OutExpo, {0, 0.8232233f, 0.96875f, 0.9944757f, 1}},
    {Ease::InOutExpo, {0, 0.015625f, 0.5f, 0.984375f, 1}},
    {Ease::InCirc, {0, 0.03175416f, 0.1339746f, 0.3385622f, 1}},
    {Ease::OutCirc, {0, 0.6614378f, 0.8660254f, 0.9682458f, 1}},
    {Ease::InOutCirc, {0, 0.0669873f, 0.5f, 0.9330127f, 1}},
    {Ease::InBack, {0, -0.06413656f, -0.0876975f, 0.1825903f, 1}},
    {Ease::OutBack, {0, 0.8174097f, 1.087697f, 1.064137f, 1}},
    {Ease::InOutBack, {0, -0.09968184f, 0.5f, 1.099682f, 1}},
    {Ease::InElastic, {0, -0.005524272f, -0.015625f, 0.08838835f, 1}},
    {Ease::OutElastic, {0, 0.9116117f, 1.015625f, 1.005524f, 1}},
    {Ease::InOutElastic, {0, 0.01196944f, 0.5f, 0.9880306f, 1}},
    {Ease::InBounce, {0, 0.02734375f, 0.234375f, 0.5273438f, 1}},
    {Ease::OutBounce, {0, 0.4726562f, 0.765625f, 0.9726562f, 1}},
    {Ease::InOutBounce, {0, 0.1171875f, 0.5f, 0.8828125f, 1}},
};

TEST(EaseTest, EveryEaseMatchesItsEquation) {
  const float ts[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  // The small tolerance covers float rounding; the table itself is written to about seven digits.
  for (const auto& c : kCases)
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(EaseValue(c.ease, ts[i]), c.at[i], 2e-6f) << EaseName(c.ease) << " at t = " << ts[i];
}

TEST(EaseTest, EndsAreExactAndTimeIsClamped) {
  for (const auto& c : kCases) {
    // Compared exactly, unlike the samples above, because a finished tween must land on its end
    // value. The plain exponential formula, for one, gives 2^-10 and not 0 at t = 0, so the ends
    // need their own handling.
    EXPECT_EQ(EaseValue(c.ease, 0), 0.0f) << EaseName(c.ease);
    EXPECT_EQ(EaseValue(c.ease, 1), 1.0f) << EaseName(c.ease);
    EXPECT_EQ(EaseValue(c.ease, -0.5f), 0.0f) << EaseName(c.ease);
    EXPECT_EQ(EaseValue(c.ease, 1.5f), 1.0f) << EaseName(c.ease);
  }
  // Unset falls back to the default ease, OutQuad here, so both sides are 0.75.
  EXPECT_FLOAT_EQ(EaseValue(Ease::Unset, 0.5f), EaseValue(Ease::OutQuad, 0.5f));
}

TEST(EaseTest, NamesReadBackAndUnknownNamesAreRefused) {
  for (const auto& c : kCases) {
    const std::string name(EaseName(c.ease));
    // Stops the test before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(EaseFromName(name).has_value()) << name;
    EXPECT_EQ(*EaseFromName(name), c.ease);
  }
  // Case is ignored, but the whole name has to match: a longer name that begins with a known one
  // is refused.
  EXPECT_EQ(EaseFromName("inoutquad"), Ease::InOutQuad);
  EXPECT_EQ(EaseFromName("OUTBOUNCE"), Ease::OutBounce);
  EXPECT_FALSE(EaseFromName("InOutQuadratic").has_value());
  EXPECT_FALSE(EaseFromName("").has_value());
}

}  // namespace
