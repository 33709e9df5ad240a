// The Game scene played headless with a scripted finger, as a player would: the start
// tap, running, steering within the track, falling into the gap, and the developer key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/flow/game_manager.h"
#include "game/train/cloth_train.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using test_support::Report;

struct GameRun {
  Report report;
  std::vector<float> wins;  // OnWin's delays
};

// Plays the Game scene on the simulated clock for `seconds`, fed by `script` (input file lines).
GameRun PlayGame(const std::string& script, double seconds, bool developerKeys = false, int level = 0) {
  const test_support::TempDir dir;
  engine::RunOptions options;
  options.headless = true;
  options.scene = "Game";
  options.prefsPath = dir.prefsFile().string();
  options.developerKeys = developerKeys;
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  if (level > 0) session.engine().prefs().SetInt("CurrentLevel", level);
  GameRun run;
  EXPECT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  engine::InputScript input;
  std::string error;
  EXPECT_TRUE(input.Parse(script, "script.txt", error)) << error;
  e.System<engine::InputSystem>().SetScript(input.events);
  game::GameManager::OnWin.Subscribe(&run, [&run](float delay) { run.wins.push_back(delay); });
  while (e.time().unscaledTime + 1e-9 < seconds) e.Frame(1.0 / 60);
  e.prefs().Save();
  run.report = Report::FromText(session.Report());
  EXPECT_EQ(run.report.error(), "");
  return run;
}

double Number(const Report& r, const char* pointer) { return r.Number(pointer).value_or(-9999); }

TEST(GameSceneTest, BeforeTheTapShesStillAndTheStartPromptWaits) {
  const GameRun run = PlayGame("", 1.0);
  EXPECT_EQ(run.report.Text("/game/state"), "play");
  EXPECT_EQ(run.report.Int("/game/level"), 1);
  EXPECT_EQ(run.report.Text("/game/character/state"), "Standing");
  EXPECT_NEAR(Number(run.report, "/game/character/position/2"), 0.0, 1e-3);
  EXPECT_EQ(run.report.Number("/game_seconds"), 0.0);  // time is frozen behind the prompt
}

TEST(GameSceneTest, HoldingTheFingerFromTheStartTapRunsFifteenUnitsASecond) {
  // The tap on the prompt is the press that goes on running: 4 s of game time after it.
  const GameRun run = PlayGame("0.10 down 270 300\n", 4.1 + 1.0 / 60);
  EXPECT_EQ(run.report.Text("/game/character/state"), "Running");
  EXPECT_NEAR(Number(run.report, "/game/character/position/2"), 60.0, 60.0 * 0.02);
  EXPECT_NEAR(Number(run.report, "/game/character/position/0"), 0.0, 1e-3);  // no drag, no drift
  // The camera trails behind and above her.
  EXPECT_LT(Number(run.report, "/game/camera/position/2"), Number(run.report, "/game/character/position/2") - 5);
  EXPECT_GT(Number(run.report, "/game/camera/position/1"), 3.0);
}

TEST(GameSceneTest, ADragSteersSidewaysAndTheTrackLimitsHold) {
  struct Case {
    const char* name;
    const char* drag;
    double minX, maxX;
  } cases[] = {
      {"a small drag right", "0.60 move 330 300\n", 0.3, 1.5},
      {"a drag right off the screen", "0.60 move 540 300\n0.80 move 900 300\n1.00 move 1400 300\n", 2.3, 2.4},
      {"a drag left off the screen", "0.60 move 0 300\n0.80 move -600 300\n1.00 move -1200 300\n", -2.4, -2.3},
  };
  for (const Case& k : cases) {
    const GameRun run = PlayGame(std::string("0.10 down 270 300\n") + k.drag, 3.0);
    const double x = Number(run.report, "/game/character/position/0");
    EXPECT_GE(x, k.minX) << k.name;
    EXPECT_LE(x, k.maxX + 1e-4) << k.name;
  }
}

TEST(GameSceneTest, TheKeyboardsAndTheGamepadsFingerPlayTheSame) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"Space held, Right pressed a while", "0.10 keydown Space\n0.50 keydown Right\n1.30 keyup Right\n"},
      {"the pad's south button and stick", "0.10 keydown JoyA\n0.50 keydown Right\n1.30 keyup Right\n"},
  };
  for (const Case& k : cases) {
    const GameRun run = PlayGame(k.script, 3.0);
    EXPECT_EQ(run.report.Text("/game/character/state"), "Running") << k.name;
    EXPECT_GT(Number(run.report, "/game/character/position/2"), 20.0) << k.name;
    EXPECT_GT(Number(run.report, "/game/character/position/0"), 0.5) << k.name;
  }
}

TEST(GameSceneTest, PickUpsGrowTheTrainOneEach) {
  // The first level: three fabric bolts in a line at x = -1.2, z = 10 to 15, beside a finger held still.
  struct Moment {
    const char* script;
    double seconds;
    int segments;
  } moments[] = {{"0.10 down 270 300\n0.20 move 165 300\n", 0.5, 1},
                 {"0.10 down 270 300\n0.20 move 165 300\n", 1.4, 4},
                 {"0.10 down 270 300\n", 1.4, 1}};
  for (const Moment& m : moments) {
    const GameRun run = PlayGame(m.script, m.seconds);
    EXPECT_EQ(run.report.Int("/game/segments").value_or(-1), m.segments) << m.script << " at " << m.seconds;
  }
}

