// The capsule controller: walls it slides along or stops at, edges, steps.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

constexpr float kFall = -9.81f * 0.02f;  // one step of the runner's grounded downward speed

class ControllerTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Floor();
    runner = Object("Runner", vec3(0, 0.1f, 0));
    cc = runner->AddComponent<CharacterController>();
    cc->center = vec3(0, 1, 0);  // feet at the object's position
  }
  // Moves `n` times by `step` plus the downward push; returns the flags of the last move.
  std::uint32_t Walk(const vec3& step, int n) {
    std::uint32_t flags = 0;
    for (int i = 0; i < n; ++i) flags = cc->Move(step + vec3(0, kFall, 0));
    return flags;
  }
  vec3 Feet() const { return runner->transform().position(); }

  GameObject* runner = nullptr;
  CharacterController* cc = nullptr;
};

TEST_F(ControllerTest, SettlesOnTheFloorAndReportsGround) {
  const std::uint32_t flags = Walk(vec3(0), 5);
  EXPECT_EQ(flags, CollisionFlags::Below);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(Feet().y, cc->skinWidth, 0.01f);
}

// A wall whose face passes through (0, 0, 3), turned by `yaw` degrees about y.
// Walking along +z into it, the capsule keeps the part of each step that runs
// along the wall and never comes closer than its radius.
struct WallCase {
  float yaw;
};
class WallTest : public ControllerTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WallTest, SlidesAlongTheWallAndKeepsItsDistance) {
  const float yaw = GetParam().yaw;
  const quat turn = EulerToQuat(vec3(0, yaw, 0));
  const vec3 faceNormal = -(turn * vec3(0, 0, 1));  // faces the runner
  const vec3 facePoint(0, 0, 3);
  BoxCollider* wall = Box("Wall", facePoint - faceNormal * 0.5f + vec3(0, 2, 0), vec3(30, 4, 1));
  wall->transform().SetRotation(turn);

  const vec3 step(0, 0, 0.1f);
  Walk(step, 60);  // well into contact
  const vec3 before = Feet();
  const std::uint32_t flags = Walk(step, 10);
  const vec3 moved = Feet() - before;

  const vec3 along = step - faceNormal * glm::dot(step, faceNormal);
  EXPECT_NEAR(moved.x, 10 * along.x, 0.05f);
  EXPECT_NEAR(moved.z, 10 * along.z, 0.05f);
  EXPECT_NEAR(moved.y, 0.0f, 0.01f);
  EXPECT_TRUE(flags & CollisionFlags::Sides);
  EXPECT_TRUE(flags & CollisionFlags::Below);

