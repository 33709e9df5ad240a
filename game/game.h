#pragma once
// The game's entry points for the executable.
namespace game {
// Registers the component types of the game's own folders; the platform's and the
// framework's register themselves beforehand.
void RegisterGameTypes();

// Each folder's own types, called by RegisterGameTypes.
void RegisterFlowTypes();
void RegisterCharacterTypes();
}  // namespace game
