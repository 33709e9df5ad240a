// The camera rig: trailing the runner, the swing dip, stopping after a fail, the finish
// path, and the sideways follower.
#include <cmath>

#include "tests/game/runner_fixture.h"

namespace runner_test {
namespace {

// Seconds per frame, so Step(30) plays 0.6 s and Step(200) plays 4 s.
constexpr double kStep = 0.02;

class CameraTest : public RunnerTest {
 protected:
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) Frame(kStep);
  }
  vec3 Cam() const { return camera->transform().position(); }
  // Where the camera eases to in the Follow mode: the offset from the runner, then back along z by
  // distance. It reads the live fields, so a change of offset or of her place counts at once.
  vec3 Wanted() const { return Pos() + camera->cameraOffset - vec3(0, 0, camera->distance); }
};

TEST_F(CameraTest, ItStartsAtTheOffsetAndClosesTwentyTwoPercentOfTheGapEachStep) {
  Build();
  // Placed at the offset without the distance, then eased back by it.
  EXPECT_NEAR(glm::distance(Cam(), Pos() + camera->cameraOffset), 0.0f, 1e-4);
  for (int i = 0; i < 3; ++i) {
    // Each gap is compared with the one a step earlier, so a constant ratio is tested: after three
    // steps 0.78 * 0.78 * 0.78, about 0.47, of the first gap is left.
    const vec3 gap = Wanted() - Cam();
    Step();
    const vec3 after = Wanted() - Cam();
    EXPECT_NEAR(glm::length(after), glm::length(gap) * 0.78f, 1e-4) << i;
  }
}

TEST_F(CameraTest, TheFollowModesAndNoFollowing) {
  struct Case {
    StateCamera state;
    float settlesBehindFreeBy;  // -1: does not move
  } cases[] = {{StateCamera::Follow, 2.0f}, {StateCamera::Free, 0.0f}, {StateCamera::None, -1.0f}};
  for (const Case& k : cases) {
    Build();
    camera->_currentState = k.state;
    const vec3 start = Cam();
    girl->transform().SetPosition(vec3(1, 0.1f, 5));
    // After 200 steps at 0.78 each nothing measurable is left of the gap, so the settled place can
    // be compared to within 1e-3.
    Step(200);
    if (k.settlesBehindFreeBy < 0) {
      EXPECT_EQ(Cam(), start);
    } else {
      const vec3 free = Pos() + camera->cameraOffset;
      EXPECT_NEAR(glm::distance(Cam(), free - vec3(0, 0, k.settlesBehindFreeBy)), 0.0f, 1e-3);
    }
    // The next case builds its own runner and camera. A runner left over from this one would make
    // the new one a duplicate, and a duplicate destroys its own object.
    for (const auto& o : engine.RootObjects()) engine.Destroy(o);
    Step();
  }
}

TEST_F(CameraTest, OnASwingTheWantedPlaceIsOneUnitLowerAndComesBackExactly) {
  Build();
  const vec3 offset = camera->cameraOffset;
  // The event is raised by hand, with no swing in the scene. The offset changes within the call,
  // while the position still has to ease down during the steps below.
  Character::OnFlyStart.Raise();
  EXPECT_EQ(camera->cameraOffset, offset + vec3(0, -1, 0));
  Step(200);
  EXPECT_NEAR(Cam().y, Pos().y + offset.y - 1, 1e-3);
  Character::OnFlyEnd.Raise();
  EXPECT_EQ(camera->cameraOffset, offset);
}

TEST_F(CameraTest, AfterAFailTheCameraStaysWhereItIs) {
  Build();
  Press();
  Step(30);
  GameManager::instance->Fail();
  // Read right after the fail with no frame between, so the exact comparison also shows that the
  // rest of the easing is dropped.
  const vec3 at = Cam();
  Step(60);  // her body falls; the camera does not follow
  EXPECT_EQ(Cam(), at);
}

TEST_F(CameraTest, TheFinishPathFliesThroughItsPointsAndNeverFollowsAgain) {
  Build();
  GameObject* a = engine.CreateObject("A");
  a->transform().SetPosition(Cam() + vec3(3, 2, 6));
  GameObject* b = engine.CreateObject("B");
  b->transform().SetPosition(Cam() + vec3(-2, 4, 12));
  GameObject* look = engine.CreateObject("Look");
  look->transform().SetPosition(vec3(0, 1, 30));
  // Kept from before the path starts, because the look target's final x is checked against where
  // the camera was then.
  const float camX = Cam().x;
  camera->CustomMoving({&a->transform(), &b->transform()}, &look->transform());
  EXPECT_TRUE(camera->isCustomMove());
  const quat before = camera->transform().rotation();
  test_support::StepSeconds(engine, 5.1, kStep);
  EXPECT_NEAR(glm::distance(Cam(), b->transform().position()), 0.0f, 1e-3);
  EXPECT_NEAR(look->transform().position().x, camX - 1.5f, 1e-3);  // the look target slid sideways
  // Turned towards the look target.
  const vec3 towards = glm::normalize(look->transform().position() - Cam());
  // A larger dot product of unit vectors means a smaller angle. The test asks only that the camera
  // faces the target more closely than before, not exactly.
  EXPECT_GT(glm::dot(camera->transform().forward(), towards), glm::dot(before * kForward, towards));
  const vec3 end = Cam();
  // She is moved far from the path's end, so a camera that took up following again would leave B.
  girl->transform().SetPosition(vec3(0, 0.1f, 40));
  Step(50);
  EXPECT_EQ(Cam(), end);
}

TEST_F(CameraTest, EachLookUpdateClosesFourteenPercentOfTheTurn) {
  Build();
  GameObject* look = engine.CreateObject("Look");
  look->transform().SetPosition(Cam() + vec3(10, 0, 0));  // a quarter turn to the right
  // The identity rotation looks along +z and the target lies along +x, so the gap is 90 degrees;
  // one update leaves 0.86 of it, about 77.
  camera->transform().SetRotation(quat(1, 0, 0, 0));
  // With no points in the path only the look target matters, and calling LookAtTarget directly
  // gives exactly one update to measure.
  camera->CustomMoving({}, &look->transform());
  const quat target = glm::quatLookAtLH(glm::normalize(look->transform().position() - Cam()), vec3(0, 1, 0));
  const float gap = glm::angle(camera->transform().rotation() * glm::inverse(target));
  camera->LookAtTarget();
  const float after = glm::angle(camera->transform().rotation() * glm::inverse(target));
  EXPECT_NEAR(after / gap, 0.86f, 0.02f);
}

TEST(CameraFollowerTest, KeepsLevelWithTheTargetSidewaysOnly) {
  Engine e;
  GameObject* target = e.CreateObject("Target");
  GameObject* cam = e.CreateObject("Cam");
  cam->transform().SetPosition(vec3(0, 5, -3));
  auto* follower = cam->AddComponent<CameraFollower>();
  follower->target = &target->transform();
  target->transform().SetPosition(vec3(2, 7, 9));
  test_support::StepFrames(e, 2, 0.02);
  // Both objects began at x 0, so the 3 is not the spacing they started with. Height and depth
  // stay the camera's own although the target moved in both.
  EXPECT_EQ(cam->transform().position(), vec3(2 + 3, 5, -3));
}

}  // namespace
}  // namespace runner_test