TEST(GameSceneTest, FromTheStartUpSceneATrapCutsTheTrainAndAGemRecoloursDressAndTrainWithItsSound) {
  // The second level, from the start-up scene (its sounds are loaded there): the tap on the
  // prompt at 3 s, the bolt in the middle at z = 10, a drag right into the sliding trap's way at
  // z = 40, a drag left to the mint gem at x = -1.2, z = 74.
  const test_support::TempDir dir;
  engine::RunOptions options;
  options.headless = true;
  options.prefsPath = dir.prefsFile().string();
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  session.engine().prefs().SetInt("CurrentLevel", 2);
  ASSERT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  engine::InputScript input;
  std::string error;
  ASSERT_TRUE(input.Parse("3.00 down 270 300\n3.80 move 408 300\n7.00 move 166 300\n", "script.txt", error)) << error;
  e.System<engine::InputSystem>().SetScript(input.events);
  int most = 0, after = 99;
  bool sounded = false;
  engine::Color dress, train;
  while (e.time().unscaledTime < 8.5) {
    e.Frame(1.0 / 60);
    const auto* cloth = game::ClothController::instance.get();
    if (!cloth) continue;
    const int n = cloth->segmentsCount();
    if (e.time().unscaledTime < 5.6) most = std::max(most, n);
    else if (e.time().unscaledTime < 7.0) after = std::min(after, n);
    sounded = sounded || Prototype::AudioCore::AudioController::IsSoundPlaying("getSatrs");
  }
  ASSERT_EQ(e.activeScene().name, "Game");
  EXPECT_GE(most, 2);
  EXPECT_LT(after, most);  // cut by the trap
  const auto* look = game::DressController::instance.get();
  ASSERT_TRUE(look && look->skinnedMeshRenderer);
  engine::MaterialRef slot;
  for (const auto& m : look->skinnedMeshRenderer->materials)
    if (m && m->name == "Materials/GemMint") slot = m;
  ASSERT_TRUE(slot);  // the dress wears the gem's colour ...
  EXPECT_EQ(game::ClothController::instance->material()->color, slot->color);  // ... and so does the train
  EXPECT_TRUE(sounded);
}

TEST(GameSceneTest, TheHolesFailVolumeFailsTheLevel) {
  // The second level's track keeps only its sides from z = 80: straight on, she drops through.
  const GameRun run = PlayGame("0.10 down 270 300\n", 6.5, false, 2);
  EXPECT_EQ(run.report.Int("/game/level"), 2);
  EXPECT_EQ(run.report.Text("/game/state"), "end");
  EXPECT_LT(Number(run.report, "/game/character/position/1"), -1.0);  // fallen below the track
  EXPECT_EQ(run.report.Int("/prefs/CurrentLevel"), 2);                 // a fail stores nothing new
}

TEST(GameSceneTest, TheSwingCarriesHerOverTheGapAndSetsHerDownRunningOrStanding) {
  // The fourth level's swing stands at z = 93 before a gap of 24; its trigger is 2.2 before it.
  struct Moment {
    double seconds;
    const char* state;
    double minZ, maxZ;
  };
  const Moment held[] = {{5.5, "Running", 75, 90}, {7.5, "Flying", 95, 115}, {10.5, "Running", 121, 140}};
  for (const Moment& m : held) {
    const GameRun run = PlayGame("0.10 down 270 300\n", m.seconds, false, 4);
    EXPECT_EQ(run.report.Text("/game/character/state"), m.state) << m.seconds;
    const double z = Number(run.report, "/game/character/position/2");
    EXPECT_GT(z, m.minZ) << m.seconds;
    EXPECT_LT(z, m.maxZ) << m.seconds;
    if (std::string(m.state) == "Flying") {
      EXPECT_GT(Number(run.report, "/game/character/position/1"), 0.05);  // above the gap
    }
  }
  // The finger lifted during the flight: set down past the gap, she stands there.
  const GameRun lifted = PlayGame("0.10 down 270 300\n7.50 up\n", 11.0, false, 4);
  EXPECT_EQ(lifted.report.Text("/game/character/state"), "Standing");
  EXPECT_NEAR(Number(lifted.report, "/game/character/position/2"), 120.0, 0.5);
  EXPECT_EQ(lifted.report.Text("/game/state"), "play");
}

