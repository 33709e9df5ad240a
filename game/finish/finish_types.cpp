// The finish's types for data files.
#include "game/finish/actors.h"
#include "game/finish/finish_controller.h"
#include "game/game.h"

namespace game {
using namespace engine;

void RegisterFinishTypes() {
  Types::Register<FinishController>();
  Types::Register<Footman>();
  Types::Register<Frac>();
  Types::Register<Searchlight>();
  Types::Register<FinalyFireworks>();
}

}  // namespace game
