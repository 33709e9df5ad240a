#pragma once
// The game's entry points for the executable.
#include <string>
#include <vector>

namespace engine {
class Engine;
struct GameFlag;
struct GameHooks;
struct RunOptions;
}

namespace game {
// Registers the component types of the game's own folders; the platform's and the
// framework's register themselves beforehand.
void RegisterGameTypes();

// The "game" section of the headless report, as JSON text.
std::string GameReportSection(engine::Engine& engine);

// What a driver needs of the game: the framework's and the game's types, the report's "game"
// section, and the game's flags with what they do before the first scene.
engine::GameHooks Hooks();

// The game's flags: --autoplay (the bot plays) and --level K (start on level K: "CurrentLevel"
// and "NextLevel" stored as K), and what they
// do before the first scene loads.
std::vector<engine::GameFlag> GameFlags();
void ApplyGameFlags(engine::Engine& engine, const engine::RunOptions& options);

// Each folder's own types, called by RegisterGameTypes.
void RegisterFlowTypes();
void RegisterCharacterTypes();
void RegisterTrainTypes();
void RegisterObstacleTypes();
void RegisterFinishTypes();
void RegisterShopTypes();
void RegisterUiTypes();
// The hair runner's, with its level interface, reward zones and tuning panel.
void RegisterHairTypes();
void RegisterPeerTypes();
}  // namespace game
