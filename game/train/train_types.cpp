// The train's types for data files.
#include "game/game.h"
#include "game/train/cloth_train.h"
#include "game/train/pickups.h"

namespace game {
using namespace engine;

// Registers every component declared in the two train headers, even those whose Bind lists
// nothing. A component added there needs its own line here.
void RegisterTrainTypes() {
  Types::Register<ClothController>();
  Types::Register<EndlessStitcher>();
  Types::Register<DressController>();
  Types::Register<SegmentPickUp>();
  Types::Register<ClothTrapUnstitcher>();
  Types::Register<TrapController>();
  Types::Register<CollectableHairPiecesController>();
  Types::Register<PlayerController>();
  Types::Register<HitController>();
}

}  // namespace game
