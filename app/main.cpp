// hemline: the game's executable. Registers the framework's, the game's and the showcase's
// types (the driver registers the platform's first) and hands over to a driver.
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/prototype.h"
#include "samples/samples.h"

int main(int argc, char** argv) {
  engine::GameHooks hooks;
  hooks.registerTypes = [] {
    Prototype::RegisterPrototypeTypes();
    game::RegisterGameTypes();
    samples::RegisterSampleTypes();
  };
  hooks.registerScenes = [](engine::Engine& e) { samples::RegisterSampleScenes(e); };
  hooks.reportSections = [](engine::Engine& e) {
    return std::vector<std::pair<std::string, std::string>>{{"game", game::GameReportSection(e)}};
  };
  hooks.flags = game::GameFlags();
  hooks.beforeFirstScene = game::ApplyGameFlags;
  return engine::RunMain(argc, argv, hooks);
}
