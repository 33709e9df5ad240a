// The Game scene's interface played headless with a finger on its buttons: a level won
// with seven segments paying its coins and going on to the next level, a restart after a
// fail, and the settings panel's controls.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/flow/game_manager.h"
#include "game/train/cloth_train.h"
#include "platform/input/input.h"
#include "tests/game/ui/ui_fixture.h"

using namespace engine;
using namespace game;
using test_support::Report;

namespace {

// Where the scene's buttons are on the 540 x 960 screen, in pixels from the bottom-left.
constexpr vec2 kSettingsButton{56, 904};
constexpr vec2 kRestart{270, 315};
constexpr vec2 kNextLevel{270, 245};
constexpr vec2 kContinue{270, 265};
constexpr vec2 kMusicSwitch{145, 635};
constexpr vec2 kVibrationSwitch{145, 445};
constexpr vec2 kMusicVolumeMiddle{330, 615};
constexpr vec2 kTrack{270, 300};

class GameRun {
 public:
  explicit GameRun(const std::vector<std::pair<std::string, int>>& stored = {}) {
    if (!stored.empty()) {
      Engine seed;
      dir.OpenPrefs(seed);
      for (const auto& [key, value] : stored) seed.prefs().SetInt(key, value);
      seed.prefs().Save();
    }
    options.headless = true;
    options.scene = "Game";
    options.prefsPath = dir.prefsFile().string();
    hooks = game::Hooks();
    session = std::make_unique<Session>(options, hooks, std::make_unique<SimulatedClock>());
    EXPECT_TRUE(session->Start());
  }

  Engine& engine() { return session->engine(); }
  void Seconds(double s) { test_support::StepSeconds(engine(), s); }
  void Press(vec2 at) { Queue(InputEvent::Type::Down, at); }
  void Release(vec2 at) { Queue(InputEvent::Type::Up, at); }
  void Drag(vec2 to) { Queue(InputEvent::Type::Move, to); }
  void Tap(vec2 at) {
    Press(at);
    Release(at);
  }
  Report Result() { return Report::FromText(session->Report()); }

  GameObject* Object(std::string_view name) {
    for (const auto& o : engine().objects())
      if (o->alive() && o->name() == name) return o.get();
    return nullptr;
  }
  bool Shown(std::string_view name) {
    GameObject* go = Object(name);
    return go && go->activeInHierarchy();
  }
  std::string Text(std::string_view name) {
    GameObject* go = Object(name);
    const UIText* t = go ? go->GetComponent<UIText>() : nullptr;
    return t ? t->text : "(none)";
  }

 private:
  // One event a frame, as a finger gives them.
  void Queue(InputEvent::Type type, vec2 at) {
    engine().System<InputSystem>().Queue({0, type, at});
    Seconds(1.0 / 60);
  }

