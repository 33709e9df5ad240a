#pragma once
// The character shop: the screen with the coin total, the items and their locks, the tabs and the way back
// (ShopManager); the showcase, the coins, the random unlock and the rewarded advertisement's reward
// (SelectedItemManager). Both call each other through their single instances, so they live in one file.
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/ui.h"

namespace game {

class ShopManager : public engine::Component {
  REFLECT_TYPE(ShopManager);

 public:
  engine::Ref<engine::Transform> chatctereParent;  // child i is item i; its child 2 is the lock overlay
  engine::Ref<engine::UIText> totalCoins;
  std::vector<std::string> unloackedCharactere;  // as last read from the store
  engine::Ref<engine::GameObject> ruzu;          // the default character's showcase model
  static inline engine::InstanceSlot<ShopManager> instance;
  engine::Ref<engine::GameObject> swordList;
  engine::Ref<engine::GameObject> characterList;

  void Awake() override;
  void Start() override;

  void updateUnloackedCharctere();
  void unhideUnloacked();
  void childIndexByName(std::string n);
  void selectedItem(int i);
  void ruzuSelected();
  void setTotalCoinText();
  void enableCharacterItems();
  void enableSwordItems();
  void gooBack();
};

class SelectedItemManager : public engine::Component {
  REFLECT_TYPE(SelectedItemManager);

 public:
  static inline engine::InstanceSlot<SelectedItemManager> instance;
  engine::Ref<engine::Transform> parent;  // child i is the showcase model of item i

  void Awake() override;

  void showItem(int s);
  void hideItem(int ii);
  bool haveMoney() const;
  void retreiveMoney();
  static bool notAlreadyExist(const std::vector<std::string>& nn, const std::string& ncn);
  void unloackRandom();
  void CompleteMethod(bool completed, std::string advertiser);
  void rewardUnloack();
  void doubleMoney();
};

// The stored list of unlocked names, split at every "+" with empty pieces kept: "+A+B" gives "", "A", "B"; the empty
// text gives one empty entry.
std::vector<std::string> SplitUnlocked(const std::string& stored);

// Opens the shop from the scene showing now, which the shop's way back returns to.
void OpenShop();

// A button's way into the shop (the Game scene's start screen, the hair runner's interface).
class ShopEntry : public engine::Component {
  REFLECT_TYPE(ShopEntry);

 public:
  void OpenShop();
};

// The shop's rewarded-advertisement button: asks the advertising layer for an ad and hands its end, with the
// advertiser's name, to SelectedItemManager.CompleteMethod.
class ShopRewardedAd : public engine::Component {
  REFLECT_TYPE(ShopRewardedAd);

 public:
  void Show();
};

// Turns the showcase on its pedestal. Real time, so it turns whatever the time-scale the shop was opened at (the
// level's start screen holds it at 0).
class ShowcaseTurntable : public engine::Component {
  REFLECT_TYPE(ShowcaseTurntable);

 public:
  float degreesPerSecond = 40;

  void Update() override;
};

}  // namespace game