  const float gap = glm::dot(cc->worldCenter() - facePoint, faceNormal) - cc->radius;
  EXPECT_GE(gap, 0.0f);
  EXPECT_LE(gap, cc->skinWidth + 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Walls, WallTest, ::testing::Values(WallCase{0}, WallCase{45}, WallCase{-45}),
                         [](const auto& c) {
                           return c.param.yaw == 0 ? std::string("HeadOn")
                                                      : (c.param.yaw > 0 ? "Yaw45" : "YawMinus45");
                         });

TEST_F(ControllerTest, StandsOnAPlatformThenWalksOffItsEdgeAndFalls) {
  // Only a raised platform, its edge at z = 2, with nothing below for a long way.
  engine.Find("Floor")->transform().SetPosition(vec3(0, -50, 0));
  Box("Platform", vec3(0, -0.5f, -3), vec3(4, 1, 10));

  const vec3 step(0, 0, 0.05f);
  Walk(vec3(0), 3);
  while (cc->worldCenter().z < 2.0f) {
    cc->Move(step + vec3(0, kFall, 0));
    ASSERT_TRUE(cc->isGrounded()) << "at z " << cc->worldCenter().z;
    ASSERT_NEAR(Feet().y, cc->skinWidth, 0.01f);
  }
  Walk(step, 40);  // two more units forward
  EXPECT_FALSE(cc->isGrounded());
  EXPECT_LT(Feet().y, -1.0f);
}

// A step whose front face is at z = 2; the capsule walks into it at a slow
// walk or at the runner's speed (15 units per second).
struct StepCase {
  float height;
  float pace;  // per move
  bool climbs;
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.height << " high at " << c.pace; }
};
class StepTest : public ControllerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ClimbsOnlyStepsBelowTheStepOffset) {
  const StepCase c = GetParam();
  cc->stepOffset = 0.3f;
  Box("Step", vec3(0, c.height / 2, 6), vec3(4, c.height, 8));
  Walk(vec3(0), 3);
  Walk(vec3(0, 0, c.pace), static_cast<int>(4.0f / c.pace));
  EXPECT_TRUE(cc->isGrounded());
  if (c.climbs) {
    EXPECT_NEAR(Feet().y, c.height + cc->skinWidth, 0.02f);
    EXPECT_GT(Feet().z, 3.5f);
  } else {
    EXPECT_NEAR(Feet().y, cc->skinWidth, 0.02f);
    EXPECT_LT(cc->worldCenter().z, 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest,
                         ::testing::Values(StepCase{0.2f, 0.1f, true}, StepCase{0.28f, 0.1f, true},
                                           StepCase{0.35f, 0.1f, false}, StepCase{0.6f, 0.1f, false},
                                           StepCase{0.2f, 0.3f, true}, StepCase{0.28f, 0.3f, true},
                                           StepCase{0.35f, 0.3f, false}, StepCase{0.45f, 0.3f, false}),
                         [](const auto& c) {
                           return "Height" + std::to_string(static_cast<int>(c.param.height * 100)) + "Pace" +
                                  std::to_string(static_cast<int>(c.param.pace * 100));
                         });

// A triangle-mesh ramp rising along +z from z = 2 at `angle` degrees.
struct RampCase {
  float angle;
  bool climbs;
  friend void PrintTo(const RampCase& c, std::ostream* os) { *os << c.angle << " degrees"; }
};
class RampTest : public ControllerTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(RampTest, WalksUpWalkableSlopesOnly) {
  const float a = glm::radians(GetParam().angle);
  const float rise = 10 * std::sin(a), run = 10 * std::cos(a);
  Object("Ramp", vec3(0))->AddComponent<MeshCollider>()->SetMesh(
      {{-3, 0, 2}, {3, 0, 2}, {3, rise, 2 + run}, {-3, rise, 2 + run}}, {0, 2, 1, 0, 3, 2});
  Walk(vec3(0), 3);
  Walk(vec3(0, 0, 0.1f), 60);
  if (GetParam().climbs) {
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_GT(Feet().z, 5.0f);
    EXPECT_NEAR(Feet().y, (Feet().z - 2) * std::tan(a), 0.35f);  // on the ramp, give or take the capsule's round foot
  } else {
    EXPECT_LT(Feet().y, 0.5f);
    EXPECT_LT(Feet().z, 3.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, RampTest, ::testing::Values(RampCase{20, true}, RampCase{40, true}, RampCase{60, false}),
                         [](const auto& c) { return "Degrees" + std::to_string(static_cast<int>(c.param.angle)); });

TEST_F(ControllerTest, ADisabledControllerDoesNotMove) {
  Walk(vec3(0), 3);
  const vec3 before = Feet();
  cc->SetEnabled(false);
  EXPECT_EQ(cc->Move(vec3(1, -1, 1)), CollisionFlags::None);
  EXPECT_EQ(Feet(), before);
  runner->SetActive(false);
  cc->SetEnabled(true);
  EXPECT_EQ(cc->Move(vec3(1, -1, 1)), CollisionFlags::None);
  EXPECT_EQ(Feet(), before);
}

TEST_F(ControllerTest, HitsItsHeadOnACeiling) {
  Box("Ceiling", vec3(0, 3, 0), vec3(4, 1, 4));  // underside at y = 2.5
  Walk(vec3(0), 3);
  const std::uint32_t flags = cc->Move(vec3(0, 1, 0));
  EXPECT_TRUE(flags & CollisionFlags::Above);
  EXPECT_LE(cc->worldCenter().y + cc->height / 2, 2.5f);
}

TEST_F(ControllerTest, IsFoundByRaysAndPushedOutOfABlockMovedOntoIt) {
  runner->SetLayer(9);
  Walk(vec3(0), 3);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(vec3(-5, 1, 0), vec3(1, 0, 0), 10, LayerMask::Of(9), &hit));
  EXPECT_EQ(hit.collider, cc);
  EXPECT_NEAR(hit.point.x, -cc->radius, 1e-3f);

  // A block placed overlapping the capsule's side pushes it out on the next move.
  Box("Block", vec3(0.9f, 1, 0), vec3(1, 2, 1));  // its face at x = 0.4
  cc->Move(vec3(0, kFall, 0));
  EXPECT_LE(cc->worldCenter().x, 0.4f - cc->radius + 1e-3f);
}

}  // namespace
}  // namespace physics_test
