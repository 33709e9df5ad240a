// hemline: the game's executable. Registers the framework's, the game's and the showcase's
// types (the driver registers the platform's first) and hands over to a driver.
#include "game/game.h"
#include "platform/app/app.h"
#include "samples/samples.h"

int main(int argc, char** argv) {
  engine::GameHooks hooks = game::Hooks();
  hooks.registerTypes = [registerGame = hooks.registerTypes] {
    registerGame();
    samples::RegisterSampleTypes();
  };
  hooks.registerScenes = [](engine::Engine& e) { samples::RegisterSampleScenes(e); };
  return engine::RunMain(argc, argv, hooks);
}
