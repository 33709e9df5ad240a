#include "game/game.h"

#include "game/sample/sample.h"
#include "platform/data/data.h"

namespace game {

void RegisterGameTypes() {
  engine::RegisterCoreTypes();
  RegisterSampleTypes();
}

}  // namespace game
