// The hair runner's types for data files, with its level interface, its reward zones
// and the tuning panel that live in the folders of their kind.
#include "game/finish/finish_multiplier.h"
#include "game/flow/test_settings.h"
#include "game/game.h"
#include "game/hair/hair_bones.h"
#include "game/hair/hair_level.h"
#include "game/hair/hair_movement.h"
#include "game/hair/rope.h"
#include "game/ui/level_ui_manager.h"

namespace game {
using namespace engine;

// Adds the hair runner's components to the engine's type registry so that data files can name
// them: movement, input and camera first, then hair, bones, ropes, level flow, finish multipliers
// and the tuning panel. It keeps no state and only makes registration calls. A new component of
// this group needs its own line here.
void RegisterHairTypes() {
  // Names and numbers are repeated by hand from the States enum, so a change there must be made
  // here too: "Flying" has to stay 3 to mean States::Flying.
  Types::RegisterEnum<States>("States", {{"None", 0}, {"Running", 1}, {"Stoping", 2}, {"Flying", 3}});
  Types::Register<CharacterMovementController>();
  Types::Register<CharacterInputController>();
  Types::Register<CameraControl>();
  Types::Register<HairController>();
  Types::Register<BonesRootController>();
  Types::Register<HairBoneController>();
  Types::Register<BoneController>();
  Types::Register<RootBonesSwingerController>();
  Types::Register<WavyHairController>();
  Types::Register<SawCutterController>();
  Types::Register<HairColorController>();
  Types::Register<RopeRoot>();
  Types::Register<DistanceJoint3D>();
  Types::Register<FrictionJoint3D>();
  Types::Register<HairGrowthPickUp>();
  Types::Register<HairSwingTrigger>();
  Types::Register<HairLevelFlow>();
  Types::Register<BoneMount>();
  Types::Register<ThrownPiece>();
  Types::Register<ReviveAdRequest>();
  Types::Register<RunnerFormSwitch>();
  Types::Register<CoinFlight>();
  Types::Register<UiManager>();
  Types::Register<FinishMultiplierController>();
  Types::Register<FinishMultiplierHolderController>();
  Types::Register<TestSettings>();
}

}  // namespace game
