// Trigger entries: who hears them, how often, and what keeps a pair apart.
#include <algorithm>

#include "physics_fixture.h"

namespace physics_test {
namespace {

enum class Mover { Controller, Body, KinematicBox };
enum class GateKind { Static, Kinematic };

class TriggerTest : public PhysicsTest {
 protected:
  // A trigger volume across the way at z = 5, tagged and layered like a finish line.
  GameObject* MakeGate(GateKind kind) {
    // The volume fills z from 4.5 to 5.5. At 0.2 per step a mover stays in contact for several
    // steps, which is what makes hearing it only once worth checking.
    BoxCollider* box = Box("Gate", vec3(0, 1, 5), vec3(2, 2, 1), true);
    GameObject* gate = &box->gameObject();
    gate->SetTag("Finish");
    gate->SetLayer(4);
    if (kind == GateKind::Kinematic) gate->AddComponent<Rigidbody>()->isKinematic = true;
    // Every probe appends to the fixture's one log, so the tests can check the order of calls
    // between objects as well as their number.
    Probe(gate);
    return gate;
  }
  // Something on layer 9 tagged "Player" that travels +z at 10 units per second from z = 0.
  GameObject* MakeRunner(Mover kind) {
    GameObject* runner = Object("Runner", vec3(0, 1, 0));
    runner->SetTag("Player");
    runner->SetLayer(9);
    Probe(runner);
    // The driver is added for every kind, but a Body leaves its function empty and moves by
    // velocity alone; StepDriver skips an empty function.
    auto* driver = runner->AddComponent<StepDriver>();
    switch (kind) {
      case Mover::Controller: {
        auto* cc = runner->AddComponent<CharacterController>();
        cc->radius = 0.3f;
        cc->height = 1.0f;
        // The pointer is captured by value because the local goes out of scope before the first
        // step. A distance of 0.2 per step of 0.02 seconds makes 10 units per second, matching the
        // velocity given to the Body.
        driver->step = [cc] { cc->Move(vec3(0, 0, 0.2f)); };
        break;
      }
      case Mover::Body: {
        runner->AddComponent<SphereCollider>()->radius = 0.3f;
        auto* rb = runner->AddComponent<Rigidbody>();
        // There is no floor under the way, so gravity would drop the ball below the gate before it
        // got there.
        rb->useGravity = false;
        rb->SetVelocity(vec3(0, 0, 10));
        break;
      }
      case Mover::KinematicBox: {
        runner->AddComponent<BoxCollider>()->size = vec3(0.6f);
        auto* rb = runner->AddComponent<Rigidbody>();
        rb->isKinematic = true;
        driver->step = [rb] { rb->MovePosition(rb->position() + vec3(0, 0, 0.2f)); };
        break;
      }
    }
    return runner;
  }
};

struct EnterCase {
  const char* name;
  Mover mover;
  GateKind gate;
};
class EnterTest : public TriggerTest, public ::testing::WithParamInterface<EnterCase> {};

// Fifty steps of 0.2 carry the runner about 10 units, well past the gate's far face at 5.5. The
// position check proves that it went through and was not stopped, and the exact log rules out
// repeated calls while the two overlap.
TEST_P(EnterTest, EachSideHearsTheOtherOnceOnTheWayThrough) {
  MakeGate(GetParam().gate);
  GameObject* runner = MakeRunner(GetParam().mover);
  Step(50);
  EXPECT_GT(runner->transform().position().z, 9.0f);
  EXPECT_EQ(log, (std::vector<Entry>{{"Gate", "Runner", "Player", 9}, {"Runner", "Gate", "Finish", 4}}));
}

// Three ways of moving times two kinds of gate, since a pair of kinematic bodies must report just
// as a moving body and a static trigger do.
INSTANTIATE_TEST_SUITE_P(
    Movers, EnterTest,
    ::testing::Values(EnterCase{"ControllerThroughStatic", Mover::Controller, GateKind::Static},
                      EnterCase{"BodyThroughStatic", Mover::Body, GateKind::Static},
                      EnterCase{"KinematicBoxThroughStatic", Mover::KinematicBox, GateKind::Static},
                      EnterCase{"ControllerThroughKinematic", Mover::Controller, GateKind::Kinematic},
                      EnterCase{"BodyThroughKinematic", Mover::Body, GateKind::Kinematic},
                      EnterCase{"KinematicBoxThroughKinematic", Mover::KinematicBox, GateKind::Kinematic}),
    [](const auto& c) { return std::string(c.param.name); });

// All three volumes are triggers, so this also covers one trigger entering another.
TEST_F(TriggerTest, TwoTriggersEnteredInOneStepBothCall) {
  Probe(&Box("Left", vec3(-1, 1, 5), vec3(1, 2, 1), true)->gameObject());
  Probe(&Box("Right", vec3(1, 1, 5), vec3(1, 2, 1), true)->gameObject());
  // A moving trigger wide enough to reach both at once.
  BoxCollider* sweep = Box("Sweep", vec3(0, 1, 3), vec3(4, 1, 0.5f), true);
  Probe(&sweep->gameObject());
  auto* rb = sweep->gameObject().AddComponent<Rigidbody>();
  rb->isKinematic = true;
  // The leading face starts at 3.25 and the targets begin at 4.5. That gap of 1.25 takes seven
  // steps of 0.2 to close, well inside the limit of 30, which only keeps a failure from looping
  // forever.
  sweep->gameObject().AddComponent<StepDriver>()->step = [rb] { rb->MovePosition(rb->position() + vec3(0, 0, 0.2f)); };

  int steps = 0;
  // The loop ends after the first step that logs anything, so all four entries must come from that
  // single step. The comparison also fixes their order: both sides of one pair, then both sides of
  // the next.
  while (log.empty() && steps < 30) {
    Step();
    ++steps;
  }
  EXPECT_EQ(log, (std::vector<Entry>{{"Left", "Sweep", "Untagged", 0},
                                     {"Sweep", "Left", "Untagged", 0},
                                     {"Right", "Sweep", "Untagged", 0},
                                     {"Sweep", "Right", "Untagged", 0}}));
}

// A ball resting inside the gate leaves the world and comes back.
enum class Leave { DisableCollider, DeactivateObject };
class LeaveTest : public TriggerTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveTest, AColliderThatLeavesAndComesBackInsideEntersAgain) {
  MakeGate(GateKind::Static);
  auto* ball = Object("Ball", vec3(0, 1, 5))->AddComponent<SphereCollider>();
  ball->radius = 0.2f;
  // Kinematic, so the ball stays in the middle of the gate instead of falling out of it.
  ball->gameObject().AddComponent<Rigidbody>()->isKinematic = true;
  Probe(&ball->gameObject());
  Step();
  ASSERT_EQ(log.size(), 2u);
  Step(5);  // staying inside calls nothing
  ASSERT_EQ(log.size(), 2u);

