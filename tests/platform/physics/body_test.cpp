// Rigid bodies: gravity, forces, frozen rotation, kinematic moves and pushes.
#include "physics_fixture.h"
#include "platform/data/data.h"
#include "tests/support/support.h"

namespace physics_test {
namespace {

// Puts rigid bodies through fixed physics steps of 0.02 seconds and compares their motion with
// values worked out from the formulas. Fixture tests place objects, set body fields, call Step and
// read the result from the transform or the body, so 50 steps stand for one second. Kinematic
// bodies are moved by a StepDriver callback that requests a new pose for each step. The tests
// outside the fixture create their own Engine, to build bodies from scene text and to run tweens
// through the frame loop.
class BodyTest : public PhysicsTest {
 protected:
  // Returns the body; callers reach the object and its transform through it. With the default
  // radius a ball lying on the floor has its centre at y 0.5, which the landing checks rely on.
  Rigidbody* Ball(const std::string& name, const vec3& at, float radius = 0.5f) {
    GameObject* go = Object(name, at);
    go->AddComponent<SphereCollider>()->radius = radius;
    return go->AddComponent<Rigidbody>();
  }
};

TEST_F(BodyTest, AFallingSphereFollowsHalfGTSquared) {
  Floor();
  Rigidbody* ball = Ball("Ball", vec3(0, 10, 0));
  Step(50);  // one second: 4.9 down, well before it lands
  const float fallen = 10.0f - ball->transform().position().y;
  // One percent of 4.905 leaves about 0.05 units for the difference between stepping and the exact
  // curve.
  EXPECT_NEAR(fallen, 0.5f * 9.81f, 0.01f * 0.5f * 9.81f);
  EXPECT_NEAR(ball->velocity().y, -9.81f, 0.01f * 9.81f);
  Step(100);  // then it lands and rests on the floor
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
}

TEST_F(BodyTest, GravityIsAWorldSettingAndAFlagPerBody) {
  Physics::SetGravity(vec3(0, 0, 5));
  Rigidbody* pushed = Ball("Pushed", vec3(0));
  Rigidbody* floating = Ball("Floating", vec3(10, 0, 0));
  floating->useGravity = false;
  Step(50);
  EXPECT_NEAR(pushed->velocity().z, 5.0f, 0.05f);
  // Exact zeros are expected: with no gravity and no force nothing may be added to the body, not
  // even a rounding error.
  EXPECT_EQ(floating->velocity(), vec3(0));
  EXPECT_EQ(floating->transform().position(), vec3(10, 0, 0));
}

// A 2 kg ball, no gravity, given (10, 0, 0) in each mode for one step.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float speed;  // after the step
};
class ForceTest : public BodyTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceTest, ChangesVelocityByMode) {
  Rigidbody* ball = Ball("Ball", vec3(0));
  ball->mass = 2;
  ball->useGravity = false;
  ball->AddForce(vec3(10, 0, 0), GetParam().mode);
  Step();
  EXPECT_NEAR(ball->velocity().x, GetParam().speed, 1e-4f);
  Step();  // forces last one step; the speed stays
  EXPECT_NEAR(ball->velocity().x, GetParam().speed, 1e-4f);
}

