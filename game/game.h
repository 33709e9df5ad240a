#pragma once
// The game's entry points for the executable.
#include <string>

namespace engine {
class Engine;
}

namespace game {
// Registers the component types of the game's own folders; the platform's and the
// framework's register themselves beforehand.
void RegisterGameTypes();

// The "game" section of the headless report, as JSON text.
std::string GameReportSection(engine::Engine& engine);

// Each folder's own types, called by RegisterGameTypes.
void RegisterFlowTypes();
void RegisterCharacterTypes();
void RegisterTrainTypes();
void RegisterObstacleTypes();
void RegisterFinishTypes();
// The hair runner's, with its level interface, reward zones and tuning panel.
void RegisterHairTypes();
}  // namespace game
