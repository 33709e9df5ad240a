#pragma once
// The hair runner's level interface: the in-level, win and lose panels, the coins of the
// level and the coin total, its own saved level index with which it loads the next level
// by build index, the shop, and the revive when a rewarded advertisement is watched.
#include <string>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/ui.h"

namespace game {

// What the interface asks of the coin pool: fly up to `ammount` coins from a point to its
// target. The rewards' coin pool is one.
class CoinFlight : public engine::Component {
  REFLECT_TYPE(CoinFlight);

 public:
  virtual void animate(engine::vec3 colectedCoinPos, int ammount) = 0;
};

class UiManager : public engine::Component {
  REFLECT_TYPE(UiManager);

 public:
  static inline engine::InstanceSlot<UiManager> instance;
  // Thirty levels, in the build list from `firstLevelBuildIndex` on; the saved index keeps
  // counting past them.
  static constexpr int kLevelCount = 30;

  engine::Ref<engine::GameObject> inGamePanel;
  engine::Ref<engine::GameObject> winPanel;
  engine::Ref<engine::GameObject> loosePanel;
  engine::Ref<engine::UIText> currentCollectedCoinText;
  engine::Ref<engine::UIText> totalCollectedCoinText;
  engine::Ref<engine::UIText> currentCollectedCoinsText;
  engine::Ref<engine::Transform> startPos;
  engine::Ref<CoinFlight> coinM;
  int currentLevel = 0;
  int currentCollectedCoins = 0;
  int firstLevelBuildIndex = 0;  // the build index of the first level

  void Awake() override;
  void Start() override;

  void startGame();
  void playerWin();
  void playerLoose();
  void nextLevel();
  void retryLevel();
  void loadScene(int sceneIndex);
  void updateCurrentLevel(int val);
  int getCurrentLevel() const;
  void setCurrentCollectedCoin(int value);
  void setCurrentCollectedCoinText();
  void setTotalCollectedCoinText();
  int getTotalCollectedCoin() const;
  void gooShopping();
  void revive() {}
  void CompleteMethod(bool completed, std::string advertiser);

  // The level a saved index plays, 0 to 29: the index within the levels, cycling past them.
  static int LevelOf(int savedIndex);
};

}  // namespace game