// Force and Impulse divide by the mass, Force and Acceleration are spread over the 0.02 second
// step. For 10 on 2 kg that gives 0.1, 0.2, 5 and 10 in the order listed. The last argument names
// each test after its case.
INSTANTIATE_TEST_SUITE_P(Modes, ForceTest,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 10 / 2.0f * 0.02f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 10 * 0.02f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 10 / 2.0f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(BodyTest, FrozenRotationAndPositionAxesStayPut) {
  Floor();
  // A box dropped onto its edge tips over unless its rotation is frozen.
  auto drop = [&](const std::string& name, float x, std::uint32_t constraints) {
    GameObject* go = Object(name, vec3(x, 2, 0));
    go->transform().SetEulerAngles(vec3(0, 0, 30));
    go->AddComponent<BoxCollider>();
    go->AddComponent<Rigidbody>()->constraints = constraints;
    return go;
  };
  GameObject* free = drop("Free", 0, RigidbodyConstraints::None);
  GameObject* frozen = drop("Frozen", 5, RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionX);
  Step(150);
  // DeltaAngle takes the short way round, so wrapping at 360 does no harm. From 30 degrees the box
  // can fall flat at 0 or at 90, a change of 30 or 60, and both pass 20.
  EXPECT_GT(std::abs(DeltaAngle(30, free->transform().eulerAngles().z)), 20.0f);
  EXPECT_NEAR(DeltaAngle(30, frozen->transform().eulerAngles().z), 0.0f, 0.01f);
  EXPECT_FLOAT_EQ(frozen->transform().position().x, 5.0f);
  EXPECT_LT(frozen->transform().position().y, 1.0f);  // it still fell
}

// The swing seat: flies forward by position moves while its tilt changes by
// rotation moves, carrying its sit point and nothing else.
TEST_F(BodyTest, AKinematicSeatMovesOnlyByItsOwnMoves) {
  GameObject* seat = Object("Seat", vec3(1, 2, 0));
  seat->AddComponent<BoxCollider>()->size = vec3(1, 0.2f, 1);
  auto* rb = seat->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  GameObject* sit = Object("SitPoint", vec3(0));
  sit->transform().SetParent(&seat->transform(), false);
  sit->transform().SetLocalPosition(vec3(0, 0.5f, 0));
  BoxCollider* post = Box("Post", vec3(3, 2, 1), vec3(0.5f, 4, 0.5f));

  float tilt = 0;
  auto* driver = seat->AddComponent<StepDriver>();
  // Captures tilt and rb by reference, so it may run only while this test's locals exist. Ten
  // calls add up to 2 units along z and a tilt of -20 degrees.
  driver->step = [&] {
    rb->MovePosition(rb->position() + vec3(0, 0, 0.2f));
    tilt -= 2;
    rb->MoveRotation(EulerToQuat(vec3(tilt, 0, 0)));
  };
  Step(10);
  EXPECT_NEAR(seat->transform().position().x, 1.0f, 1e-5f);
  EXPECT_NEAR(seat->transform().position().y, 2.0f, 1e-5f);
  EXPECT_NEAR(seat->transform().position().z, 2.0f, 1e-4f);
  EXPECT_NEAR(DeltaAngle(-20, seat->transform().eulerAngles().x), 0.0f, 1e-3f);
  // Worked out from the seat's final pose: the local offset is turned by the seat's rotation and
  // added to its position, so the sit point must follow the tilt as well as the travel.
  const vec3 expectedSit = seat->transform().position() + seat->transform().rotation() * vec3(0, 0.5f, 0);
  EXPECT_NEAR(glm::distance(sit->transform().position(), expectedSit), 0.0f, 1e-5f);
  EXPECT_EQ(post->transform().position(), vec3(3, 2, 1));

  driver->step = nullptr;  // no more moves: no drift, no fall
  const vec3 stopped = seat->transform().position();
  Step(10);
  EXPECT_EQ(seat->transform().position(), stopped);
}

TEST_F(BodyTest, AKinematicBoxPushesADynamicBall) {
  Floor();
  Rigidbody* ball = Ball("Ball", vec3(2, 0.5f, 0));
  GameObject* pusher = Object("Pusher", vec3(0, 0.5f, 0));
  pusher->AddComponent<BoxCollider>();
  auto* rb = pusher->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  pusher->AddComponent<StepDriver>()->step = [rb] { rb->MovePosition(rb->position() + vec3(0.1f, 0, 0)); };
  Step(40);  // the box front goes from 0.5 to 4.5
  // The ball's centre has to be at least one radius ahead of the box front, 4.5 + 0.5, less 0.05
  // for contact slack.
  EXPECT_GT(ball->transform().position().x, 4.5f + 0.5f - 0.05f);
  // Forty moves of 0.1 make exactly 4, so pushing the ball must not hold the kinematic box back.
  EXPECT_NEAR(pusher->transform().position().x, 4.0f, 1e-4f);
}

TEST_F(BodyTest, MovingTheTransformTeleportsTheBody) {
  Rigidbody* ball = Ball("Ball", vec3(0, 50, 0));
  Step(10);
  const vec3 v = ball->velocity();
  ball->transform().SetPosition(vec3(7, 80, 0));
  Step();
  EXPECT_NEAR(ball->transform().position().x, 7.0f, 1e-4f);
  // The velocity from before the jump is kept. Over one step the body moves at its average speed,
  // the old one less gravity for half a step, 0.01 seconds, so from about -1.96 it ends near
  // 79.96.
  EXPECT_NEAR(ball->transform().position().y, 80.0f + (v.y - 9.81f * 0.01f) * 0.02f, 1e-3f);
}

TEST_F(BodyTest, AKinematicRunnerMadeDynamicFallsAndLandsOnItsCapsule) {
  // The runner: a capsule controller and a kinematic body without gravity; a
  // fail zone hands it to physics.
  Floor();
  GameObject* runner = Object("Runner", vec3(0, 3, 0));
  auto* cc = runner->AddComponent<CharacterController>();
  cc->center = vec3(0, 1, 0);
  auto* rb = runner->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  rb->useGravity = false;
  Step(20);
  // Twenty steps without gravity or moves must leave the height exactly as it was set.
  EXPECT_EQ(runner->transform().position().y, 3.0f);
  rb->isKinematic = false;
  rb->useGravity = true;
  // Keeps the capsule upright when it lands, so the object's pivot ends up at floor level, as
  // checked below.
  rb->SetFreezeRotation(true);
  Step(100);
  EXPECT_NEAR(runner->transform().position().y, 0.0f, 0.05f);
  // Still found by rays as the controller.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(vec3(0, 1, -5), vec3(0, 0, 1), 10, LayerMask{}, &hit));
  EXPECT_EQ(hit.collider, cc);
  EXPECT_EQ(hit.rigidbody(), rb);
}

TEST_F(BodyTest, ABodyDisabledLeavesItsCollidersAsStaticOnes) {
  Floor();
  Rigidbody* ball = Ball("Ball", vec3(0, 5, 0));
  Step(10);
  ball->SetEnabled(false);
  // By now the ball has fallen for 0.2 seconds and has speed. Disabling the body must stop it at
  // this spot.
  const vec3 held = ball->transform().position();
  Step(10);
  EXPECT_EQ(ball->transform().position(), held);
  EXPECT_TRUE(Physics::Raycast(vec3(0, 10, 0), vec3(0, -1, 0), 10, LayerMask{}, nullptr));
  ball->SetEnabled(true);
  // Two seconds are ample for the fall from just under 5, so the re-enabled body must simulate
  // again and come to rest on the floor.
  Step(100);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
}

}  // namespace
}  // namespace physics_test

