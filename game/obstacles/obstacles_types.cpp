// The obstacles' types for data files.
#include "game/game.h"
#include "game/obstacles/blades.h"
#include "game/obstacles/swing.h"
#include "game/obstacles/walls.h"

namespace game {
using namespace engine;

// Registers the obstacles' components with the type registry so that data files can name them:
// blades first, then walls, then swings. BladePath is left out, being only the base of the two
// path types.
void RegisterObstacleTypes() {
  Types::Register<SawPathController>();
  Types::Register<GuillotinePathController>();
  Types::Register<SawRotationController>();
  Types::Register<MaterialControl>();
  Types::Register<GuilotuneHider>();
  Types::Register<MaskControl>();
  Types::Register<PlayerControlTPS>();
  Types::Register<TriggerSwingController>();
  Types::Register<SeatController>();
  Types::Register<Swing>();
}

}  // namespace game