  const bool viaObject = GetParam() == Leave::DeactivateObject;
  if (viaObject) ball->gameObject().SetActive(false);
  else ball->SetEnabled(false);
  // The ball is on the default layer 0 and the gate on 4, so this mask can find only the ball,
  // whose surface would be 0.3 along the ray. The miss comes before any further step.
  EXPECT_FALSE(Physics::Raycast(vec3(0, 1, 4.5f), vec3(0, 0, 1), 1, LayerMask::Of(0), nullptr));  // gone at once
  Step(2);
  // Leaving adds no entry, and the pair must be forgotten meanwhile, or coming back at the same
  // spot would look like staying inside.
  ASSERT_EQ(log.size(), 2u);
  if (viaObject) ball->gameObject().SetActive(true);
  else ball->SetEnabled(true);
  Step();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.back(), (Entry{"Ball", "Gate", "Finish", 4}));
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest, ::testing::Values(Leave::DisableCollider, Leave::DeactivateObject),
                         [](const auto& c) {
                           return c.param == Leave::DisableCollider ? "DisableCollider" : "DeactivateObject";
                         });

TEST_F(TriggerTest, LayerSettingsKeepAPairApart) {
  // The runner's layer and the gate's. The setting is shared by all tests, and the fixture's
  // TearDown restores it.
  Physics::IgnoreLayerCollision(9, 4);
  MakeGate(GateKind::Static);
  MakeRunner(Mover::Controller);
  Step(50);
  EXPECT_TRUE(log.empty());

  // Solids on those layers pass through each other too.
  Floor()->gameObject().SetLayer(4);
  // Placed at x = 20, away from the runner but still over the floor, which reaches to 30. One
  // second of falling is about 4.9 units, which takes the ball from 1 to below -2, under the
  // floor's lower face at -1.
  GameObject* ball = Object("Ball", vec3(20, 1, 0));
  ball->SetLayer(9);
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>();
  Step(50);
  EXPECT_LT(ball->transform().position().y, -2.0f);
}

