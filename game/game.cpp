/*
 * Connects the game to its driver through one set of hooks. The driver gets a function that
 * registers the types, the flags with their checks, a step that applies the flags before the first
 * scene, and the report's section. A flag's value is checked where the flag is declared, and
 * ApplyGameFlags relies on that check when it stores the level.
 */
#include "game/game.h"

#include <string>
#include <utility>
#include <vector>

#include "game/autoplay/autoplay.h"
#include "game/sample/sample.h"
#include "platform/app/app.h"
#include "platform/core/core.h"
#include "prototype/prototype.h"

namespace game {

void RegisterGameTypes() {
  RegisterSampleTypes();
  RegisterFlowTypes();
  RegisterCharacterTypes();
  RegisterTrainTypes();
  RegisterObstacleTypes();
  RegisterFinishTypes();
  RegisterShopTypes();
  RegisterUiTypes();
  RegisterHairTypes();
  RegisterPeerTypes();
}

namespace {
// Small enough for an int, so the casts in ApplyGameFlags lose nothing.
constexpr long long kMaxLevel = 1000000;  // a player's progress; the level list cycles through its ten
}  // namespace

std::vector<engine::GameFlag> GameFlags() {
  return {
      {"--autoplay", "", "the bot plays: it holds the finger, steers to the pick-ups and away from the blades",
       nullptr},
      {"--level", "K", "start the game on level K, stored as the player's progress would be",
       [](const std::string& value, std::string& expected) {
         long long k = 0;
         // Filled in before the test, so the text is there for a refused value too; 0 and 1000001
         // both fail.
         expected = "a whole number from 1 to " + std::to_string(kMaxLevel);
         return engine::ReadWholeNumber(value, k) && k >= 1 && k <= kMaxLevel;
       }},
  };
}

engine::GameHooks Hooks() {
  engine::GameHooks hooks;
  hooks.registerTypes = [] {
    Prototype::RegisterPrototypeTypes();
    RegisterGameTypes();
  };
  hooks.reportSections = [](engine::Engine& e) {
    return std::vector<std::pair<std::string, std::string>>{{"game", GameReportSection(e)}};
  };
  hooks.flags = GameFlags();
  hooks.beforeFirstScene = ApplyGameFlags;
  return hooks;
}

void ApplyGameFlags(engine::Engine& engine, const engine::RunOptions& options) {
  for (const auto& [name, value] : options.gameFlags) {
    if (name == "--autoplay") {
      engine.System<Autoplay>();
    } else if (name == "--level") {
      long long k = 1;
      engine::ReadWholeNumber(value, k);  // checked when the flags were read
      // A player on level K has it as the level to play and as the number shown.
      engine.prefs().SetInt("CurrentLevel", static_cast<int>(k));
      // With K = 23 and a list of ten, LevelsContoller plays (23 - 1) % 10 + 1 = 3, while this
      // number stays 23.
      engine.prefs().SetInt("NextLevel", static_cast<int>(k));
      // Saved at once, so the chosen level replaces the player's stored progress.
      engine.prefs().Save();
    }
  }
}

}  // namespace game
