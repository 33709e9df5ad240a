// The shop's types for data files.
#include "game/game.h"
#include "game/shop/shop.h"

namespace game {
using namespace engine;

void RegisterShopTypes() {
  Types::Register<ShopManager>();
  Types::Register<SelectedItemManager>();
  Types::Register<ShopEntry>();
  Types::Register<ShopRewardedAd>();
  Types::Register<ShowcaseTurntable>();
}

}  // namespace game
