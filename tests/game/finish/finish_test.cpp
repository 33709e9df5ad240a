// The finish: the train's length at the line picks a fail, a place to stop or the full
// scene; the cut-scene's order and times; the actors: fireworks in turn, the crown, and a
// footman whose segment the train no longer has.
#include <filesystem>
#include <string>
#include <vector>

#include "game/finish/actors.h"
#include "game/finish/finish_controller.h"
#include "game/train/cloth_train.h"
#include "platform/audio/audio.h"
#include "platform/data/data.h"
#include "prototype/audio/audio_layer.h"
#include "tests/game/runner_fixture.h"

namespace runner_test {
namespace {

using Prototype::AudioCore::AudioController;
constexpr double kStep = 0.02;

// The usual order in a test is BuildFinish, then Grow to set the train's length, then Cross. The
// length has to be set before Cross, because the controller reads it at the crossing.
class FinishTest : public RunnerTest {
 protected:
  FinishTest() {
    DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    std::string error;
    EXPECT_TRUE(buildList.Load("build.json", error)) << error;
    AudioClips::SetResourceRoot(std::filesystem::path(HEMLINE_BINARY_DIR) / "assets" / "Resources");
  }
  // The runner's level with a train, three places (z = 20, 23, 26), a finish line at z = 1
  // with thresholds `counts`, the man in the tailcoat and a footman holding segment `held`.
  void BuildFinish(const std::string& counts, int held = 0) {
    // The runner has to exist first: the train, the places and the finish are added to the same
    // engine. `counts` is pasted in as raw JSON, so it must be a complete array such as "[3, 6,
    // 10]".
    Build();
    test_support::BuildScene(engine, R"({"objects": [
      {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
      {"name": "Holder"},
      {"name": "Train", "components": [{"type": "ClothController", "fields": {
         "segmentTemplate": "Prefabs/Train/Segment", "_selfMaterial": "Materials/Train", "_clothStichers": ["Train/Head"]}}],
       "children": [{"prefab": "Prefabs/Train/Segment", "name": "Head", "active": true,
                     "transform": {"position": [0, 0.05, -0.4], "rotation": [90, 0, 0]},
                     "components": [{"type": "ParticleAttachment", "fields": {"actor": "Train/Head", "target": "Holder"}}]}]},
      {"name": "Points", "children": [
        {"name": "P0", "transform": {"position": [0, 0, 20]}}, {"name": "P1", "transform": {"position": [0, 0, 23]}},
        {"name": "P2", "transform": {"position": [0, 0, 26]}}]},
      {"name": "Crown", "transform": {"position": [0, 1.5, 30]}},
      {"name": "FracRoot", "transform": {"position": [1, 0, 40]}, "children": [{"name": "Frac", "components": [
        {"type": "Frac", "fields": {"_targetPoint": "Points/P2", "_moveTime": 1, "_rightShift": 1.5,
                                    "_secondMoveTime": 1, "_crown": "Crown"}}]}]},
      {"name": "Footman", "transform": {"position": [-2, 0, 24]}, "children": [{"name": "Hand"}],
       "components": [{"type": "Footman", "fields": {"_attachPoint": "Points/P1", "_catchDressPoint": "Footman/Hand",
                       "_attachedClothId": )" + std::to_string(held) + R"(, "_rotateOnWalk": 30}}]},
      {"name": "Finish", "transform": {"position": [0, 0, 1]}, "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": true}},
        {"type": "FinishController", "fields": {"_characterPoints": ["Points/P0", "Points/P1", "Points/P2"],
          "_dressSegmentsCounts": )" + counts + R"(, "_frac": "FracRoot/Frac", "_footmans": ["Footman"]}}]}]})");
    finish = engine.Find("Finish")->GetComponent<FinishController>();
    train = ClothController::instance.get();
    GameManager::OnWin.Subscribe(this, [this](float) { events.push_back("win"); });
    // The character's state is read while the fail is being raised, so the recorded text shows
    // whether she had already been stopped when the listeners heard it.
    GameManager::OnFail.Subscribe(this, [this] {
      events.push_back(std::string("fail, character ") +
                       (character->state() == MovementStates::Flying ? "stopped" : "running"));
    });
    FinishController::OnFinalStage.Subscribe(this, [this] { events.push_back("final stage"); });
    Steps(2);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Frame(kStep);
  }
  // `segments` is the total wanted, not the number to add: Grow(12) on a train of 7 adds 5. The
  // frames afterwards let the train take up the change before a test goes on.
  void Grow(int segments) {
    train->AddSegments(segments - train->segmentsCount());
    Steps(3);
  }
  // Calls the trigger handler directly, without walking her over the line, so the chosen outcome
  // can be checked straight after the call with no frame in between.
  void Cross() { finish->OnTriggerEnter(*girl->GetComponent<CharacterController>()); }

  BuildScenes buildList;
  FinishController* finish = nullptr;
  ClothController* train = nullptr;
  std::vector<std::string> events;
};

