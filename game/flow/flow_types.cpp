// The game-flow types for data files.
#include "game/flow/debug_hooks.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
#include "game/game.h"

namespace game {
using namespace engine;

// Makes the run's state and the flow components known to the type registry; the names and numbers
// listed for GameState must stay in step with the enum's own.
void RegisterFlowTypes() {
  Types::RegisterEnum<GameState>("GameState", {{"wait", 0}, {"play", 1}, {"end", 2}});
  Types::Register<GameManager>();
  Types::Register<TapToPlay>();
  Types::Register<LevelsContoller>();
  Types::Register<FrameRateLimiter>();
  Types::Register<screenshot>();
  Types::Register<testController>();
}

}  // namespace game
