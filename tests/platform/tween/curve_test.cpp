// Animation curves: cubic Hermite between keys, held outside them.
#include <gtest/gtest.h>

#include <limits>

#include "platform/data/data.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

struct CurveCase {
  const char* what;
  AnimationCurve curve;
  float time;
  float expected;
};

TEST(AnimationCurveTest, EvaluatesHandWorkedValues) {
  // Flat tangents from (0,0) to (1,1): 3s^2 - 2s^3.
  const AnimationCurve smooth({{0, 0, 0, 0}, {1, 1, 0, 0}});
  // (0,0) leaving with slope 2, (2,1) arriving flat; span 2. At t = 1 (s = 0.5):
  // h10 = 0.125 gives 0.125 * 2 * 2 = 0.5, h01 = 0.5 gives 0.5: 1.0.
  const AnimationCurve sloped({{0, 0, 0, 2}, {2, 1, 0, 0}});
  // Three keys given out of order: (1, 2) (0, 0) (3, -2), all flat.
  const AnimationCurve three({{1, 2, 0, 0}, {0, 0, 0, 0}, {3, -2, 0, 0}});
  const float inf = std::numeric_limits<float>::infinity();
  const CurveCase cases[] = {
      {"smooth at 0.25", smooth, 0.25f, 0.15625f},
      {"smooth at 0.5", smooth, 0.5f, 0.5f},
      {"smooth at 0.75", smooth, 0.75f, 0.84375f},
      {"sloped at 1", sloped, 1.0f, 1.0f},
      // s = 0.25: h00 0.84375*0 + h10 0.140625*2*2 + h01 0.15625*1 = 0.71875
      {"sloped at 0.5", sloped, 0.5f, 0.71875f},
      {"three, first segment", three, 0.5f, 1.0f},
      // second segment spans 2: s = 0.5 gives the mean of 2 and -2
      {"three, second segment", three, 2.0f, 0.0f},
      {"three, on a key", three, 1.0f, 2.0f},
      {"before the first key", three, -5.0f, 0.0f},
      {"after the last key", three, 9.0f, -2.0f},
      {"linear helper", AnimationCurve::Linear(0, 1, 4, 3), 1.0f, 1.5f},
      {"ease-in-out helper", AnimationCurve::EaseInOut(0, 0, 2, 10), 0.5f, 1.5625f},
      {"single key", AnimationCurve({{1, 7, 0, 0}}), 0.0f, 7.0f},
      {"no keys", AnimationCurve(), 0.5f, 0.0f},
      {"step", AnimationCurve({{0, 1, 0, inf}, {1, 5, inf, 0}}), 0.9f, 1.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.what;
}

}  // namespace

namespace {

TEST(CurveDataTest, CurvesAndEasesReadFromData) {
  engine::Engine e;
  engine::RegisterTweenTypes();
  std::string error;
  auto doc = engine::DataDocument::Parse(R"({"curve": [[0, 0], [1, 2], [2, 2, 0, 0]], "ease": "InOutQuad",
    "bad": [[0, 0], [0, 1]]})", "c.json", error);
  ASSERT_TRUE(doc) << error;
  engine::PlainContext ctx("c.json");
  engine::AnimationCurve curve;
  ASSERT_TRUE(engine::FieldCodec<engine::AnimationCurve>::Read(doc->root().Get("curve"), curve, ctx));
  EXPECT_NEAR(curve.Evaluate(0.5f), 1.0f, 1e-5);  // straight between keys without tangents
  EXPECT_NEAR(curve.Evaluate(3.0f), 2.0f, 1e-5);
  engine::Ease ease = engine::Ease::Linear;
  ASSERT_TRUE(engine::FieldCodec<engine::Ease>::Read(doc->root().Get("ease"), ease, ctx));
  EXPECT_EQ(ease, engine::Ease::InOutQuad);
  EXPECT_FALSE(engine::FieldCodec<engine::AnimationCurve>::Read(doc->root().Get("bad"), curve, ctx));
  EXPECT_EQ(ctx.FirstError(), "c.json: at /bad/1: expected key times to increase (found [0,1])");
}

}  // namespace
