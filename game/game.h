#pragma once
// The game's entry points for the executable.
namespace game {
// Registers every component type the game's data files name.
void RegisterGameTypes();
}  // namespace game