namespace {

TEST(PhysicsDataTest, BodiesAndCollidersComeFromSceneFiles) {
  engine::Engine e;
  // Must come before the scene is built, since the text refers to the components by type name.
  engine::RegisterPhysicsTypes();
  auto roots = test_support::BuildScene(e, R"({"objects": [{"name": "Ball", "components": [
      {"type": "SphereCollider", "fields": {"radius": 0.25, "isTrigger": true}},
      {"type": "Rigidbody", "fields": {"mass": 2, "useGravity": false, "constraints": ["FreezeRotation"]}}]}]})",
                                         "ball.json");
  auto* body = roots[0]->GetComponent<engine::Rigidbody>();
  EXPECT_FLOAT_EQ(body->mass, 2);
  EXPECT_FALSE(body->useGravity);
  EXPECT_TRUE(body->freezeRotation());
  EXPECT_TRUE(roots[0]->GetComponent<engine::SphereCollider>()->isTrigger);
  std::string error;
  engine::BuildFromText(e, R"({"objects": [{"name": "B", "components": [
      {"type": "Rigidbody", "fields": {"constraints": ["FreezeSpin"]}}]}]})", "bad.json", error);
  // The message has to give the document name, the path down to the faulty array entry and the
  // start of the list of accepted names.
  EXPECT_NE(error.find("bad.json: at /objects/0/components/0/fields/constraints/0: expected FreezePositionX"),
            std::string::npos) << error;
}

}  // namespace

namespace {

TEST(BodyTweenTest, AKinematicBodyTweensThroughItsMovesAtThePhysicsStep) {
  engine::Engine e;
  engine::GameObject* seat = e.CreateObject("Seat");
  seat->AddComponent<engine::BoxCollider>();
  auto* body = seat->AddComponent<engine::Rigidbody>();
  body->isKinematic = true;
  // Ten units in one second at linear ease make 0.2 units a step, so positions can be read
  // straight off the elapsed time.
  engine::DoMove(body, engine::vec3(0, 0, 10), 1.0f).SetEase(engine::Ease::Linear);
  engine::DoRotate(body, engine::vec3(0, 90, 0), 1.0f).SetEase(engine::Ease::Linear);
  engine::Time::SetTimeScale(0);
  test_support::StepFrames(e, 30, 0.02);
  EXPECT_EQ(seat->transform().position(), engine::vec3(0));  // no physics steps, no motion
  engine::Time::SetTimeScale(1);
  test_support::StepFrames(e, 25, 0.02);
  // Half a second gives 5 units. The tolerance of 0.5 covers two steps of delay between the tween
  // and the body.
  EXPECT_NEAR(seat->transform().position().z, 5.0f, 0.5f);
  test_support::StepFrames(e, 40, 0.02);
  // The scaled time is now 1.3 seconds, past the end of both tweens, so the body must have stopped
  // on the end values and not run on.
  EXPECT_NEAR(seat->transform().position().z, 10.0f, 1e-3f);
  EXPECT_NEAR(engine::DeltaAngle(seat->transform().eulerAngles().y, 90.0f), 0.0f, 0.05f);
}

}  // namespace
