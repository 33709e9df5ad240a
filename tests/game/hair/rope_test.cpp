// Rope bones on the physics world: copies built depth first under one shared container,
// each joined to the bone above at its distance; the distance joint's correction and
// damping, friction's share a step, and a hanging rope that the bones follow.
#include <cmath>
#include <string>
#include <vector>

#include "game/hair/rope.h"
#include "tests/game/hair/hair_fixture.h"

namespace hair_test {
namespace {

// Checks a rope built from nested bones, and the distance and friction joints apart from it. The
// first test reads the copies, their bodies and their joints straight after the scene is built,
// with no frame run. The next two put a joint on a bare body, where the outcome of a step can be
// worked out by hand. The last runs the whole loop, in which the joints pull the copies and the
// bones take their places from them.
class RopeTest : public HairTest {
 protected:
  void Steps(int n) { Frames(n, 0.02); }
};

TEST_F(RopeTest, CopiesAreBuiltDepthFirstUnderOneContainerJoinedToTheBoneAbove) {
  test_support::BuildScene(engine, R"({"objects": [
    {"name": "Rope", "transform": {"position": [0, 5, 0]}, "components": [{"type": "RopeRoot", "fields": {
       "RigidbodyMass": 2, "ColliderRadius": 0.05, "JointSpring": 0.2, "JointDamper": 3}}],
     "children": [
       {"name": "A", "transform": {"position": [-1, 0, 0]}, "children": [{"name": "A1", "transform": {"position": [0, -1, 0]}}]},
       {"name": "B", "transform": {"position": [1, 0, 0]}, "children": [{"name": "B1", "transform": {"position": [0, -2, 0]}}]}]},
    {"name": "Other", "components": [{"type": "RopeRoot"}], "children": [{"name": "C"}]}]})");
  auto* rope = engine.Find("Rope")->GetComponent<RopeRoot>();
  std::vector<std::string> sources, destinations;
  for (const auto& t : rope->CopySource) sources.push_back(t->gameObject().name());
  for (const auto& t : rope->CopyDestination) destinations.push_back(t->gameObject().name());
  EXPECT_EQ(sources, (std::vector<std::string>{"A", "A1", "B", "B1"}));
  EXPECT_EQ(destinations, sources);
  GameObject* container = RopeRoot::RigidBodyContainer->get();
  ASSERT_TRUE(container);
  EXPECT_EQ(container->name(), "RopeRigidbodyContainer");
  // Rope gives four copies and Other gives one, for C: 4 + 1 = 5 direct children, so the copies
  // lie side by side and do not repeat the bones' nesting.
  EXPECT_EQ(container->transform().childCount(), 5) << "the second rope's copy joins the same container";
  // Index 3 is B1, the last in depth-first order; its length of 2 comes from the local offset (0,
  // -2, 0) below B.
  auto* b1 = rope->CopySource[3]->gameObject().GetComponent<DistanceJoint3D>();
  ASSERT_TRUE(b1);
  // The joint's far end is the bone B itself, reached through its child B1, and not B's copy,
  // which has no such child in the flat container.
  EXPECT_EQ(b1->ConnectedRigidbody.get(), engine.Find("B")->transform().Find("B1")->parent());
  EXPECT_FLOAT_EQ(b1->Distance, 2.0f);
  EXPECT_FALSE(b1->DetermineDistanceOnStart);
  EXPECT_EQ(b1->Spring, 0.2f);
  EXPECT_EQ(b1->Damper, 3.0f);
  // A top bone has no copied bone above it, so its joint holds on to the rope's own object.
  EXPECT_EQ(rope->CopySource[0]->gameObject().GetComponent<DistanceJoint3D>()->ConnectedRigidbody.get(),
            &engine.Find("Rope")->transform());
  const auto* body = rope->CopySource[3]->gameObject().GetComponent<Rigidbody>();
  EXPECT_EQ(body->mass, 2.0f);
  EXPECT_TRUE(body->useGravity);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(body->freezeRotation());
  EXPECT_EQ(rope->CopySource[3]->gameObject().GetComponent<SphereCollider>()->radius, 0.05f);
  // The offsets add up: (0, 5, 0) for Rope, (1, 0, 0) for B and (0, -2, 0) for B1 give (1, 3, 0).
  EXPECT_LT(glm::length(rope->CopySource[3]->position() - vec3(1, 3, 0)), 1e-5f) << "a copy starts at its bone";
}

