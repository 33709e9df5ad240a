// Distance joints: a held body keeps its distance under pulls and drags, a rope of them
// trails a moving body, and a joint whose body is missing or goes is reported.
#include "physics_fixture.h"
#include "platform/data/data.h"
#include "tests/support/support.h"

namespace physics_test {
namespace {

class JointTest : public PhysicsTest {
 protected:
  Rigidbody* Ball(const std::string& name, const vec3& at, float radius = 0.15f) {
    GameObject* go = Object(name, at);
    go->AddComponent<SphereCollider>()->radius = radius;
    return go->AddComponent<Rigidbody>();
  }
  Rigidbody* Anchor(const vec3& at) {
    Rigidbody* a = Ball("Anchor", at, 0.4f);
    a->isKinematic = true;
    a->useGravity = false;
    return a;
  }
  DistanceJoint* Join(Rigidbody* body, Rigidbody* to) {
    auto* j = body->gameObject().AddComponent<DistanceJoint>();
    j->connectedBody = to;
    return j;
  }
  static float Gap(const Rigidbody* a, const Rigidbody* b) {
    return glm::distance(a->transform().position(), b->transform().position());
  }
};

// A ball held 1 unit from a kinematic anchor, pulled each step for two seconds.
struct PullCase {
  const char* name;
  vec3 force;        // on the ball, each step
  vec3 anchorSpeed;  // the anchor's own motion, units per second
  bool byMoves;      // through MovePosition, else its transform is set
  float slack;       // the most the distance may give
};
class JointPullTest : public JointTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(JointPullTest, HoldsItsDistance) {
  const PullCase& c = GetParam();
  Rigidbody* anchor = Anchor(vec3(0, 5, 0));
  Rigidbody* ball = Ball("Ball", vec3(0, 5, -1));
  ball->mass = 1;
  DistanceJoint* joint = Join(ball, anchor);
  Step();
  auto* driver = anchor->gameObject().AddComponent<StepDriver>();
  driver->step = [&] {
    ball->AddForce(c.force);
    const vec3 to = anchor->position() + c.anchorSpeed * Time::fixedDeltaTime();
    if (c.byMoves) anchor->MovePosition(to);
    else anchor->transform().SetPosition(to);
  };
  float worst = 0;
  for (int i = 0; i < 100; ++i) {
    Step();
    worst = std::max(worst, std::abs(Gap(anchor, ball) - 1.0f));
  }
  EXPECT_TRUE(joint->isHolding());
  EXPECT_NEAR(joint->holdDistance(), 1.0f, 1e-4f);
  EXPECT_LT(worst, c.slack) << "the joint stretched or shrank by " << worst;
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, JointPullTest,
    // A jump of 0.3 a step across the line between them gives a little until the next step.
    ::testing::Values(PullCase{"Gravity", vec3(0), vec3(0), false, 0.02f},
                      PullCase{"HardAway", vec3(0, 0, -200), vec3(0), false, 0.02f},
                      PullCase{"Sideways", vec3(80, 0, 0), vec3(0), false, 0.05f},
                      PullCase{"DraggedAtRunSpeed", vec3(0), vec3(0, 0, 15), false, 0.12f},
                      PullCase{"SweptAtRunSpeed", vec3(0), vec3(0, 0, 15), true, 0.12f},
                      PullCase{"SweptSidewaysWhilePulled", vec3(0, -50, 0), vec3(10, 0, 15), true, 0.12f}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(JointTest, ARopeOfSpheresTrailsARunnerAlongTheFloor) {
  Box("Track", vec3(0, -0.5f, 45), vec3(6, 1, 100));
  Rigidbody* runner = Anchor(vec3(0, 1, 0));
  std::vector<Rigidbody*> beads;
  Rigidbody* prev = runner;
  for (int i = 0; i < 15; ++i) {
    beads.push_back(Ball("Bead" + std::to_string(i), vec3(0, 0.17f, -0.6f - 0.35f * static_cast<float>(i))));
    beads.back()->drag = 0.5f;
    DistanceJoint* j = Join(beads.back(), prev);
    if (i == 0) j->connectedAnchor = vec3(0, 0.17f - 1, -0.25f);  // low behind the runner
    prev = beads.back();
  }
  runner->gameObject().AddComponent<StepDriver>()->step = [&] {
    runner->MovePosition(runner->position() + vec3(0, 0, 15) * Time::fixedDeltaTime());
  };
  Step(250);  // five seconds: 75 units
  EXPECT_NEAR(runner->position().z, 75.0f, 0.01f);
  const float gap = runner->position().z - beads.back()->position().z;
  EXPECT_NEAR(gap, 0.6f + 0.35f * 14, 0.5f) << "the rope stretched or bunched";
  for (Rigidbody* b : beads) {
    EXPECT_GT(b->position().y, 0.0f) << b->gameObject().name() << " fell through the floor";
    EXPECT_LT(std::abs(b->position().x), 0.5f) << b->gameObject().name() << " whipped sideways";
  }
}

TEST_F(JointTest, AMissingOrVanishedBodyIsReportedOnceAndTheJointLetsGo) {
  LogCapture logs;
  Rigidbody* anchor = Anchor(vec3(0, 5, 0));
  Rigidbody* held = Ball("Held", vec3(0, 5, -1));
  Rigidbody* loose = Ball("Loose", vec3(5, 5, 0));
  DistanceJoint* toAnchor = Join(held, anchor);
  DistanceJoint* toNothing = Join(loose, nullptr);
  GameObject* bare = Object("Bare", vec3(-5, 5, 0));  // no body of its own
  DistanceJoint* bodiless = bare->AddComponent<DistanceJoint>();
  bodiless->connectedBody = anchor;
  Step(10);
  EXPECT_TRUE(toAnchor->isHolding());
  EXPECT_FALSE(toNothing->isHolding());
  EXPECT_FALSE(bodiless->isHolding());
  EXPECT_EQ(test_support::LinesWith(logs, "DistanceJoint on 'Loose': its connected body is missing"), 1);
  EXPECT_EQ(test_support::LinesWith(logs, "DistanceJoint on 'Bare' needs an enabled Rigidbody"), 1);
  EXPECT_LT(loose->position().y, 5.0f) << "a joint holding nothing still falls freely";

  // The anchor's object goes: the held ball is let go, once, and falls.
  engine.Destroy(&anchor->gameObject());
  Step(10);
  EXPECT_FALSE(toAnchor->isHolding());
  EXPECT_EQ(test_support::LinesWith(logs, "DistanceJoint on 'Held': its connected body 'Anchor' left the world"), 1);
  EXPECT_EQ(test_support::LinesWith(logs, "DistanceJoint on 'Held'"), 1);
  const float y = held->position().y;
  Step(10);
  EXPECT_LT(held->position().y, y);

  // A body disabled and enabled again is held again, from where it is then.
  Rigidbody* post = Anchor(vec3(0, 10, 0));
  toAnchor->connectedBody = post;
  Step();
  EXPECT_TRUE(toAnchor->isHolding());
  post->SetEnabled(false);
  Step();
  EXPECT_FALSE(toAnchor->isHolding());
  post->SetEnabled(true);
  Step();
  EXPECT_TRUE(toAnchor->isHolding());
  // Destroying the joint's own object with its pin in place is quiet and safe.
  engine.Destroy(&held->gameObject());
  engine.Destroy(&post->gameObject());
  Step(5);
  EXPECT_EQ(logs.ErrorCount(), 4) << ::testing::PrintToString(logs.Texts());
}

TEST(JointDataTest, AJointComesFromSceneFilesWithItsBodyByPath) {
  Engine e;
  RegisterPhysicsTypes();
  auto roots = test_support::BuildScene(e, R"({"objects": [
      {"name": "Post", "components": [{"type": "SphereCollider"},
        {"type": "Rigidbody", "fields": {"isKinematic": true}}]},
      {"name": "Bead", "transform": {"position": [0, -2, 0]}, "components": [{"type": "SphereCollider"},
        {"type": "Rigidbody"},
        {"type": "DistanceJoint", "fields": {"connectedBody": "Post", "anchor": [0, 0.5, 0],
                                            "connectedAnchor": [0, -0.5, 0]}}]}]})");
  auto* joint = roots[1]->GetComponent<DistanceJoint>();
  ASSERT_EQ(joint->connectedBody.get(), roots[0]->GetComponent<Rigidbody>());
  test_support::StepFrames(e, 3, 0.02);
  EXPECT_TRUE(joint->isHolding());
  EXPECT_NEAR(joint->holdDistance(), 1.0f, 1e-4f) << "from the bead's top to the post's bottom";
  std::string error;
  BuildFromText(e, R"({"objects": [{"name": "B", "components": [
      {"type": "DistanceJoint", "fields": {"connectedBody": 3}}]}]})", "bad.json", error);
  EXPECT_NE(error.find("bad.json: at /objects/0/components/0/fields/connectedBody"), std::string::npos) << error;
}

}  // namespace
}  // namespace physics_test
