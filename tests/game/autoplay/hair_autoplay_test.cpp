// The bot plays the hair levels headless through the finger a player uses: it waits for the
// sliding bridges, wins and is paid the reached zone's value, and on the lose panel watches the
// advertisement that revives her before the gap, then tries the level again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/autoplay/autoplay.h"
#include "game/game.h"
#include "game/hair/hair_bones.h"
#include "game/hair/hair_movement.h"
#include "game/ui/level_ui_manager.h"
#include "platform/ads/ads.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace engine;
using test_support::Report;

// One hair level, as a player on it would open it, with the bot at the finger.
class HairBot {
 public:
  explicit HairBot(int level) {
    options.headless = true;
    char scene[16];
    std::snprintf(scene, sizeof(scene), "Hair%02d", level);
    options.scene = scene;
    options.prefsPath = dir.prefsFile().string();
    hooks = game::Hooks();
    session = std::make_unique<Session>(options, hooks, std::make_unique<SimulatedClock>());
    session->engine().prefs().SetInt("CurrentLevelIndex", level - 1);
    EXPECT_TRUE(session->Start());
    bot = &engine().System<game::Autoplay>();
  }

  Engine& engine() { return session->engine(); }
  double now() { return engine().time().unscaledTime; }
  static const char* Panel() {
    const game::UiManager* ui = game::UiManager::instance.get();
    if (!ui) return "none";
    if (ui->winPanel && ui->winPanel->activeSelf()) return "win";
    if (ui->loosePanel && ui->loosePanel->activeSelf()) return "lose";
    return "none";
  }

  // Frames until `done` holds or `seconds` more have passed; whether it held. Counts her falls.
  bool Until(const std::function<bool()>& done, double seconds) {
    const double end = now() + seconds;
    while (now() + 1e-9 < end) {
      if (done()) return true;
      engine().Frame(1.0 / 60);
      const bool losing = std::string(Panel()) == "lose";
      falls += losing && !lost;
      lost = losing;
    }
    return done();
  }
  bool UntilPanel(const char* panel, double seconds) {
    return Until([panel] { return std::string(Panel()) == panel; }, seconds);
  }
  Report Now() { return Report::FromText(session->Report()); }

  test_support::TempDir dir;
  RunOptions options;  // the session holds on to both
  GameHooks hooks;
  std::unique_ptr<Session> session;
  game::Autoplay* bot = nullptr;
  int falls = 0;
  bool lost = false;  // the lose panel showed at the last frame
};

TEST(HairAutoplayTest, TheBotWinsALevelOfBridgesSawsAndASwingAndIsPaidTheReachedZone) {
  HairBot run(5);  // two sliding bridges, saws and a swing
  bool waitedForABridge = false;
  float leastLean = 180, mostLean = -180;  // her first strand, from straight down towards her back, on the swing
  double flyingSince = -1;
  ASSERT_TRUE(run.Until([&] {
    waitedForABridge = waitedForABridge || run.bot->hair.waiting() == game::HairPlan::Wait::Bridge;
    const auto* runner = game::CharacterMovementController::instance.get();
    const auto* hair = game::HairController::instance.get();
    const bool flying = runner && runner->state() == game::States::Flying;
    flyingSince = flying ? (flyingSince < 0 ? run.now() : flyingSince) : -1;
    // Once seated and carried along: getting on is a swing of its own.
    if (flying && run.now() - flyingSince > 0.7 && hair && hair->transform().childCount() > 0) {
      const auto* chain = hair->transform().GetChild(0)->gameObject().GetComponent<game::BonesRootController>();
      if (chain && chain->bonHairHolders.size() > 1 && chain->bonHairHolders.front() && chain->bonHairHolders.back()) {
        const vec3 d = chain->bonHairHolders.back()->transform().position() - chain->bonHairHolders.front()->transform().position();
        const float lean = glm::degrees(std::atan2(-d.z, -d.y));
        leastLean = std::min(leastLean, lean);
        mostLean = std::max(mostLean, lean);
      }
    }
    return std::string(HairBot::Panel()) == "win";
  }, 60));
  EXPECT_TRUE(waitedForABridge) << "she let go before a bridge that was not under her";
  EXPECT_GT(mostLean - leastLean, 14.0f) << "her hair swings to and fro as she rides the swing: " << leastLean << " to " << mostLean;
  EXPECT_EQ(run.falls, 0);
  const Report won = run.Now();
  const long long zone = won.Int("/game/hair/zone").value_or(-1);
  EXPECT_GE(zone, 10) << won;
  EXPECT_EQ(won.Int("/game/hair/collectedCoins"), zone) << "the level's coins are the reached zone's value";
  EXPECT_EQ(won.Text("/game/hair/panel"), "win");
  // Stretched, every strand lies out behind her over the zones and lower than her head, none
  // raised into the sky.
  const game::HairController* hair = game::HairController::instance.get();
  ASSERT_TRUE(hair);
  const vec3 at = game::CharacterMovementController::instance->transform().position();
  float reach = 0;
  for (const Transform* strand : hair->transform().children()) {
    const auto* chain = strand->gameObject().GetComponent<game::BonesRootController>();
    ASSERT_TRUE(chain && !chain->bonHairHolders.empty() && chain->bonHairHolders.back());
    const Transform* end = &chain->bonHairHolders.back()->transform();
    if (end->childCount() > 0) end = end->GetChild(0);
    const vec3 from = chain->bonHairHolders.front()->transform().position();
    EXPECT_GT(end->position().z, at.z + 0.6f) << strand->gameObject().name();
    EXPECT_LT(end->position().y, from.y - 0.2f) << strand->gameObject().name() << " comes down from her head";
    reach = std::max(reach, end->position().z - at.z);
  }
  EXPECT_GT(reach, 1.6f) << "the grown strands reach out over the zones";

  // Next, tapped on the win panel, stores the level on and opens the next one.
  ASSERT_TRUE(run.Until([] { return SceneManager::GetActiveSceneName() == "Hair06"; }, 5));
  EXPECT_EQ(run.engine().prefs().GetInt("CurrentLevelIndex", -1), 5);
}