struct LengthCase {
  int segments;
  // Index into the thresholds and, equally, into the three places.
  int point;        // -1: fails at the line
  bool fullScene;
};

class FinishLengthTest : public FinishTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FinishLengthTest, TheTrainAtTheLinePicksTheOutcome) {
  const LengthCase& k = GetParam();
  BuildFinish("[3, 6, 10]");
  Grow(k.segments);
  Cross();
  if (k.point < 0) {
    // Comparing the whole list also proves that neither the final stage nor a win was raised.
    EXPECT_EQ(events, std::vector<std::string>{"fail, character stopped"});  // her stop first
    EXPECT_EQ(GameManager::instance->currentGameState, GameState::end);
    EXPECT_FALSE(AudioController::IsSoundPlaying("LevelComplete"));
    return;
  }
  EXPECT_EQ(finish->characterPointIndex(), k.point);
  EXPECT_EQ(finish->isFullScene(), k.fullScene);
  EXPECT_TRUE(AudioController::IsSoundPlaying("LevelComplete"));
  // No frame has run since the crossing, so the handler itself must have set the offset, here (0,
  // 8, -13).
  EXPECT_EQ(camera->cameraOffset, vec3(0, 4 + 4, -6 - 7));
  // With 3, 6 or 10 segments the train sits exactly on its threshold, so a second reading after
  // this cut would give a lower outcome.
  train->RemoveSegment(train->segments()[0].get());  // read once: a cut now changes nothing
  test_support::StepSeconds(engine, 8, kStep);
  // The places stand 3 apart from z = 20, so point 2 is at 26. The half unit allowed below is far
  // less than that gap, so stopping at the wrong place cannot pass.
  const float placeZ = 20.0f + 3.0f * k.point;
  EXPECT_GE(Pos().z, placeZ);
  EXPECT_LT(Pos().z, placeZ + 0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"final stage", "win"}));
  // Nothing was stored before, which counts as level 1, so the win stores 2.
  EXPECT_EQ(engine.prefs().GetInt("CurrentLevel"), 2);
}

