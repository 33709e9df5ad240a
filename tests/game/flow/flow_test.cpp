// A level run's flow: progression kept in the store, fail and the state, the start tap,
// the level made for the stored index, restarting, and the developer hooks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/flow/debug_hooks.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

using namespace engine;
using namespace game;
using test_support::LinesWith;
using test_support::StepFrames;
using test_support::TempDir;

namespace {

// A level template made in code: an object named after its level.
class LevelTemplate final : public Template {
 public:
  explicit LevelTemplate(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  GameObject* Build(Engine& engine, Transform* parent) const override { return engine.CreateObject(name_, parent); }
  vec3 position() const override { return vec3(0, 0, 5); }

 private:
  std::string name_;
};

class FlowTest : public ::testing::Test {
 protected:
  FlowTest() {
    dir.OpenPrefs(engine);
    RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
    // The level scene: reloading it makes a fresh manager and level list.
    engine.RegisterScene("Level", [this](Engine& e) { BuildLevelScene(e); });
  }

  void BuildLevelScene(Engine& e) {
    GameObject* go = e.CreateObject("GameManager");
    go->AddComponent<GameManager>();
    auto* levels = go->AddComponent<LevelsContoller>();
    levels->isStatic = isStatic;
    for (int i = 1; i <= levelCount; ++i) levels->levels.push_back(std::make_shared<LevelTemplate>("Level " + std::to_string(i)));
  }

  void Load() { ASSERT_TRUE(engine.LoadSceneNow("Level")); }

  // The name of the one level object in the scene, if any.
  std::optional<std::string> LevelMade() const {
    for (const auto& o : engine.objects())
      if (o->alive() && o->name().rfind("Level ", 0) == 0) return o->name();
    return std::nullopt;
  }

