// hemline: the game's executable. Registers the game's types (and the samples' showcase)
// and hands over to a driver.
#include "game/game.h"
#include "platform/app/app.h"
#include "samples/samples.h"

int main(int argc, char** argv) {
  engine::GameHooks hooks;
  hooks.registerTypes = [] {
    game::RegisterGameTypes();
    samples::RegisterSampleTypes();
  };
  hooks.registerScenes = [](engine::Engine& e) { samples::RegisterSampleScenes(e); };
  return engine::RunMain(argc, argv, hooks);
}
