// The bot plays the real levels headless, through the same finger a player uses.
#include <gtest/gtest.h>

#include <memory>

#include "game/autoplay/autoplay.h"
#include "game/character/character.h"
#include "game/flow/game_manager.h"
#include "game/game.h"
#include "game/train/cloth_train.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace engine;

struct LevelRun {
  int segmentsAtLine = -1;  // the train's length as she crosses the finish line
  int presses = 0;
  float furthest = 0;
};

// Plays the Game scene's level for `seconds` of game time, by the bot or by a finger held
// from the start tap.
LevelRun Play(bool bot, double seconds) {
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
  Session session(options, hooks, std::make_unique<SimulatedClock>());
  EXPECT_TRUE(session.Start());
  Engine& e = session.engine();
  if (bot) e.System<game::Autoplay>();
  else e.System<InputSystem>().SetScript({{0.1, InputEvent::Type::Down, vec2(270, 300)}});
  LevelRun run;
  const GameObject* finish = e.Find("Finish Line");
  EXPECT_TRUE(finish);
  const float line = finish ? finish->transform().position().z : 0.0f;
  while (e.time().unscaledTime < seconds) {
    e.Frame(1.0 / 60);
    const game::Character* c = game::Character::instance.get();
    if (!c) continue;
    const float z = c->transform().position().z;
    run.furthest = std::max(run.furthest, z);
    if (run.segmentsAtLine < 0 && z >= line && c->clothController()) run.segmentsAtLine = c->clothController()->segmentsCount();
  }
  if (auto* b = e.FindSystem<game::Autoplay>()) run.presses = b->presses();
  return run;
}

TEST(AutoplayTest, OnTheFirstLevelTheBotTakesThePickUpsAHeldFingerRunsPast) {
  const LevelRun held = Play(false, 25);
  const LevelRun bot = Play(true, 25);
  EXPECT_EQ(bot.presses, 1);  // the start tap is the press she runs on
  EXPECT_GE(bot.segmentsAtLine, 12);
  EXPECT_LT(held.segmentsAtLine, 3);  // the bolts lie off the middle
}

}  // namespace
