// The bot plays the real levels headless, through the same finger a player uses, and
// each finish outcome is reached on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/autoplay/autoplay.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace engine;
using test_support::Report;

// Plays level `level` of the Game scene until it is won or lost (at most `seconds` of the driver's
// clock) and `afterOutcome` seconds on, by the bot or by a finger held from the start tap; the
// report's text at the end.
Report Play(int level, bool bot, double seconds, double afterOutcome = 0) {
  const test_support::TempDir dir;
  RunOptions options;
  options.headless = true;
  options.scene = "Game";
  options.prefsPath = dir.prefsFile().string();
  GameHooks hooks = game::Hooks();
  Session session(options, hooks, std::make_unique<SimulatedClock>());
  session.engine().prefs().SetInt("CurrentLevel", level);
  EXPECT_TRUE(session.Start());
  Engine& e = session.engine();
  if (bot) e.System<game::Autoplay>();
  else e.System<InputSystem>().SetScript({{0.1, InputEvent::Type::Down, vec2(270, 300)}});
  // Until the run is decided (the bot would then go on to the next level).
  auto decided = [] {
    const auto* gm = game::GameManager::instance.get();
    return gm && gm->outcome() != game::GameManager::Outcome::none;
  };
  while (e.time().unscaledTime + 1e-9 < seconds && !decided()) e.Frame(1.0 / 60);
  for (const double end = e.time().unscaledTime + afterOutcome; e.time().unscaledTime + 1e-9 < end;) e.Frame(1.0 / 60);
  e.prefs().Save();
  return Report::FromText(session.Report());
}

TEST(AutoplayTest, TheFinishEndsInAFailAShortWinOrTheFullScene) {
  struct Case {
    const char* what;
    int level;
    bool bot;
    const char* outcome;
    int tier;
    bool fullScene;
  } cases[] = {
      {"a held finger on the first level runs past its pick-ups", 1, false, "fail", -1, false},
      {"the bot on the sixth level, which has few pick-ups", 6, true, "win", 0, false},
      {"the bot on the first level", 1, true, "win", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Report r = Play(c.level, c.bot, 60);
    EXPECT_EQ(r.Text("/game/outcome"), c.outcome);
    EXPECT_EQ(r.Int("/game/finish/tier"), c.tier);
    EXPECT_EQ(r.Bool("/game/finish/fullScene"), c.fullScene);
    EXPECT_GE(r.Int("/game/finish/segments").value_or(-1), 1);  // she reached the line
    if (c.fullScene) {  // the crown is handed over onto her head
      EXPECT_EQ(r.Text("/game/finish/crown/on"), "Crown");
      EXPECT_LT(r.Number("/game/finish/crown/offset").value_or(99), 0.15);
    } else {
      EXPECT_FALSE(r.Has("/game/finish/crown/on"));
    }
    // A win moves the stored level on; a fail leaves it.
    EXPECT_EQ(r.Int("/prefs/CurrentLevel"), std::string(c.outcome) == "win" ? c.level + 1 : c.level);
  }
}

TEST(AutoplayTest, AWonLevelWithSevenSegmentsPaysFiftyCoinsASegmentAndMovesTheLevelOn) {
  EXPECT_EQ(Play(6, true, 60).Int("/game/finish/segments"), 7);  // the sixth level leaves the bot seven
  const Report r = Play(6, true, 60, 7.0);  // through the win panel's count-up, and on to the next level
  EXPECT_EQ(r.Int("/prefs/Coin"), 350);
  EXPECT_EQ(r.Int("/prefs/CurrentLevel"), 7);
  EXPECT_EQ(r.Int("/prefs/NextLevel"), 2);
}

TEST(AutoplayTest, OnEveryLevelTheBotWinsAndDoesBetterThanAFingerHeldStill) {
  std::set<long long> tiers;
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Report bot = Play(level, true, 70);
    const Report held = Play(level, false, 70);
    const long long botTier = bot.Int("/game/finish/tier").value_or(-1);
    const long long heldTier = held.Int("/game/finish/tier").value_or(-1);
    EXPECT_EQ(bot.Text("/game/outcome"), "win");
    EXPECT_GE(botTier, 0);
    EXPECT_TRUE(held.Text("/game/outcome") != "win" || heldTier < botTier)
        << "held: " << held.Text("/game/outcome").value_or("?") << " tier " << heldTier;
    tiers.insert(botTier);
    // What a level designer reads when tuning the levels.
    std::printf("level %2d: bot %s, %lld segments, tier %lld, %.1f s; held finger %s, tier %lld\n", level,
                bot.Text("/game/outcome").value_or("?").c_str(), bot.Int("/game/finish/segments").value_or(-1), botTier,
                bot.Number("/game/seconds").value_or(0), held.Text("/game/outcome").value_or("?").c_str(), heldTier);
  }
  EXPECT_EQ(tiers, (std::set<long long>{0, 1, 2}));  // each place of the finish is reached somewhere
}

TEST(AutoplayTest, TheWholeGameFromTheStartUpSceneWrapsFromTheTenthLevelToTheFirst) {
  const test_support::TempDir dir;
  RunOptions options;
  options.headless = true;  // the build list's start scene: start-up, logo, then the game
  options.prefsPath = dir.prefsFile().string();
  GameHooks hooks = game::Hooks();
  Session session(options, hooks, std::make_unique<SimulatedClock>());
  ASSERT_TRUE(session.Start());
  Engine& e = session.engine();
  e.System<game::Autoplay>();
  std::vector<int> levels;  // each level as it is made
  int made = 0;
  while (e.time().unscaledTime < 900 && levels.size() < 11) {
    e.Frame(1.0 / 60);
    const auto* list = e.FindObjectOfType<game::LevelsContoller>();
    const int now = list ? list->levelMade() : 0;
    if (now != made && now != 0) levels.push_back(now);
    made = now;
  }
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
  EXPECT_EQ(e.prefs().GetInt("NextLevel"), 11);
  EXPECT_EQ(e.prefs().GetInt("CurrentLevel"), 1);
}

}  // namespace
