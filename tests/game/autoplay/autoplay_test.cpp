// The bot plays the real levels headless, through the same finger a player uses, and
// each finish outcome is reached on them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/autoplay/autoplay.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace engine;
using test_support::Report;

// Plays level `level` of the Game scene for `seconds` of the driver's clock, by the bot or by a
// finger held from the start tap; the report's text at the end.
Report Play(int level, bool bot, double seconds) {
  const test_support::TempDir dir;
  RunOptions options;
  options.headless = true;
  options.scene = "Game";
  options.prefsPath = dir.prefsFile().string();
  GameHooks hooks;
  hooks.registerTypes = [] {
    Prototype::RegisterPrototypeTypes();
    game::RegisterGameTypes();
  };
  hooks.reportSections = [](Engine& e) {
    return std::vector<std::pair<std::string, std::string>>{{"game", game::GameReportSection(e)}};
  };
  Session session(options, hooks, std::make_unique<SimulatedClock>());
  session.engine().prefs().SetInt("CurrentLevel", level);
  EXPECT_TRUE(session.Start());
  Engine& e = session.engine();
  if (bot) e.System<game::Autoplay>();
  else e.System<InputSystem>().SetScript({{0.1, InputEvent::Type::Down, vec2(270, 300)}});
  while (e.time().unscaledTime + 1e-9 < seconds) e.Frame(1.0 / 60);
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
    // A win moves the stored level on; a fail leaves it.
    EXPECT_EQ(r.Int("/prefs/CurrentLevel"), std::string(c.outcome) == "win" ? c.level + 1 : c.level);
  }
}

}  // namespace
