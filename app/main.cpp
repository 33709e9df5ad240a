// hemline: the game's executable. Registers the game's types and hands over to a driver.
#include "game/game.h"
#include "platform/app/app.h"

int main(int argc, char** argv) {
  engine::GameHooks hooks;
  hooks.registerTypes = [] { game::RegisterGameTypes(); };
  return engine::RunMain(argc, argv, hooks);
}