TEST_F(RopeTest, TheDistanceJointHoldsItsLengthRemovesTheRadialSpeedAndDampsTheRest) {
  GameObject* anchor = engine.CreateObject("Anchor");
  anchor->transform().SetPosition(vec3(0, 10, 0));
  GameObject* ball = engine.CreateObject("Ball");
  ball->transform().SetPosition(vec3(0, 8, 0));  // 2 below its anchor
  auto* body = ball->AddComponent<Rigidbody>();
  body->useGravity = false;
  ball->AddComponent<SphereCollider>()->radius = 0.1f;
  auto* joint = ball->AddComponent<DistanceJoint3D>();
  joint->ConnectedRigidbody = &anchor->transform();
  joint->DetermineDistanceOnStart = false;
  joint->Distance = 1.5f;
  // A frame of no length starts the components before the speed is set, so the step that follows
  // is the first to act on it.
  Frames(1, 0.0);
  body->SetVelocity(vec3(2, -3, 0));
  Steps(1);
  // The sideways speed shifts x by at most 0.04 in the step, which makes the distance about 1.5005
  // and not exactly 1.5.
  EXPECT_NEAR(glm::distance(ball->transform().position(), vec3(0, 10, 0)), 1.5f, 0.01f);
  EXPECT_NEAR(ball->transform().position().y, 8.5f, 1e-3f) << "moved 0.5 towards the anchor";
  const vec3 v = body->velocity();
  EXPECT_NEAR(v.y, 0.0f, 1e-4f) << "the radial part is gone (gravity's share is radial here)";
  // Damper is not set in this test, so the 5 is the joint's default: 2 / (1 + 0.1) = 1.818.
  EXPECT_NEAR(v.x, 2.0f / (1.0f + 5.0f * 0.02f), 1e-4f) << "the rest is damped";

  // Measured at the start when asked.
  GameObject* other = engine.CreateObject("Other");
  // The offset from the anchor is (3, 0, 4), a 3-4-5 triangle, so the measured length must be 5.
  other->transform().SetPosition(vec3(3, 10, 4));
  other->AddComponent<Rigidbody>()->useGravity = false;
  auto* measured = other->AddComponent<DistanceJoint3D>();
  measured->ConnectedRigidbody = &anchor->transform();
  Frames(1, 0.0);
  EXPECT_FLOAT_EQ(measured->Distance, 5.0f);
  // A body on its anchor has no direction to keep: it is left as it is.
  other->transform().SetPosition(vec3(0, 10, 0));
  Steps(2);
  EXPECT_TRUE(std::isfinite(other->transform().position().x));
}

TEST_F(RopeTest, FrictionTakesItsShareOfTheSpeedEveryStep) {
  GameObject* ball = engine.CreateObject("Ball");
  auto* body = ball->AddComponent<Rigidbody>();
  body->useGravity = false;
  // Any angular drag would slow the spin on top of the friction, and the powers of 0.9 below would
  // no longer fit.
  body->angularDrag = 0;
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<FrictionJoint3D>()->Friction = 0.1f;
  Frames(1, 0.0);
  body->SetVelocity(vec3(10, 0, 0));
  body->SetAngularVelocity(vec3(0, 4, 0));
  for (int i = 1; i <= 3; ++i) {
    Steps(1);
    // The share is taken from what is left, not from the starting speed: 10 becomes 9, then 8.1,
    // then 7.29.
    EXPECT_NEAR(body->velocity().x, 10.0f * std::pow(0.9f, static_cast<float>(i)), 1e-3f) << i;
    EXPECT_NEAR(body->angularVelocity().y, 4.0f * std::pow(0.9f, static_cast<float>(i)), 1e-3f) << i;
  }
}

TEST_F(RopeTest, AHangingRopeKeepsItsLengthsAndTheBonesFollowTheirCopies) {
  test_support::BuildScene(engine, R"({"objects": [
    {"name": "Rope", "transform": {"position": [0, 6, 0]},
     "components": [{"type": "RopeRoot", "fields": {"PositionOffset": [0, 0, 0.5], "RotationOffset": [0, 90, 0]}}],
     "children": [{"name": "K0", "transform": {"position": [1, 0, 0]}, "children": [
       {"name": "K1", "transform": {"position": [1, 0, 0]}, "children": [
         {"name": "K2", "transform": {"position": [1, 0, 0]}}]}]}]}]})");
  auto* rope = engine.Find("Rope")->GetComponent<RopeRoot>();
  for (int i = 0; i < 300; ++i) {
    Steps(1);
    for (std::size_t k = 0; k < rope->CopySource.size(); ++k)
      ASSERT_TRUE(std::isfinite(rope->CopySource[k]->position().y)) << i;
  }
  // The rope has swung down from the horizontal and hangs, each copy near its length below the one above.
  const vec3 k2 = rope->CopySource[2]->position();
  // K2 starts level with the root at (3, 6, 0). Hanging straight it would be near y = 3, so a
  // limit of 4 leaves room for some swing.
  EXPECT_LT(k2.y, 6.0f - 2.0f);
  EXPECT_NEAR(glm::distance(rope->CopySource[0]->position(), vec3(0, 6, 0)), 1.0f, 0.05f);
  for (std::size_t k = 0; k < rope->CopySource.size(); ++k) {
    const Transform* bone = rope->CopyDestination[k].get();
    // The offset is added along the world's z, although the bone is turned 90 degrees about y;
    // turned with the bone, it would point along x.
    EXPECT_LT(glm::length(bone->position() - (rope->CopySource[k]->position() + vec3(0, 0, 0.5f))), 1e-4f) << k;
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(glm::dot(bone->rotation(), EulerToQuat(vec3(0, 90, 0)))), 1 - 1e-5f) << k;
  }
}

}  // namespace
}  // namespace hair_test
