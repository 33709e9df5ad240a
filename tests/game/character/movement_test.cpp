// The runner's movement: the sideways step, the steering target, the ground and
// gravity, the scripted walk, following a seat, and the collision handler.
#include <cmath>

#include "tests/game/runner_fixture.h"

namespace runner_test {
namespace {

constexpr double kStep = 0.02;  // a frame of exactly one physics step

class MovementTest : public RunnerTest {
 protected:
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) Frame(kStep);
  }
  void StartRunning() {
    Press();
    Step();
  }
};

struct StepCase {
  const char* name;
  float speed;     // _horizontalMoveSpeed
  float distance;  // target minus x when the step begins
  float step;      // the sideways step taken
};

class SidewaysStepTest : public MovementTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SidewaysStepTest, EasesTowardsTheTargetAndNeverOvershoots) {
  const StepCase& k = GetParam();
  Build("\"_horizontalMoveSpeed\": " + std::to_string(k.speed));
  StartRunning();
  const float x0 = Pos().x;
  movement->SetTargetMovePositionX(x0 + k.distance);
  Step();
  EXPECT_NEAR(Pos().x - x0, k.step, 1e-4);
  if (k.distance == 0) {
    EXPECT_EQ(movement->horizontalMoveShift(), 0.0f);
    EXPECT_EQ(movement->currentMoveShift(), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runner, SidewaysStepTest,
    ::testing::Values(
        StepCase{"target 1 right, k 1, s 10, width 4", 10, 1.0f, 0.05f},  // 1 * 0.2 * 0.25, at once (t = 4 -> 1)
        StepCase{"the same to the left", 10, -1.0f, -0.05f},
        StepCase{"on the target", 10, 0.0f, 0.0f},
        StepCase{"a step longer than the way left stops on the target", 400, 1.0f, 1.0f},  // 2 wanted
        StepCase{"slow steering lags behind the wanted step", 2, 1.0f, 0.01f * 0.16f}),   // t = 2 * 2 * 0.04
    [](const ::testing::TestParamInfo<StepCase>& param) { return "Case" + std::to_string(param.index); });

TEST_F(MovementTest, EachPressReanchorsTheTargetOnTheBody) {
  Build();
  StartRunning();
  Move(270 + 200);  // drag right
  Step(30);
  Release();
  Step();  // the release is heard after this frame's step
  const float x = Pos().x;
  EXPECT_GT(x, 0.3f);
  Press(100);  // a new press far to the left of the last finger
  Step();
  EXPECT_NEAR(movement->targetMovePositionX(), Pos().x, 1e-4);  // no jump sideways
  EXPECT_NEAR(Pos().x, x, 1e-3);
}

TEST_F(MovementTest, TheTrackLimitsHoldAndASwipeIsIgnoredOnlyOnItsOwnLimit) {
  Build();
  StartRunning();
  for (int i = 0; i < 60; ++i) movement->ShiftCalculate(1.0f);  // far past the right limit
  EXPECT_EQ(movement->targetMovePositionX(), 2.0f);
  Step(400);
  EXPECT_NEAR(Pos().x, 2.0f, 1e-3);
  EXPECT_LE(Pos().x, 2.0f);
  movement->SetCurrentPosition(vec3(2.0f, Pos().y, Pos().z));  // exactly on the limit
  movement->SetTargetMovePositionX(1.0f);
  movement->ShiftCalculate(0.5f);
  EXPECT_EQ(movement->targetMovePositionX(), 1.0f);  // ignored
  movement->ShiftCalculate(-0.5f);
  EXPECT_EQ(movement->targetMovePositionX(), 0.5f);
}

TEST_F(MovementTest, AZeroSwipeReanchorsTheDistanceOnlyWhileMovingIsAllowed) {
  Build();
  movement->SetTargetMovePositionX(1.0f);
  EXPECT_FLOAT_EQ(movement->horizontalMoveDistance(), 1.0f);
  movement->SetCurrentPosition(vec3(0.5f, Pos().y, Pos().z));
  movement->SetCanMove(false);
  movement->SetTargetMovePositionX(1.0f);
  movement->SetCurrentPosition(vec3(0.25f, Pos().y, Pos().z));
  movement->ShiftCalculate(0.0f);
  EXPECT_FLOAT_EQ(movement->horizontalMoveDistance(), 0.5f);  // ignored: still from x = 0.5
  movement->SetCanMove(true);  // the target becomes the body's x
  movement->SetTargetMovePositionX(1.0f);
  movement->SetCurrentPosition(vec3(0.25f, Pos().y, Pos().z));
  movement->ShiftCalculate(0.0f);
  EXPECT_FLOAT_EQ(movement->horizontalMoveDistance(), 0.75f);
}

TEST_F(MovementTest, GravityIsConstantWithinTheRaysReachAndGrowsBeyondIt) {
  Build();
  Step();
  EXPECT_TRUE(movement->isGrounded());
  EXPECT_FLOAT_EQ(movement->downVelocity(), -9.81f);
  Step(10);
  EXPECT_FLOAT_EQ(movement->downVelocity(), -9.81f);
  // Lifted beyond the 10-unit ray while standing (the controller off): the speed grows
  // every step though the body stays put, and the next press starts with it.
  movement->SetCurrentPosition(vec3(0, 20, 0));
  Step(50);
  EXPECT_TRUE(!movement->isGrounded());
  EXPECT_NEAR(movement->downVelocity(), -9.81f - 9.81f * 0.02f * 50, 1e-3);
  EXPECT_FLOAT_EQ(Pos().y, 20.0f);
  const float before = movement->downVelocity();
  Press();
  Step();  // heard after this frame's step, which still finds no ground
  EXPECT_NEAR(movement->downVelocity(), before - 9.81f * 0.02f, 1e-3);
  Step();
  EXPECT_LT(Pos().y, 20.0f);
}

TEST_F(MovementTest, TheScriptedWalkDriftsToTheCentreAndArrivesOnce) {
  Build();
  movement->SetCurrentPosition(vec3(2, 0.1f, 0));
  GameObject* point = engine.CreateObject("Point");
  point->transform().SetPosition(vec3(0, 0, 40));
  int arrived = 0;
  float arrivedAt = 0;
  movement->MoveTo(&point->transform(), [&] {
    ++arrived;
    arrivedAt = Pos().z;
  });
  EXPECT_FLOAT_EQ(movement->forwardMovespeed(), 7.5f);
  Step(40 / (7.5 * kStep) + 20);
  EXPECT_EQ(arrived, 1);
  EXPECT_FALSE(movement->isCustomMoving());
  EXPECT_GE(arrivedAt, 40.0f);
  EXPECT_LT(arrivedAt, 40.0f + 7.5f * kStep + 1e-3f);
  EXPECT_LE(std::abs(Pos().x), 0.05f);
  EXPECT_GT(std::abs(Pos().x), 0.04f);  // no drift once inside 0.05
  // A second walk halves the speed again: a quarter of the editor's value.
  movement->MoveTo(&point->transform(), nullptr);
  EXPECT_FLOAT_EQ(movement->forwardMovespeed(), 15.0f / 4);
}

TEST_F(MovementTest, FollowingStartsWithoutAJumpAndKeepsTheOffset) {
  Build();
  GameObject* seat = engine.CreateObject("Seat");
  seat->transform().SetPosition(vec3(1, 2, 3));
  const vec3 start = Pos();
  movement->SetFollowTarget(&seat->transform());
  Step();
  EXPECT_NEAR(glm::distance(Pos(), start), 0.0f, 1e-5);
  seat->transform().SetPosition(vec3(1, 2.5f, 8));
  seat->transform().SetEulerAngles(vec3(-20, 0, 0));
  Step();
  EXPECT_NEAR(glm::distance(Pos(), start + vec3(0, 0.5f, 5)), 0.0f, 1e-5);
  EXPECT_GT(std::abs(glm::dot(girl->transform().rotation(), seat->transform().rotation())), 1 - 1e-5f);
  movement->StopFollowing();
  seat->transform().SetPosition(vec3(9, 9, 9));
  Step();
  EXPECT_NEAR(glm::distance(Pos(), start + vec3(0, 0.5f, 5)), 0.0f, 1e-4);
}

TEST_F(MovementTest, TheCollisionHandlerHearsOnlyFailAndHairAdder) {
  Build();
  auto* handler = girl->GetComponent<CharacterCollisionHandler>();
  ASSERT_TRUE(handler);  // the character added it at creation
  int fails = 0, collects = 0;
  handler->OnFailHandle.Subscribe(this, [&] { ++fails; });
  handler->OnHandleCollectItem.Subscribe(this, [&] { ++collects; });
  struct Case {
    const char* tag;
    int fails, collects;
  } cases[] = {{"Fail", 1, 0}, {"HairAdder", 0, 1}, {"Untagged", 0, 0}, {"Finish", 0, 0}, {"Fail", 1, 0}};
  LogCapture log;
  for (const Case& k : cases) {
    GameObject* volume = engine.CreateObject(std::string("Volume ") + k.tag);
    volume->SetTag(k.tag);
    auto* box = volume->AddComponent<BoxCollider>();
    box->isTrigger = true;
    const int f = fails, c = collects;
    handler->OnTriggerEnter(*box);
    EXPECT_EQ(fails - f, k.fails) << k.tag;
    EXPECT_EQ(collects - c, k.collects) << k.tag;
  }
  EXPECT_EQ(log.Count("Fail"), 2);
}

TEST_F(MovementTest, AFailZoneDropsTheBodyToPhysicsAndStopsTheMovement) {
  Build();
  StartRunning();
  Step(10);
  GameObject* volume = engine.CreateObject("Pit");
  volume->SetTag("Fail");
  auto* box = volume->AddComponent<BoxCollider>();
  box->isTrigger = true;
  girl->GetComponent<CharacterCollisionHandler>()->OnTriggerEnter(*box);
  EXPECT_FALSE(movement->enabled());
  auto* body = girl->GetComponent<Rigidbody>();
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(body->useGravity);
  EXPECT_EQ(GameManager::instance->currentGameState, GameState::end);  // the character failed the level first
}

}  // namespace
}  // namespace runner_test
