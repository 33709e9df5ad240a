// The runner's types for data files.
#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/character/character_movement.h"
#include "game/character/input_handler.h"
#include "game/game.h"

namespace game {
using namespace engine;

// The names and numbers are written out here and not taken from the enums, so reordering or
// renumbering MovementStates or StateCamera means changing these lists to match. The listed order
// must hold too: Standing is 0, Running 1 and Flying 2.
void RegisterCharacterTypes() {
  Types::RegisterEnum<MovementStates>("MovementStates", {{"Standing", 0}, {"Running", 1}, {"Flying", 2}});
  Types::RegisterEnum<StateCamera>("StateCamera", {{"None", 0}, {"Follow", 1}, {"Free", 2}});
  Types::Register<InputHandler>();
  Types::Register<CharacterCollisionHandler>();
  Types::Register<CharacterSpeedController>();
  Types::Register<CharacterMovement>();
  Types::Register<CharacterAnimator>();
  Types::Register<Character>();
  Types::Register<PlayerPointController>();
  Types::Register<CameraController>();
  Types::Register<CameraFollower>();
}

}  // namespace game
