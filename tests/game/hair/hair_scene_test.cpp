// Hair levels played headless from the build list with a scripted finger, as a player would:
// a level won, its reached zone paying the level's coins and Next going on by build index; a fall
// into a gap, the lose panel and a revive through the advertisement, a skipped one; and the way
// in from the dress runner's start screen and back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/ads/ads.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using test_support::Report;

// Screen pixels (540 x 960, origin bottom-left) of the interface's buttons.
constexpr const char* kNextButton = "270 415";
constexpr const char* kReviveButton = "270 455";
constexpr const char* kHairRunButton = "450 835";
constexpr const char* kDressRunButton = "95 810";

class HairSceneTest : public ::testing::Test {
 protected:
  // Plays `scene` on the simulated clock for `seconds`, fed by `script` (input file lines).
  Report Play(const std::string& scene, const std::string& script, double seconds) {
    engine::RunOptions options;
    options.headless = true;
    options.scene = scene;
    options.prefsPath = dir.prefsFile().string();
    engine::GameHooks hooks = game::Hooks();
    engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
    EXPECT_TRUE(session.Start());
    engine::Engine& e = session.engine();
    for (const auto& [key, value] : prefs) e.prefs().SetInt(key, value);
    engine::InputScript input;
    std::string error;
    EXPECT_TRUE(input.Parse(script, "script.txt", error)) << error;
    e.System<engine::InputSystem>().SetScript(input.events);
    while (e.time().unscaledTime + 1e-9 < seconds) e.Frame(1.0 / 60);
    e.prefs().Save();
    Report report = Report::FromText(session.Report());
    EXPECT_EQ(report.error(), "");
    return report;
  }

  test_support::TempDir dir;
  std::vector<std::pair<std::string, int>> prefs;
  engine::LogCapture log;
};

double Number(const Report& r, const char* pointer) { return r.Number(pointer).value_or(-9999); }

// Level 5 has saws, two sliding bridges and a swing: the finger waits for the first bridge to line up.
const std::string kWinLevel5 = "0.10 down 270 300\n3.89 up\n6.09 down 270 300\n";

TEST_F(HairSceneTest, AWonLevelPaysTheReachedZonesValueAndNextGoesOnByBuildIndex) {
  prefs = {{"CurrentLevelIndex", 4}};  // playing the fifth level
  const Report before = Play("Hair05", kWinLevel5, 15.0);
  EXPECT_EQ(before.Text("/game/state"), "end") << "the finish ends the run";
  EXPECT_NEAR(Number(before, "/game/hair/yaw"), 180.0, 1.0) << "she turns to face back over the zones";
  EXPECT_EQ(before.Int("/game/hair/collectedCoins"), 0) << "not yet: two seconds into the stretch";

  const Report won = Play("Hair05", kWinLevel5, 19.0);
  EXPECT_EQ(won.Text("/game/hair/panel"), "win");
  const long long zone = won.Int("/game/hair/zone").value_or(-1);
  EXPECT_GE(zone, 10) << won;
  EXPECT_EQ(won.Int("/game/hair/collectedCoins"), zone) << "the level's coins are the reached zone's value";
  EXPECT_GT(Number(won, "/game/hair/hairLength"), 6.0) << "the stretch doubled the hair";
  EXPECT_EQ(won.Int("/prefs/CurrentLevelIndex"), 4) << "a win alone stores nothing";
  EXPECT_FALSE(won.Has("/prefs/Total_Coin")) << "the level's coins never join the total";

  const Report next = Play("Hair05", kWinLevel5 + "19.40 up\n19.50 down " + kNextButton + "\n19.55 up\n", 20.5);
  EXPECT_EQ(next.Int("/prefs/CurrentLevelIndex"), 5);
  EXPECT_EQ(next.Text("/active_scene"), "Hair06") << "the level after the saved one, by build index";
}

TEST_F(HairSceneTest, AFallShowsTheLosePanelAndAWatchedAdvertisementRevivesHerAtTheGap) {
  // Held all the way, she runs off the first bridge's gap at z = 59.
  const std::string fall = "0.10 down 270 300\n";
  prefs.clear();
  const Report fell = Play("Hair05", fall, 6.5);
  EXPECT_EQ(fell.Text("/game/state"), "end");
  EXPECT_EQ(fell.Text("/game/hair/panel"), "lose");
  EXPECT_LT(Number(fell, "/game/hair/position/1"), -2.0);

  // The revive button shows the advertisement (3 s of the stand-in's card); watched, she stands at
  // the gap's revive point with play going again.
  const std::string revive = fall + "6.00 up\n6.60 down " + kReviveButton + "\n6.65 up\n";
  const Report revived = Play("Hair05", revive, 10.0);
  EXPECT_TRUE(log.Contains("Closed rewarded from: Desktop -> Completed True"));
  EXPECT_EQ(revived.Text("/game/state"), "play");
  EXPECT_EQ(revived.Text("/game/hair/panel"), "none");
  EXPECT_EQ(revived.Text("/game/hair/state"), "Stoping") << "the finger is up: she waits";
  EXPECT_NEAR(Number(revived, "/game/hair/position/2"), 56.5, 0.05);
  EXPECT_NEAR(Number(revived, "/game/hair/position/0"), 0.0, 0.05);
  EXPECT_GT(Number(revived, "/game/hair/position/1"), -0.1);

  // Skipped, the card reports it unwatched: only the log line, and the lose panel stays.
  log.Clear();
  const Report skipped = Play("Hair05", revive + "7.50 key Escape\n", 10.0);
  EXPECT_TRUE(log.Contains("Closed rewarded from: Desktop -> Completed False"));
  EXPECT_FALSE(log.Contains("Completed True"));
  EXPECT_EQ(skipped.Text("/game/state"), "end");
  EXPECT_EQ(skipped.Text("/game/hair/panel"), "lose");
}

TEST_F(HairSceneTest, TheDressRunnersStartScreenOpensTheHairLevelOfTheSavedIndexAndItLeadsBack) {
  struct Case {
    int saved;  // -1: a fresh install
    const char* scene;
  } cases[] = {{-1, "Hair01"}, {5, "Hair06"}, {32, "Hair03"}};
  for (const Case& k : cases) {
    prefs.clear();
    if (k.saved >= 0) prefs.push_back({"CurrentLevelIndex", k.saved});
    const Report r = Play("Game", std::string("0.30 down ") + kHairRunButton + "\n0.35 up\n", 1.0);
    EXPECT_EQ(r.Text("/active_scene"), k.scene) << k.saved;
  }
  prefs.clear();
  const Report back = Play("Hair01", std::string("0.30 down ") + kDressRunButton + "\n0.35 up\n", 1.0);
  EXPECT_EQ(back.Text("/active_scene"), "Game");
}

}  // namespace