TEST(GameSceneTest, ADragDuringTheFlightTiltsTheSeatTwoDegreesAWorldUnitAndLettingGoTurnsItBack) {
  // The level's pointer camera maps the screen's height to 20 world units: 48 pixels a unit.
  const test_support::TempDir dir;
  engine::RunOptions options;
  options.headless = true;
  options.scene = "Game";
  options.prefsPath = dir.prefsFile().string();
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  session.engine().prefs().SetInt("CurrentLevel", 4);
  ASSERT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  engine::InputScript input;
  std::string error;
  ASSERT_TRUE(input.Parse("0.10 down 270 300\n7.00 move 366 300\n8.00 up\n", "script.txt", error)) << error;
  e.System<engine::InputSystem>().SetScript(input.events);
  auto runTo = [&](double t) {
    while (e.time().unscaledTime + 1e-9 < t) e.Frame(1.0 / 60);
  };
  engine::GameObject* seat = e.Find("Seat");
  ASSERT_TRUE(seat);
  runTo(6.9);
  const float before = seat->transform().eulerAngles().x;
  runTo(7.5);
  float tilt = seat->transform().eulerAngles().x - before;
  if (tilt > 180) tilt -= 360;
  EXPECT_NEAR(tilt, -4.0f, 0.3f);  // 96 pixels: two units, two degrees each
  runTo(8.5);
  float back = seat->transform().eulerAngles().x - before;
  if (back > 180) back -= 360;
  EXPECT_NEAR(back, 0.0f, 0.1f);
}

TEST(GameSceneTest, ASawCutsTheTrainOfAFingerHeldStraight) {
  // The tenth level: four bolts in the middle from z = 10, then a saw crossing at z = 50.
  const GameRun before = PlayGame("0.10 down 270 300\n", 3.2, false, 10);
  const GameRun after = PlayGame("0.10 down 270 300\n", 4.5, false, 10);
  EXPECT_EQ(before.report.Int("/game/segments"), 5);
  EXPECT_LE(after.report.Int("/game/segments").value_or(99), 2);
  EXPECT_EQ(after.report.Text("/game/character/state"), "Running");
}

TEST(GameSceneTest, TheDevelopersWinKeyRaisesTheWinWithoutStoringOnlyWithDeveloperKeys) {
  const std::string script = "0.50 key W\n";
  const GameRun player = PlayGame(script, 1.0);
  EXPECT_TRUE(player.wins.empty());
  const GameRun developer = PlayGame(script, 1.0, true);
  EXPECT_EQ(developer.wins, std::vector<float>{0.0f});
  EXPECT_FALSE(developer.report.Has("/prefs/CurrentLevel"));
  EXPECT_FALSE(developer.report.Has("/prefs/NextLevel"));
  EXPECT_EQ(developer.report.Text("/game/state"), "play");
}

TEST(GameSceneTest, WithTheWatchOnALevelSavedWithAPickUpMovedReloadsOnTheSameLevelWithinASecond) {
  // A copy of the game's assets, as a designer edits them, with the build's sounds beside them.
  namespace fs = std::filesystem;
  const test_support::TempDir dir;
  const fs::path assets = dir / "assets";
  fs::copy(HEMLINE_ASSETS_DIR, assets, fs::copy_options::recursive);
  fs::copy(fs::path(HEMLINE_BINARY_DIR) / "assets/Resources", assets / "Resources",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  engine::RunOptions options;
  options.headless = true;
  options.watch = true;
  options.scene = "Game";
  options.assetsDir = assets.string();
  options.prefsPath = dir.prefsFile().string();
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  session.engine().prefs().SetInt("CurrentLevel", 2);
  ASSERT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  test_support::StepSeconds(e, 0.5);
  const engine::Ref<engine::GameObject> before(e.Find("Bolt 1"));
  ASSERT_TRUE(before.get());
  EXPECT_EQ(before->transform().localPosition(), glm::vec3(0, 0, 10));
  const glm::vec3 camera = e.FindWithTag("MainCamera")->transform().position();

  const fs::path level = assets / "Prefabs/Levels/Level02.json";
  std::string text = test_support::ReadText(level);
  const std::string from = R"("name": "Bolt 1", "transform": {"position": [0.0, 0, 10.0]})";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), R"("name": "Bolt 1", "transform": {"position": [1.8, 0, 10.0]})");
  const auto saved = fs::last_write_time(level);
  dir.Write("assets/Prefabs/Levels/Level02.json", text);
  fs::last_write_time(level, saved + std::chrono::seconds(1));  // the clock may not tick between the writes

  const double start = e.time().unscaledTime;
  auto moved = [&] {
    const engine::GameObject* bolt = e.Find("Bolt 1");
    return bolt && bolt->transform().localPosition() == glm::vec3(1.8f, 0, 10);
  };
  while (e.time().unscaledTime - start < 1.0 && !moved()) e.Frame(1.0 / 60);
  EXPECT_TRUE(moved()) << "the pick-up did not move within a second";
  EXPECT_EQ(before.get(), nullptr) << "the level was built again";
  EXPECT_EQ(session.watch()->reloads(), 1);
  EXPECT_LT(e.time().unscaledTime - start, 1.0);
  test_support::StepSeconds(e, 0.2);
  const Report report = Report::FromText(session.Report());
  EXPECT_EQ(report.Int("/game/level"), 2);
  const glm::vec3 now = e.FindWithTag("MainCamera")->transform().position();
  EXPECT_LT(glm::length(now - camera), 1e-3f) << "the camera stays where it was";
  EXPECT_FALSE(session.watch()->broken()) << ::testing::PrintToString(session.watch()->errors());
}

}  // namespace