// The rows sit on both sides of each threshold: 2 fails and 3 passes, 5 stays at the first place
// and 6 moves on, 9 stops short and 10 gets the full scene. A length equal to a threshold meets
// it.
INSTANTIATE_TEST_SUITE_P(Finish, FinishLengthTest,
                         ::testing::Values(LengthCase{2, -1, false}, LengthCase{3, 0, false}, LengthCase{5, 0, false},
                                           LengthCase{6, 1, false}, LengthCase{9, 1, false}, LengthCase{10, 2, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& p) {
                           // Test names must be unique within the suite, so no two rows may have
                           // the same segment count.
                           return "Segments" + std::to_string(p.param.segments);
                         });

// There are still three places but only one threshold, so "last" is judged by the thresholds:
// index 0 plays the whole scene here, though with [3, 6, 10] it does not.
TEST_F(FinishTest, ASingleThresholdIsAlsoTheLastAndPlaysTheWholeScene) {
  BuildFinish("[5]");
  Grow(7);
  Cross();
  EXPECT_EQ(finish->characterPointIndex(), 0);
  EXPECT_TRUE(finish->isFullScene());
}

TEST_F(FinishTest, TheApplauseStartsAfterOnePointThreeSecondsOfRealTimeEvenWhenTimeStandsStill) {
  BuildFinish("[3, 6, 10]");
  Grow(4);
  Cross();
  // Time is stopped only after the crossing, when the wait has begun. A wait counted in scaled
  // time would never end, while the checks at 1.25 and about 1.35 seconds enclose the 1.3.
  Time::SetTimeScale(0);
  test_support::StepSeconds(engine, 1.25, kStep);
  EXPECT_FALSE(AudioController::IsSoundPlaying("Aplodismentu"));
  test_support::StepSeconds(engine, 0.1, kStep);
  EXPECT_TRUE(AudioController::IsSoundPlaying("Aplodismentu"));
}

TEST_F(FinishTest, ASecondCrossingDoesNothing) {
  BuildFinish("[3, 6, 10]");
  Grow(7);
  Cross();
  // Twelve segments would meet the threshold of 10 and give index 2, so an index still at 1 and a
  // count still at 7 show that the first crossing stands.
  Grow(12);
  Cross();
  EXPECT_EQ(finish->characterPointIndex(), 1);
  EXPECT_EQ(finish->segmentsAtCrossing(), 7);
}

TEST_F(FinishTest, TheCrownComesAfterTheWalkUpAndTheWinHalfASecondBeforeTheStepAside) {
  // A single threshold makes this the full scene, the one in which the crown is brought.
  BuildFinish("[3]");
  Grow(4);
  Transform* walker = &engine.Find("FracRoot")->transform();
  Cross();
  // Negative means not seen yet. Each time is taken once, after the frame in which the change
  // shows, so it can be a frame late; the tolerance of 0.06 is three frames.
  double crownAt = -1, winAt = -1, stepAsideAt = -1;
  const float startX = walker->position().x;
  for (int i = 0; i < 800 && stepAsideAt < 0; ++i) {
    Frame(kStep);
    const double t = engine.time().time;
    if (winAt < 0 && !events.empty() && events.back() == "win") winAt = t;
    // He starts at z = 40, and reaching P2's z of 26 marks the end of his walk up. The step aside
    // is looked for only from then on.
    if (crownAt < 0 && std::abs(walker->position().z - 26.0f) < 1e-3f) crownAt = t;
    if (crownAt >= 0 && stepAsideAt < 0 && walker->position().x > startX + 1e-3f) stepAsideAt = t;
  }
  ASSERT_GE(crownAt, 0);
  ASSERT_GE(winAt, 0);
  ASSERT_GE(stepAsideAt, 0);
  EXPECT_NEAR(stepAsideAt - crownAt, 2.5, 0.06);
  EXPECT_NEAR(stepAsideAt - winAt, 0.5, 0.06);
  test_support::StepSeconds(engine, 1.1, kStep);
  // P2 is at x = 0, yet he must end at 1 + 1.5 = 2.5, so the walk up has to leave his x alone.
  EXPECT_NEAR(walker->position().x, startX + 1.5f, 1e-3);
}

TEST_F(FinishTest, AFootmanWhoseSegmentIsGoneFollowsHerEmptyHanded) {
  // He is set to hold segment 3 but the train grows only to 2, so his lookup finds nothing.
  // AttachToDress is called directly, with no crossing.
  BuildFinish("[1]", 3);
  Grow(2);
  auto* footman = engine.Find("Footman")->GetComponent<Footman>();
  footman->AttachToDress();
  test_support::StepSeconds(engine, 1.2, kStep);  // the walk, the pick-up and its short wait
  EXPECT_EQ(footman->transform().parent(), &girl->transform());
  // Taking hold of some other segment instead would show up as an extra attachment on it.
  for (const auto& s : train->segments())
    EXPECT_TRUE(s->gameObject().GetComponents<ParticleAttachment>().size() <= 1);  // the head's own hold only
}

TEST(FireworksTest, GoOffInTurnAndThoseNotYetOffStayOffWhenDisabled) {
  for (bool disableEarly : {false, true}) {
    // A new engine for each run starts the clock again, so the times below can be compared with
    // 0.4 * j directly.
    Engine e;
    RegisterPlatformTypes();
    RegisterGameTypes();
    std::string effects;
    for (int i = 0; i < 5; ++i) effects += std::string(i ? ", " : "") + "{\"name\": \"E" + std::to_string(i) + "\"}";
    test_support::BuildScene(e, R"({"objects": [)" + effects + R"(,
      {"name": "Fireworks", "components": [{"type": "FinalyFireworks", "fields": {
        "_particles": ["E0", "E1", "E2", "E3", "E4"], "_enableParticlesTimeStep": 0.4}}]}]})");
    auto* fireworks = e.Find("Fireworks")->GetComponent<FinalyFireworks>();
    std::vector<GameObject*> all;
    // Objects are gathered in the engine's order, and the checks below rely on all[j] being the
    // effect named E followed by j.
    for (const auto& o : e.objects())
      if (o->name().size() == 2 && o->name()[0] == 'E') all.push_back(o.get());
    ASSERT_EQ(all.size(), 5u);
    for (GameObject* g : all) EXPECT_FALSE(g->activeSelf());  // off until the runner passes
    GameObject* runner = e.CreateObject("Runner");
    runner->SetTag("Player");
    fireworks->OnTriggerEnter(*runner->AddComponent<SphereCollider>());
    std::vector<double> wentOff(5, -1);
    for (int i = 0; i < 120; ++i) {
      // One second falls between E2 at 0.8 and E3 at 1.2, so exactly three have gone off by then.
      // The 1e-9 absorbs rounding in the summed frame times.
      if (disableEarly && e.time().time >= 1.0 - 1e-9 && fireworks->enabled()) fireworks->SetEnabled(false);
      // Looked at before the frame is stepped, so E0, switched on by the trigger itself, is seen
      // at time 0. The 120 frames cover 2.4 seconds, well past E4 at 1.6.
      for (int j = 0; j < 5; ++j)
        if (wentOff[j] < 0 && all[j]->activeSelf()) wentOff[j] = e.time().time;
      e.Frame(kStep);
    }
    for (int j = 0; j < 5; ++j) {
      if (disableEarly && j >= 3) {
        EXPECT_LT(wentOff[j], 0) << j;
      } else {
        // In the disabled run this still holds for E0 to E2, which must keep their times. The 0.03
        // allows for one frame of 0.02.
        EXPECT_NEAR(wentOff[j], 0.4 * j, 0.03) << j;
      }
    }
  }
}

}  // namespace
}  // namespace runner_test