TEST_F(TriggerTest, CollidersThatNeverMovedDoNotTriggerEachOther) {
  // A pick-up laid into the track calls nothing; a collider moved into it does.
  Floor();
  // The pick-up reaches from y = -0.1 to 0.9, so it overlaps the floor from the start. Neither has
  // moved, and that alone keeps the log empty.
  Probe(&Box("PickUp", vec3(0, 0.4f, 0), vec3(1), true)->gameObject());
  BoxCollider* block = Box("Block", vec3(5, 0.5f, 0), vec3(1));
  Step(3);
  EXPECT_TRUE(log.empty());
  // The block now covers x from 0 to 1 and the pick-up -0.5 to 0.5. Neither has a Rigidbody, so
  // moving the transform is enough to count. One entry is expected because only the pick-up
  // carries a probe.
  block->transform().SetPosition(vec3(0.5f, 0.5f, 0));
  Step();
  EXPECT_EQ(log, (std::vector<Entry>{{"PickUp", "Block", "Untagged", 0}}));
}

TEST_F(TriggerTest, APairWhoseLayersComeToMeetWhileOverlappingEntersThen) {
  Physics::IgnoreLayerCollision(9, 4);
  MakeGate(GateKind::Static);
  GameObject* ball = Object("Ball", vec3(0, 1, 5));
  ball->SetLayer(9);
  ball->AddComponent<SphereCollider>()->radius = 0.2f;
  ball->AddComponent<Rigidbody>()->isKinematic = true;
  Probe(ball);
  Step(3);
  EXPECT_TRUE(log.empty());
  // Passing false lets the layers meet again. Nothing moves between the two steps, so the entry
  // has to come from the changed setting alone, and both probes hear it.
  Physics::IgnoreLayerCollision(9, 4, false);
  Step();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(TriggerTest, AHandlerMayDisableTheColliderItHears) {
  // Two pick-ups side by side, reached in the same step: the first handler
  // switches the runner's collider off, so the second pick-up never hears it.
  struct Picker : Component, TriggerListener {
    void OnTriggerEnter(Collider& other) override {
      if (other.gameObject().CompareTag("Player")) other.SetEnabled(false);
    }
  };
  // The runner's box covers x from -0.3 to 0.3, while PickA ends at -0.05 and PickB begins at
  // 0.05, so it reaches both on the same step. The test relies on PickA's pair being called first.
  Box("PickA", vec3(-0.3f, 1, 5), vec3(0.5f), true)->gameObject().AddComponent<Picker>();
  Probe(&Box("PickB", vec3(0.3f, 1, 5), vec3(0.5f), true)->gameObject());
  MakeRunner(Mover::KinematicBox);
  Step(50);
  for (const Entry& e : log) EXPECT_NE(e.receiver, "PickB") << ::testing::PrintToString(log);
  // The runner still hears PickA, although its collider was switched off by the first half of that
  // same pair. The pair with PickB is dropped for both sides, so the count is exactly one.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Entry& e) { return e.receiver == "Runner"; }), 1);
}

}  // namespace
}  // namespace physics_test
