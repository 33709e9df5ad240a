#include "game/game.h"

#include "game/sample/sample.h"

namespace game {

void RegisterGameTypes() {
  RegisterSampleTypes();
  RegisterFlowTypes();
  RegisterCharacterTypes();
  RegisterTrainTypes();
  RegisterObstacleTypes();
  RegisterFinishTypes();
  RegisterHairTypes();
}

}  // namespace game