  TempDir dir;
  Engine engine;
  bool isStatic = false;
  int levelCount = 10;
};

TEST_F(FlowTest, AWinStoresTheNextLevelWrappingAfterTenAndRaisesTheWinWithASecond) {
  struct Case {
    std::optional<int> current, shown;  // stored before the win; nothing for a first launch
    int currentAfter, shownAfter;
  } cases[] = {{std::nullopt, std::nullopt, 2, 2}, {10, 10, 1, 11}, {3, 7, 4, 8}, {9, 40, 10, 41}};
  for (const Case& k : cases) {
    engine.prefs().DeleteAll();
    if (k.current) engine.prefs().SetInt("CurrentLevel", *k.current);
    if (k.shown) engine.prefs().SetInt("NextLevel", *k.shown);
    Load();
    StepFrames(engine, 1);
    GameManager* gm = GameManager::instance.get();
    ASSERT_TRUE(gm);
    std::vector<float> delays;
    GameManager::OnWin.Subscribe(this, [&delays](float d) { delays.push_back(d); });
    gm->Win();
    GameManager::OnWin.UnsubscribeKey(this);
    EXPECT_EQ(engine.prefs().GetInt("CurrentLevel"), k.currentAfter);
    EXPECT_EQ(engine.prefs().GetInt("NextLevel"), k.shownAfter);
    EXPECT_FALSE(engine.prefs().dirty());  // flushed to the file
    EXPECT_EQ(delays, std::vector<float>{1.0f});
    EXPECT_EQ(gm->currentGameState, GameState::play);  // a win is no transition
  }
}

TEST_F(FlowTest, AFailStoresNothingAndItsHearersStillSeePlay) {
  engine.prefs().SetInt("CurrentLevel", 4);
  Load();
  StepFrames(engine, 1);
  GameManager* gm = GameManager::instance.get();
  std::vector<GameState> seen;
  GameManager::OnFail.Subscribe(this, [&] { seen.push_back(GameManager::instance->currentGameState); });
  gm->Fail();
  EXPECT_EQ(seen, std::vector<GameState>{GameState::play});
  EXPECT_EQ(gm->currentGameState, GameState::end);
  EXPECT_EQ(engine.prefs().GetInt("CurrentLevel"), 4);
  EXPECT_FALSE(engine.prefs().HasKey("NextLevel"));
  // Restart plays the same level again; a fail without hearers is fine too.
  GameManager::OnFail.UnsubscribeKey(this);
  const Ref<GameManager> before(gm);
  gm->Restart();
  StepFrames(engine, 1);
  EXPECT_EQ(LevelMade(), "Level 4");
  EXPECT_FALSE(before);  // gone with the old scene; the reloaded scene registered its own
  EXPECT_TRUE(GameManager::instance.get());
}

TEST_F(FlowTest, RestartAndNextLevelBothReloadIntoTheStoredLevel) {
  for (auto call : {&GameManager::Restart, &GameManager::NextLevel}) {
    engine.prefs().DeleteAll();
    Load();
    EXPECT_EQ(LevelMade(), "Level 1");  // first launch: the first template
    StepFrames(engine, 1);
    GameManager::instance->Win();
    (GameManager::instance.get()->*call)();
    StepFrames(engine, 1);
    EXPECT_EQ(LevelMade(), "Level 2");
  }
}

TEST_F(FlowTest, TheLevelForTheStoredIndexAndIndicesOutsideTheList) {
  struct Case {
    int stored;
    int count;
    bool isStatic;
    std::optional<std::string> made;
    int errors;
  } cases[] = {
      {1, 10, false, "Level 1", 0}, {10, 10, false, "Level 10", 0},
      {7, 10, true, std::nullopt, 0},     // the level is part of the scene
      {12, 10, false, "Level 2", 1},      // a longer list's index cycles this one
      {0, 10, false, "Level 1", 1}, {-3, 10, false, "Level 1", 1},
      {3, 0, false, std::nullopt, 1},     // no templates at all
  };
  for (const Case& k : cases) {
    engine.prefs().SetInt("CurrentLevel", k.stored);
    levelCount = k.count;
    isStatic = k.isStatic;
    LogCapture log;
    Load();
    EXPECT_EQ(LevelMade(), k.made) << k.stored << " of " << k.count;
    EXPECT_EQ(log.ErrorCount(), k.errors) << k.stored << " of " << k.count;
    EXPECT_EQ(engine.prefs().GetInt("CurrentLevel"), k.stored);  // the store is left as it was
  }
}

TEST_F(FlowTest, ASecondManagerDestroysItsOwnObject) {
  Load();
  GameManager* first = GameManager::instance.get();
  GameObject* second = engine.CreateObject("Second");
  second->AddComponent<GameManager>();
  Ref<GameObject> secondRef(second);
  StepFrames(engine, 1);
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(GameManager::instance.get(), first);
}

TEST_F(FlowTest, TheStartFreezesTimeUntilTheTap) {
  GameObject* go = engine.CreateObject("Start");
  auto* tap = go->AddComponent<TapToPlay>();
  EXPECT_EQ(Time::timeScale(), 0.0f);
  int started = 0;
  TapToPlay::OnStartGame.Subscribe(this, [&] { ++started; });
  tap->Tap();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(started, 1);
}

TEST_F(FlowTest, TheWinKeyShowsTheWinAtOnceOnlyWithDeveloperKeys) {
  engine.prefs().SetInt("CurrentLevel", 3);
  Load();
  StepFrames(engine, 1);
  std::vector<float> delays;
  GameManager::OnWin.Subscribe(this, [&](float d) { delays.push_back(d); });
  InputSystem& input = engine.System<InputSystem>();
  for (bool developer : {false, true}) {
    input.developerKeys = developer;
    input.Queue({0, InputEvent::Type::Key, vec2(0), "W"});
    StepFrames(engine, 2);
  }
  EXPECT_EQ(delays, std::vector<float>{0.0f});
  EXPECT_EQ(engine.prefs().GetInt("CurrentLevel"), 3);
  EXPECT_FALSE(engine.prefs().HasKey("NextLevel"));
  EXPECT_EQ(GameManager::instance->currentGameState, GameState::play);
}

TEST(FrameRateLimiterTest, SleepsWhatTheCapLeavesOfTheFrame) {
  struct Case {
    float maxFrames;
    double frameSeconds;
    int sleep;
    float maxAfter;
  } cases[] = {
      {30, 0.010, 23, 30},     // 33.3 - 10, truncated
      {2, 0.0, 250, 4},        // raised to 4 frames a second
      {60, 0.0, 0, 60},        // 60 or more: no cap
      {9999, 0.0, 0, 9999},
      {30, 0.050, 0, 30},      // the frame already took longer
      {20, 0.0, 50, 20},       // time-scale 0: the whole frame is slept
      {30, 0.0329, 0, 30},     // less than a millisecond left
  };
  for (const Case& k : cases) {
    float maxFrames = k.maxFrames;
    EXPECT_EQ(FrameRateLimiter::SleepMilliseconds(maxFrames, k.frameSeconds), k.sleep) << k.maxFrames;
    EXPECT_EQ(maxFrames, k.maxAfter);
  }
}

TEST(FrameRateLimiterTest, TheCapSleepsTheMainThread) {
  Engine e;  // a simulated clock: sleeping moves it on
  e.CreateObject("Cap")->AddComponent<FrameRateLimiter>()->MaxFrames = 20;
  Time::SetTimeScale(0);
  StepFrames(e, 1);  // the first frame only starts it
  const double before = e.realtimeSinceStartup();
  StepFrames(e, 1, 0.01);
  EXPECT_NEAR(e.realtimeSinceStartup() - before, 0.05, 1e-6);  // the frame lasted 1/20 s in all
}

TEST(DebugHooksTest, ScreenshotsAreNamedByTheGameTimeAndOnlyWithDeveloperKeys) {
  EXPECT_EQ(screenshot::FileName(1.5f), "shot_1.5.png");
  EXPECT_EQ(screenshot::FileName(0.1f), "shot_0.1.png");
  EXPECT_EQ(screenshot::FileName(2.0f), "shot_2.png");
  Engine e;
  e.CreateObject("Shots")->AddComponent<screenshot>();
  InputSystem& input = e.System<InputSystem>();
  LogCapture log;
  input.Queue({0, InputEvent::Type::KeyDown, vec2(0), "F1"});
  StepFrames(e, 3);
  EXPECT_EQ(LinesWith(log, "shot_"), 0);  // a player's F1 saves nothing
  input.developerKeys = true;
  StepFrames(e, 3);
  // Without GL the renderer skips each capture with a line naming its file: three names.
  std::vector<std::string> names;
  for (const auto& l : log.lines())
    if (auto at = l.text.find("shot_"); at != std::string::npos) names.push_back(l.text.substr(at));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
}

TEST(DebugHooksTest, TheNudgeMovesTheControllerOneUnitBackOnADeveloperKey) {
  Engine e;
  GameObject* go = e.CreateObject("Test");
  go->transform().SetPosition(vec3(0, 2, 5));
  go->AddComponent<CharacterController>();
  go->AddComponent<testController>();
  InputSystem& input = e.System<InputSystem>();
  input.Queue({0, InputEvent::Type::Key, vec2(0), "A"});
  StepFrames(e, 2);
  EXPECT_FLOAT_EQ(go->transform().position().z, 5.0f);
  input.developerKeys = true;
  input.Queue({0, InputEvent::Type::Key, vec2(0), "A"});
  StepFrames(e, 2);
  EXPECT_NEAR(go->transform().position().z, 4.0f, 1e-4);
}

}  // namespace
