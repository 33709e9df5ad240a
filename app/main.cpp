// hemline: the game's executable. Registers the framework's and the game's types (the
// driver registers the platform's first) and hands over to a driver.
#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"

int main(int argc, char** argv) {
  engine::GameHooks hooks;
  hooks.registerTypes = [] {
    Prototype::RegisterPrototypeTypes();
    game::RegisterGameTypes();
  };
  return engine::RunMain(argc, argv, hooks);
}
