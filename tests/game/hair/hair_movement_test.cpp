// The hair runner's movement: running while a finger is held, stopping at once but still
// falling, touches ignored on a swing, the fail volume's revive point and single firing,
// the finish, taking a seat and landing, the finger's difference, the developer key, the
// overhead camera, and single instances.
#include <string>
#include <vector>

#include "game/obstacles/swing_events.h"
#include "prototype/audio/audio_layer.h"
#include "tests/game/hair/hair_runner_fixture.h"

namespace hair_test {
namespace {

// The finger only queues input, so each state is read after the frames that handle it. The press
// and lift are also checked through the camera notifications, which the fixture collects in
// `follows`.
TEST_F(HairRunnerTest, AHeldFingerRunsAtSpeedAndLiftingItStopsAtOnceButNotTheFall) {
  Build();
  EXPECT_EQ(movement->state(), States::None);
  Press();
  Steps(50);  // one second
  EXPECT_EQ(movement->state(), States::Running);
  EXPECT_TRUE(animator->GetBool("Run"));
  // One second at 15 units a second, with 3% slack (0.45), a little more than the 0.3 she covers
  // in one step.
  EXPECT_NEAR(Pos().z, 15.0f, 15.0f * 0.03f);
  EXPECT_NEAR(Pos().x, 0.0f, 1e-4f);
  Release();
  // The queued lift is handled in this step, so the mark is taken after it. If the run went on,
  // the next 20 steps would carry her about 6 units further.
  Steps(1);
  const float stoppedAt = Pos().z;
  Steps(20);
  EXPECT_EQ(movement->state(), States::Stoping);
  EXPECT_FALSE(animator->GetBool("Run"));
  EXPECT_FLOAT_EQ(Pos().z, stoppedAt);
  // The exact list also shows that holding the finger for 50 steps does not repeat the Follow
  // notification.
  EXPECT_EQ(follows, (std::vector<Follow>{{StateCamera::Follow, 1}, {StateCamera::Free, 1}}));
  // Past the track's edge, standing still, she falls faster and faster.
  girl->transform().SetPosition(vec3(0, 0.1f, 45));
  Steps(25);
  const float afterHalf = Pos().y;
  Steps(25);
  EXPECT_LT(afterHalf, -0.5f);
  // Here 0.1 is the height she was placed at, not a tolerance: the right side is the first half
  // second's drop. If that took her from 0.1 to -1.1, the second half must end below -2.3.
  EXPECT_LT(Pos().y - afterHalf, afterHalf - 0.1f) << "the fall speeds up";
  EXPECT_FLOAT_EQ(Pos().z, 45.0f);
  EXPECT_FALSE(movement->grounded);
}

// The state is set directly, without a seat or a move to it, so only the touch handling is under
// test. The input still records the finger; it is the movement that must not act on it.
TEST_F(HairRunnerTest, OnASwingTouchesChangeNeitherTheStateNorTheRun) {
  Build();
  movement->_currentMovementState = States::Flying;
  Press();
  Steps(3);
  EXPECT_TRUE(input->canPlayerMove());
  Release();
  Steps(3);
  EXPECT_EQ(movement->state(), States::Flying);
  EXPECT_FALSE(animator->GetBool("Run"));
  EXPECT_TRUE(follows.empty());
  EXPECT_FLOAT_EQ(Pos().z, 0.0f);
}

// `children` is raw scene text spliced into the volume's object, so it must start with its own
// comma or be empty. `revive` is the expected point in world coordinates.
struct FailCase {
  const char* name;
  const char* children;
  vec3 revive;
};

class FailVolumeTest : public HairRunnerTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailVolumeTest, SetsTheRevivePointEndsPlayAndFiresOnce) {
  const FailCase& k = GetParam();
  // The first piece of text leaves the Spikes object open so that the case's children can be added
  // before the closing brace.
  Build(std::string(R"({"name": "Spikes", "tag": "Fail", "transform": {"position": [0, 1, 10]},
    "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [4, 2, 1]}}])") + k.children + "}");
  std::vector<float> fails;
  CharacterMovementController::OnFail.Subscribe(this, [&fails](float v) { fails.push_back(v); });
  Press();
  Steps(60);
  EXPECT_EQ(fails, std::vector<float>{0.0f});
  EXPECT_EQ(Game().currentGameState, GameState::end);
  EXPECT_LT(glm::length(movement->revivePos - k.revive), 1e-4f);
  // The collider is switched off by the hit, so the same volume can't be entered again after the
  // revive.
  EXPECT_FALSE(engine.Find("Spikes")->GetComponent<BoxCollider>()->enabled());
  // The volume's near face is at z = 9.5 and her radius is 0.3, so she touches it from about 9.2.
  // With steps of 0.3, she ends within a few steps of that; 60 free steps would have taken her to
  // 18.
  EXPECT_NEAR(Pos().z, 9.7f, 0.4f) << "the run stops with the play";
  // The Fail trigger needs frames of its own to move the animator from its current state to Fail.
  Steps(2);
  EXPECT_EQ(animator->GetCurrentStateName(), "Fail");
  // Revived, she runs on through the volume, which does not fire again.
  movement->Revive();
  EXPECT_EQ(Game().currentGameState, GameState::play);
  EXPECT_TRUE(animator->GetBool("idle"));
  EXPECT_LT(glm::length(Pos() - k.revive), 1e-4f);
  // The finger was never lifted, so she runs again without a new press. From the start point at z
  // = -2, 60 steps of 0.3 reach about 16, just over the bound and well past the volume at 10.
  Steps(60);
  EXPECT_GT(Pos().z, 15.0f);
  EXPECT_EQ(fails.size(), 1u);
}

// The child's position is relative to the volume: (0, 1, 10) plus (0.5, 0, -3) gives (0.5, 1, 7).
// Without a child, the level's start point is expected instead.
INSTANTIATE_TEST_SUITE_P(
    Hair, FailVolumeTest,
    ::testing::Values(
        FailCase{"WithAChild", R"(, "children": [{"name": "Revive", "transform": {"position": [0.5, 0, -3]}}])",
                 vec3(0.5f, 1, 7)},
        FailCase{"WithoutChildren", "", vec3(0, 0.1f, -2)}),  // the start point
    [](const ::testing::TestParamInfo<FailCase>& p) { return std::string(p.param.name); });

TEST_F(HairRunnerTest, TheFinishLogsPlaysItsSoundAndRaisesTheWinWithoutChangingTheState) {
  BringUpAudioAndVibration();
  Build(R"({"name": "Finish", "tag": "Finish", "transform": {"position": [0, 1, 5]},
    "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [4, 2, 1]}}]})");
  std::vector<float> wins;
  CharacterMovementController::OnWin.Subscribe(this, [&wins](float v) { wins.push_back(v); });
  LogCapture log;
  Press();
  // Thirty steps cover about 9 units, enough to reach the finish at z = 5 and run on beyond it, so
  // a repeated win or log line would be counted as well.
  Steps(30);
  EXPECT_EQ(wins, std::vector<float>{1.0f});
  EXPECT_EQ(log.Count("Rechead finish line"), 1);
  EXPECT_TRUE(Prototype::AudioCore::AudioController::IsSoundPlaying("LevelComplete"));
  EXPECT_EQ(movement->state(), States::Running);
}

// `held` says whether a finger goes down while she is still seated; the other two fields are the
// state and camera mode expected after the landing.
struct LandingCase {
  const char* name;
  bool held;
  States state;
  StateCamera follow;
};

class SwingLandingTest : public HairRunnerTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(SwingLandingTest, ASwingSeatsHerAndTheLandingResumesByTheFinger) {
  const LandingCase& k = GetParam();
  Build(R"({"name": "Seat", "transform": {"position": [0, 3, 4]}, "children": [{"name": "Sit", "transform": {"position": [0, -1, 0]}}]})");
  std::vector<bool> flying;
  CharacterMovementController::OnFlying.Subscribe(this, [&flying](bool f) { flying.push_back(f); });
  // The seat point is at (0, 3, 4) plus (0, -1, 0), which gives the (0, 2, 4) that her position is
  // compared with below.
  Transform* sit = engine.Find("Seat")->transform().Find("Sit");
  movement->SitOnSwing(sit);
  EXPECT_EQ(movement->state(), States::Flying);
  EXPECT_TRUE(animator->GetBool("Hang"));
  auto* body = girl->GetComponent<Rigidbody>();
  EXPECT_TRUE(body->isKinematic);
  // 35 frames at 1/60 s last about 0.58 s, so the move has ended and the parent and animator flags
  // have settled.
  Frames(35);  // the half-second move to the seat
  EXPECT_EQ(girl->transform().parent(), sit);
  EXPECT_LT(glm::length(Pos() - vec3(0, 2, 4)), 1e-3f);
  EXPECT_TRUE(animator->GetBool("Swing"));
  EXPECT_FALSE(animator->GetBool("Hang"));
  Steps(20);
  EXPECT_LT(glm::length(Pos() - vec3(0, 2, 4)), 1e-3f) << "neither running nor falling on the seat";
  if (k.held) Press();
  // The press has to be handled before the landing is raised, because the landing picks its state
  // by whether a finger is down.
  Frames(1);
  SeatEvents::OnEndedFlying.Raise(vec3(0, 0.1f, 20));
  EXPECT_TRUE(animator->GetBool("Hang"));
  Frames(35);
  // One true from taking the seat and one false from the landing: neither may be sent twice.
  EXPECT_EQ(flying, (std::vector<bool>{true, false}));
  EXPECT_EQ(girl->transform().parent(), nullptr);
  EXPECT_EQ(movement->state(), k.state);
  // Stops the test here if no notification came, as back() on an empty vector is undefined.
  ASSERT_FALSE(follows.empty());
  EXPECT_EQ(follows.back(), (Follow{k.follow, 1}));
  EXPECT_EQ(animator->GetBool("Run"), k.held);
  EXPECT_TRUE(body->isKinematic) << "the body is as it was before the swing";
  EXPECT_FALSE(body->useGravity);
  const float z = Pos().z;
  Steps(20);
  EXPECT_GE(Pos().y, 0.0f) << "she stands on the track";
  // Twenty steps of 0.3 make about 6 units, so more than 5 proves a full run; with the finger up,
  // z must not change at all.
  if (k.held) EXPECT_GT(Pos().z, z + 5);
  else EXPECT_FLOAT_EQ(Pos().z, z);
}

INSTANTIATE_TEST_SUITE_P(Hair, SwingLandingTest,
                         ::testing::Values(LandingCase{"FingerHeld", true, States::Running, StateCamera::Follow},
                                           LandingCase{"FingerUp", false, States::Stoping, StateCamera::Free}),
                         [](const ::testing::TestParamInfo<LandingCase>& p) { return std::string(p.param.name); });

TEST_F(HairRunnerTest, TheFingersDifferenceIsThePreviousMinusTheCurrentPositionAndZeroOnRelease) {
  Build();
  Press(300);
  // This frame records 300 as the previous position. The move to 295 then gives 300 - 295 = 5, so
  // a drag to the left comes out positive.
  Frames(1);
  MoveTo(295);
  Frames(1);
  EXPECT_FLOAT_EQ(input->getTouchesDiference(), 5.0f);
  EXPECT_NE(input->getNewPos().x, 0.0f);
  EXPECT_EQ(input->getNewPos().y, 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(input->getTouchesDiference(), 0.0f);  // held still
  Release();
  Frames(1);
  EXPECT_FLOAT_EQ(input->getTouchesDiference(), 0.0f);
  EXPECT_FALSE(input->canPlayerMove());
  // A new touch elsewhere is measured from where it lands, not from where the last one left.
  Press(100);
  // The first frame takes the landing point and the second measures from it. Measured from the old
  // touch at 295, the difference would be 195.
  Frames(1);
  Frames(1);
  EXPECT_FLOAT_EQ(input->getTouchesDiference(), 0.0f);
}

TEST_F(HairRunnerTest, KeyTEnablesTheMovementAgainInDeveloperRuns) {
  Build();
  // The run without developer keys comes first, so the key is shown to do nothing before it is
  // shown to work. The movement is switched off again on each pass.
  for (const bool developer : {false, true}) {
    In().developerKeys = developer;
    movement->SetEnabled(false);
    In().Queue({0, InputEvent::Type::Key, vec2(0), "T"});
    Frames(2);
    EXPECT_EQ(movement->enabled(), developer);
  }
}

TEST_F(HairRunnerTest, TheOverheadCameraStaysItsHeightAboveThePlayer) {
  Build(R"({"name": "Overhead", "components": [{"type": "CameraControl", "fields": {"player": "Girl"}}]})");
  Press();
  Steps(20);
  const vec3 at = engine.Find("Overhead")->transform().position();
  EXPECT_LT(glm::length(at - (Pos() + vec3(0, 15, 0))), 1e-4f);
  // The scene text gives the camera rig no target, so the girl must have been set as its target
  // while the level started.
  EXPECT_EQ(CameraController::Instance->camTarget.get(), &girl->transform());
}

// Both components sit on one object, which goes as a whole, and the static instances must still
// point to the girl's.
TEST_F(HairRunnerTest, ASecondRunnerDestroysItsOwnObject) {
  Build(R"({"name": "Twin", "components": [{"type": "CharacterMovementController"}, {"type": "CharacterInputController"}]})");
  Frames(1);
  EXPECT_EQ(engine.Find("Twin"), nullptr);
  EXPECT_EQ(CharacterMovementController::instance.get(), movement);
  EXPECT_EQ(CharacterInputController::instance.get(), input);
}

}  // namespace
}  // namespace hair_test
