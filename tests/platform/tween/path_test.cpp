// Path moves through way points.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

// The positions of `t` after each of `frames` frames of `dt`.
std::vector<vec3> Trace(Engine& e, Transform* t, int frames, double dt) {
  std::vector<vec3> out;
  for (int i = 0; i < frames; ++i) {
    e.Frame(dt);
    out.push_back(t->position());
  }
  return out;
}

float Nearest(const std::vector<vec3>& trace, const vec3& p) {
  float best = 1e9f;
  for (const vec3& q : trace) best = std::min(best, glm::length(q - p));
  return best;
}

TEST(PathTest, CatmullRomPassesEveryPointAtAnEvenSpeed) {
  Engine e;
  Transform* cam = &e.CreateObject("camera")->transform();
  cam->SetPosition({0, 5, -10});
  // Full 3D, with the current position first as callers often pass it.
  const std::vector<vec3> points = {{0, 5, -10}, {4, 7, -4}, {-2, 3, 2}, {1, 9, 8}, {6, 6, 6}};
  bool done = false;
  DoPath(cam, points, 5, PathType::CatmullRom, 10).SetEase(Ease::Linear).OnComplete([&] { done = true; });
  const int frames = 2048;  // an exact binary step, so the last frame lands on the end
  const std::vector<vec3> trace = Trace(e, cam, frames, 5.0 / frames);
  ASSERT_TRUE(done);

  std::vector<float> steps;
  vec3 prev = points.front();
  for (const vec3& p : trace) {
    steps.push_back(glm::length(p - prev));
    prev = p;
  }
  const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
  float total = 0;
  for (float s : steps) total += s;
  const float mean = total / frames;
  // Equal time, equal arc length: within 1 % of the mean step.
  EXPECT_GT(*lo, mean * 0.99f);
  EXPECT_LT(*hi, mean * 1.01f);
  for (const vec3& p : points) EXPECT_LT(Nearest(trace, p), mean) << p.x << " " << p.y << " " << p.z;
  EXPECT_EQ(trace.back(), points.back());
  // A curve through the points is longer than the straight legs between them.
  float legs = 0;
  for (std::size_t i = 1; i < points.size(); ++i) legs += glm::length(points[i] - points[i - 1]);
  EXPECT_GT(total, legs);
}

TEST(PathTest, LinearPathStartsWhereTheTargetIsAndCanBeSpeedBased) {
  Engine e;
  Transform* t = &e.CreateObject("t")->transform();
  const Tween path = DoPath(t, {{3, 0, 0}, {3, 4, 0}}, 2.0f).SetEase(Ease::Linear).SetSpeedBased();
  t->SetPosition({-1, 0, 0});  // moved before the start: the path starts here, 4 + 4 long
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(path.Duration(), 4.0f);
  EXPECT_NEAR(glm::length(t->position() - vec3(-0.5f, 0, 0)), 0, 1e-5f);
  for (int i = 0; i < 11; ++i) e.Frame(0.25);  // 3 s: 6 units along, past the corner
  EXPECT_NEAR(glm::length(t->position() - vec3(3, 2, 0)), 0, 1e-5f);
}

TEST(PathTest, LocalPathFollowsItsParentAndLoopsIncrementally) {
  Engine e;
  Transform* parent = &e.CreateObject("parent")->transform();
  parent->SetPosition({0, 0, 100});
  Transform* t = &e.CreateObject("t", parent)->transform();
  DoLocalPath(t, {{1, 0, 0}, {1, 1, 0}}, 1).SetEase(Ease::Linear).SetLoops(2, LoopType::Incremental);
  for (int i = 0; i < 8; ++i) e.Frame(0.25);
  EXPECT_NEAR(glm::length(t->localPosition() - vec3(2, 2, 0)), 0, 1e-5f);
  EXPECT_NEAR(t->position().z, 100, 1e-5f);
}

}  // namespace