  test_support::TempDir dir;
  RunOptions options;
  GameHooks hooks;
  std::unique_ptr<Session> session;
};

TEST(GameUiTest, ALevelWonWithSevenSegmentsPaysThreeHundredFiftyCoinsAndGoesOnToTheNextLevel) {
  GameRun run;
  run.Seconds(0.3);
  run.Tap(kTrack);  // the start, and she stands again
  EXPECT_FALSE(run.Shown("StartPrompt"));
  EXPECT_TRUE(run.Shown("Progress"));
  EXPECT_EQ(run.Text("Number"), "1");  // the current level's badge, the first "Number"
  ClothController::instance->AddSegments(6);
  run.Seconds(0.5);
  ASSERT_EQ(ClothController::instance->segmentsCount(), 7);
  // The finish cut-scene ends in the win; here the test stands in for it.
  GameManager::instance->Win();
  run.Seconds(0.9);
  EXPECT_FALSE(run.Shown("Panel Win"));
  run.Seconds(0.2);
  EXPECT_TRUE(run.Shown("Panel Win"));
  EXPECT_FALSE(run.Shown("Progress"));
  EXPECT_TRUE(run.Shown("Coins"));
  EXPECT_FALSE(run.Shown("Next Level"));  // not before the coins are paid
  run.Seconds(4.5);
  EXPECT_EQ(run.Text("Reward"), "350");
  EXPECT_EQ(run.Text("Amount"), "350");
  EXPECT_TRUE(run.Shown("Next Level"));
  const Report won = run.Result();
  EXPECT_EQ(won.Int("/prefs/Coin"), 350);
  EXPECT_EQ(won.Int("/prefs/CurrentLevel"), 2);
  EXPECT_EQ(won.Int("/prefs/NextLevel"), 2);

  run.Tap(kNextLevel);
  run.Seconds(0.5);
  const Report next = run.Result();
  EXPECT_EQ(next.Int("/game/level"), 2);
  EXPECT_EQ(next.Text("/game/state"), "play");
  EXPECT_EQ(next.Int("/prefs/Coin"), 350);
  EXPECT_TRUE(run.Shown("StartPrompt"));
  EXPECT_FALSE(run.Shown("Panel Win"));
  EXPECT_EQ(run.Text("Amount"), "350");  // the new scene's counter reads the store
  EXPECT_EQ(Time::timeScale(), 0.0f);
  run.Tap(kTrack);
  EXPECT_EQ(run.Text("Number"), "2");
}

TEST(GameUiTest, ARestartAfterAFailPlaysTheSameLevelAgain) {
  GameRun run({{"CurrentLevel", 2}, {"NextLevel", 9}});
  EXPECT_EQ(run.Result().Int("/game/level"), 2);
  run.Seconds(0.1);
  run.Press(kTrack);  // straight on into the second level's hole in the middle
  run.Seconds(6.5);
  run.Release(kTrack);
  EXPECT_EQ(run.Result().Text("/game/state"), "end");
  EXPECT_TRUE(run.Shown("Panel Fail"));
  EXPECT_FALSE(run.Shown("Safe HUD"));

  run.Seconds(0.5);
  run.Tap(kRestart);
  run.Seconds(0.5);
  const Report again = run.Result();
  EXPECT_EQ(again.Int("/game/level"), 2);
  EXPECT_EQ(again.Text("/game/state"), "play");
  EXPECT_EQ(again.Int("/prefs/CurrentLevel"), 2);
  EXPECT_EQ(again.Int("/prefs/NextLevel"), 9);
  EXPECT_FALSE(again.Has("/prefs/Coin"));
  EXPECT_NEAR(again.Number("/game/character/position/2").value_or(-1), 0.0, 1e-3);
  EXPECT_FALSE(run.Shown("Panel Fail"));
  EXPECT_TRUE(run.Shown("StartPrompt"));
  run.Tap(kTrack);
  EXPECT_EQ(run.Text("Number"), "9");
}

TEST(GameUiTest, TheSettingsPanelBeforeTheTapReachesTheSettingsAndLeavesTheLevelWaiting) {
  GameRun run;
  run.Seconds(0.3);
  run.Tap(kSettingsButton);
  EXPECT_TRUE(run.Shown("Settings"));
  EXPECT_TRUE(run.Shown("StartPrompt"));  // the prompt waits under the panel
  EXPECT_EQ(Time::timeScale(), 0.0f);

  run.Tap(kVibrationSwitch);
  run.Tap(kMusicSwitch);  // the framework's switch turns music and sounds off together
  run.Tap(kMusicVolumeMiddle);
  const Report set = run.Result();
  EXPECT_EQ(set.Int("/prefs/vibro_on"), 0);
  EXPECT_EQ(set.Int("/prefs/music_on"), 0);
  EXPECT_EQ(set.Int("/prefs/sounds_on"), 0);
  EXPECT_NEAR(set.Number("/prefs/music_vol").value_or(-1), 0.5, 0.02);
  EXPECT_FALSE(set.Has("/prefs/sounds_vol"));
  // Both audio switches show what is now true of them, and so does the vibration switch.
  std::vector<std::string> pictures;
  for (const auto& o : run.engine().objects())
    if (o->alive() && o->name() == "Icon" && o->transform().parent()->gameObject().name() == "Switch")
      pictures.push_back(o->GetComponent<UIImage>()->sprite->name);
  EXPECT_EQ(pictures, (std::vector<std::string>{"icon/music_off", "icon/speaker_off", "icon/vibration_off"}));

  run.Tap(kContinue);
  EXPECT_FALSE(run.Shown("Settings"));
  EXPECT_EQ(Time::timeScale(), 0.0f);  // opened before the tap: still waiting for it
  run.Tap(kTrack);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(run.Shown("StartPrompt"));
}

}  // namespace
