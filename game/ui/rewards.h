#pragma once
// The coins of a win: the reward counter on the win panel, the fly-up coins that
// carry it to the coin counter, the coin counter that keeps the total under
// "Coin"; and a pool of coin sprites that fly together to one place.
#include <deque>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace game {

// Counts the reward of the dress segments left up on its text, then sends the
// fly-up coins; the first carries the whole reward.
class UIRewardController : public engine::Component {
  REFLECT_TYPE(UIRewardController);

 public:
  static constexpr int kCoinsPerSegment = 50;
  static constexpr int kFlyCoins = 9;

  engine::Ref<engine::UIText> field;
  engine::TemplateRef flyCoin;
  engine::Ref<engine::Transform> startpos;
  int kof = 10;
  int score = 0;  // as last shown

  void Start() override;
  void Change(int newValue);
  void Completed();
  void Started();

 private:
  engine::Routine CreateFlyScore();
  void CreateFlyCoin(int carried);
  engine::Tween _floatTween;
};

// One fly-up coin: flies to the coin counter and hands over what it carries.
class FlyScoreController : public engine::Component {
  REFLECT_TYPE(FlyScoreController);

 public:
  static inline engine::Event<int> OnChangeScore;  // coins arrived

  float duration = 0.5f;
  float durationUI = 0.5f;  // flight time, for each axis
  engine::AnimationCurve curveX, curveY;
  engine::AnimationCurve curveXUI, curveYUI;  // easing of the horizontal and the vertical flight
  int score = 0;  // coins carried; set by the creator

  void Start() override;
  void Move(engine::vec3 pos);
  void MoveToUI(engine::vec2 pos);
  void TimeControllerOnOnTimeUp(int obj);

 private:
  void Arrived();
  engine::Tween _moveTweenX, _moveTweenY;
};

// The coin counter: the total kept under "Coin", counted up as coins arrive.
class UIScoreController : public engine::Component {
  REFLECT_TYPE(UIScoreController);

 public:
  static inline engine::Event<> OnInteractiveBttnContinue;  // a count-up ended and the total is saved
  // The counter made last; fly-up coins aim at it.
  static inline engine::RunStatic<engine::Ref<engine::RectTransform>> _rect;

  engine::Ref<engine::UIText> field;
  int score = 0;  // the total as last shown

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Change(int newScore);
  void Completed();
  void Started();
  // The counter's world x and y (screen pixels); the origin when there is none.
  static engine::vec2 GetPosition();
  static bool HasCounter() { return _rect->get() != nullptr; }

 private:
  void Show();
  engine::Tween _floatTween;
  int _countingTo = 0;  // where the running count-up ends
};

// A pool of coin sprites that fly from one point to a fixed target together.
class CoinManger : public engine::Component {
  REFLECT_TYPE(CoinManger);

 public:
  engine::TemplateRef animateCoinTemplate;
  engine::Ref<engine::Transform> target;
  int maxCoin = 10;
  std::deque<engine::Ref<engine::GameObject>> coinsQueue;  // at rest, inactive; first in, first out
  float minDuration = 0.5f, maxDuration = 1.0f;
  engine::Ease easeType = engine::Ease::InOutQuad;
  engine::vec3 targetPosition{0};
  int Coins = 0;  // arrivals over the component's life

  void Awake() override;
  void prepareCoin();
  void animate(engine::vec3 colectedCoinPos, int ammount);

 private:
  // The coin at the front of the pool, taken out and live; null when the pool is empty.
  engine::GameObject* TakeCoin();
  engine::Tween FlyCoin(engine::GameObject& coin, const engine::vec3& from);
  engine::Sequence _animateSequence;
};

// Shows an object (the win panel's next-level button) once the coins of the win are
// counted and saved, or after `fallbackSeconds` of game time should no count-up come.
class RevealAfterReward : public engine::Component {
  REFLECT_TYPE(RevealAfterReward);

 public:
  engine::Ref<engine::GameObject> target;
  float fallbackSeconds = 6;

  void OnEnable() override;
  void OnDisable() override;
  void Reveal();

 private:
  engine::Tween _fallbackTween;
};

}  // namespace game