TEST(HairAutoplayTest, AfterAFallTheBotWatchesTheAdvertisementOnceAndIsPutBackBeforeTheGapThenTriesAgain) {
  HairBot run(5);
  run.bot->hair.settings.waitForBridges = false;  // runs on into the first gap at z = 59
  ASSERT_TRUE(run.UntilPanel("lose", 20));
  const Report fell = run.Now();
  EXPECT_EQ(fell.Text("/game/state"), "end");
  EXPECT_LT(fell.Number("/game/hair/position/1").value_or(0), -2.0);

  // It taps Revive: the stand-in's card plays its three seconds and reports the ad watched.
  engine::LogCapture log;
  ASSERT_TRUE(run.Until([] { return Ads::IsShowing(); }, 3));
  EXPECT_TRUE(std::string(HairBot::Panel()) == "lose") << "the panel waits behind the card";
  ASSERT_TRUE(run.Until([] { return !Ads::IsShowing(); }, 5));
  EXPECT_TRUE(log.Contains("Closed rewarded from: Desktop -> Completed True"));
  const Report revived = run.Now();
  EXPECT_EQ(revived.Text("/game/state"), "play");
  EXPECT_EQ(revived.Text("/game/hair/panel"), "none");
  EXPECT_NEAR(revived.Number("/game/hair/position/2").value_or(0), 56.5, 0.05) << "back before the gap";
  EXPECT_GT(revived.Number("/game/hair/position/1").value_or(-9), -0.1);

  // Careless still, she falls again; with the revive spent it tries the level again from its start.
  ASSERT_TRUE(run.Until([&] { return run.falls == 2; }, 20));
  const auto* first = game::CharacterMovementController::instance.get();
  ASSERT_TRUE(run.Until([first] { return game::CharacterMovementController::instance.get() != first; }, 5));
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Hair05");
  EXPECT_EQ(std::string(HairBot::Panel()), "none");
  EXPECT_EQ(run.engine().prefs().GetInt("CurrentLevelIndex", -1), 4) << "a retry keeps the level";
}

TEST(HairAutoplayTest, TheBotWinsMostHairLevelsWithoutAFall) {
  int wins = 0;
  for (int level = 1; level <= 30; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    HairBot run(level);
    const bool won = run.UntilPanel("win", 120);
    const Report r = run.Now();
    wins += won && run.falls == 0;
    // What a level designer reads when tuning the levels.
    std::printf("hair level %2d: bot %s, %d falls, zone %lld, hair %.1f, %.1f s\n", level, won ? "win" : "fail",
                run.falls, r.Int("/game/hair/zone").value_or(-1), r.Number("/game/hair/hairLength").value_or(0),
                run.now());
    EXPECT_TRUE(!won || r.Int("/game/hair/collectedCoins") == r.Int("/game/hair/zone"));
  }
  EXPECT_GE(wins, 27);
}

}  // namespace
