// Euler angles, look-at and parenting against known values.
#include <gtest/gtest.h>

#include "platform/core/core.h"

using namespace engine;

namespace {

void ExpectNear(const vec3& a, const vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Angles compared on the circle, so 359.9999 equals 0.
void ExpectAngles(const vec3& a, const vec3& b) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(DeltaAngle(a[i], b[i]), 0.0f, 1e-2f) << "axis " << i;
}

struct EulerCase {
  vec3 euler;
  vec3 forward;  // where +z ends up
  vec3 up;       // where +y ends up
};

TEST(EulerTest, KnownRotationsOfTheAxes) {
  const EulerCase cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},     // yaw right: forward turns to +x
      {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},    // pitch down: forward points at the ground
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},    // roll: up tips to the left
      {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},   // yaw applied after pitch
      {{0, 180, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    const quat q = EulerToQuat(c.euler);
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(q * kForward, c.forward);
    ExpectNear(q * kUp, c.up);
  }
}

TEST(EulerTest, ReadingBackGivesTheSameAnglesIn0To360) {
  const vec3 cases[][2] = {
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{0, 450, 0}, {0, 90, 0}},
      {{45, 135, 270}, {45, 135, 270}},
      {{80, 200, 10}, {80, 200, 10}},
  };
  for (const auto& c : cases) {
    const vec3 back = QuatToEuler(EulerToQuat(c[0]));
    ExpectAngles(back, c[1]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  // Straight down: the roll folds into the yaw but the rotation is the same.
  const quat down = EulerToQuat({90, 30, 20});
  const quat again = EulerToQuat(QuatToEuler(down));
  ExpectNear(again * kForward, down * kForward);
  ExpectNear(again * kUp, down * kUp);
}

TEST(TransformTest, LookAtPointsForwardAtTheTarget) {
  Engine e;
  Transform& t = e.CreateObject("eye")->transform();
  t.SetPosition({1, 2, 3});
  const vec3 targets[] = {{1, 2, 10}, {5, 2, 3}, {-4, 7, -1}, {1, 9, 3.0001f}};
  for (const vec3& target : targets) {
    t.LookAt(target);
    ExpectNear(t.forward(), glm::normalize(target - vec3(1, 2, 3)));
    EXPECT_NEAR(glm::dot(t.right(), kUp), 0.0f, 1e-4f);  // no roll
  }
  t.LookAt(vec3(11, 2, 3));
  ExpectAngles(t.eulerAngles(), {0, 90, 0});
  t.LookAt(vec3(1, 2, -7));
  ExpectAngles(t.eulerAngles(), {0, 180, 0});
}

TEST(TransformTest, ParentingComposesAndKeepsTheWorldPoseWhenAsked) {
  Engine e;
  Transform& parent = e.CreateObject("p")->transform();
  Transform& child = e.CreateObject("c")->transform();
  parent.SetPosition({10, 0, 0});
  parent.SetEulerAngles({0, 90, 0});
  parent.SetLocalScale({2, 2, 2});
  child.SetPosition({10, 0, 5});
  child.SetParent(&parent);  // world pose stays
  ExpectNear(child.position(), {10, 0, 5});
  ExpectNear(child.localPosition(), {-2.5f, 0, 0});
  ExpectNear(child.lossyScale(), {1, 1, 1});
  parent.SetPosition({0, 0, 0});
  ExpectNear(child.position(), {0, 0, 5});
  ExpectNear(parent.TransformPoint({0, 0, 1}), {2, 0, 0});
  ExpectNear(parent.InverseTransformPoint({2, 0, 0}), {0, 0, 1});
  // Inverses follow a move of the transform and of its parent.
  ExpectNear(child.InverseTransformPoint({0, 0, 5}), {0, 0, 0});
  parent.SetPosition({0, 3, 0});
  ExpectNear(child.InverseTransformPoint({0, 3, 5}), {0, 0, 0});
  child.SetLocalPosition({0, 0, 0});
  ExpectNear(child.InverseTransformPoint({0, 3, 0}), {0, 0, 0});
  parent.SetPosition({0, 0, 0});
  child.SetLocalPosition({-2.5f, 0, 0});
  child.SetParent(nullptr, false);  // local values become world values
  ExpectNear(child.position(), {-2.5f, 0, 0});
  // No cycles.
  LogCapture log;
  parent.SetParent(&child);
  child.SetParent(&parent);
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_EQ(log.ErrorCount(), 1);
}

TEST(TransformTest, ChildrenKeepTheirOrder) {
  Engine e;
  Transform& p = e.CreateObject("p")->transform();
  Transform* a = &e.CreateObject("a", &p)->transform();
  Transform* b = &e.CreateObject("b", &p)->transform();
  Transform* c = &e.CreateObject("c", &p)->transform();
  c->SetSiblingIndex(0);
  EXPECT_EQ(p.children(), (std::vector<Transform*>{c, a, b}));
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  c->SetAsLastSibling();
  EXPECT_EQ(p.GetChild(2), c);
}

}  // namespace
