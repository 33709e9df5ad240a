// The interface's types for data files.
#include "game/game.h"
#include "game/ui/effects.h"
#include "game/ui/result_controller.h"
#include "game/ui/rewards.h"

namespace game {
using namespace engine;

// Data files can name a component only once it is registered, so a new one needs a line here as
// well as its own Bind. The enum's numbers must match RotateMode's own values, or a mode named in
// data would select a different turn.
void RegisterUiTypes() {
  // The rotation modes of the shine's turn, by name.
  Types::RegisterEnum<RotateMode>("RotateMode",
                                  {{"Fast", 0}, {"FastBeyond360", 1}, {"WorldAxisAdd", 2}, {"LocalAxisAdd", 3}});
  Types::Register<ResultController>();
  Types::Register<UIRewardController>();
  Types::Register<FlyScoreController>();
  Types::Register<UIScoreController>();
  Types::Register<CoinManger>();
  Types::Register<RevealAfterReward>();
  Types::Register<SliderProgressController>();
  Types::Register<ReviveTimeController>();
  Types::Register<ParticlesController>();
  Types::Register<Shine>();
  Types::Register<Success>();
  Types::Register<TweenScaleLoop>();
  Types::Register<SafeArea>();
  Types::Register<ViewportAnchor>();
}

}  // namespace game
