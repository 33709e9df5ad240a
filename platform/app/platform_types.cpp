// Every type the platform's folders let data files name, registered at start-up.
#include "platform/ads/ads.h"
#include "platform/anim/anim.h"
#include "platform/app/app.h"
#include "platform/cloth/cloth.h"
#include "platform/jiggle/jiggle.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace engine {

void RegisterPlatformTypes() {
  Types::RegisterObjectCalls();
  RegisterTweenTypes();
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterUITypes();
  RegisterAnimTypes();
  RegisterJiggleTypes();
  RegisterClothTypes();
  RegisterAdsTypes();
}

}  // namespace engine
