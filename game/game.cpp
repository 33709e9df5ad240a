#include "game/game.h"

#include "game/sample/sample.h"
#include "platform/ads/ads.h"
#include "platform/anim/anim.h"
#include "platform/cloth/cloth.h"
#include "platform/data/data.h"
#include "platform/jiggle/jiggle.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/scene_loader/scene_loader.h"
#include "prototype/vibration/vibration.h"

namespace game {

void RegisterGameTypes() {
  engine::RegisterCoreTypes();
  engine::RegisterTweenTypes();
  engine::RegisterPhysicsTypes();
  engine::RegisterRenderTypes();
  engine::RegisterUITypes();
  engine::RegisterAnimTypes();
  engine::RegisterJiggleTypes();
  engine::RegisterClothTypes();
  engine::RegisterAdsTypes();
  Prototype::AudioCore::RegisterAudioTypes();
  Prototype::Vibration::RegisterVibrationTypes();
  Prototype::RegisterSceneLoaderTypes();
  RegisterSampleTypes();
}

}  // namespace game
