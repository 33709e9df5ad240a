/*
 * Turns the segments of the cloth train into saved coins. A count-up on a text ends by starting a
 * routine that launches fly-up coins one after another; a coin with a load raises OnChangeScore
 * when it lands, and the counter adds that load to its total, saves it and raises the event that
 * reveals a target object. These stages meet only through static events and the counter's static
 * rect, so a counter has to be enabled when the loaded coin lands. The coin pool stands apart from
 * this chain and never touches the saved total.
 */
#include "game/ui/rewards.h"

#include <cmath>
#include <string>

#include "game/train/cloth_train.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/vibration/vibration.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;
using Prototype::Vibration::VibrationManager;

namespace {

// Shared by the reward's count-up and the counter's, so both take one second whatever the amount.
constexpr float kCountSeconds = 1.0f;
// With the one-second count after it, the first coin leaves about 1.5 seconds after Start.
constexpr float kRewardDelay = 0.5f;
// Eight gaps between nine coins spread the launches over about 0.8 seconds.
constexpr float kFlyCoinInterval = 0.1f;

// Rounds toward zero, so a count-up shows only whole coins already reached: 149.9 reads 149.
int Truncated(float v) { return static_cast<int>(std::trunc(v)); }

// A text that is unset or gone is skipped, and the caller's score counts on without it.
void ShowNumber(const Ref<UIText>& text, int value) {
  if (UIText* t = text.get()) t->text = std::to_string(value);
}

// The topmost canvas above `t` (itself included), or null.
Transform* RootCanvasOf(Transform* t) {
  Transform* found = nullptr;
  // The climb does not stop at the first canvas, so an outer canvas replaces one nested inside it.
  for (; t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) found = t;
  return found;
}

// An empty curve would hold a tween at its start for good; the library's own ease stands in.
Tween Eased(Tween tween, const AnimationCurve& curve) { return curve.empty() ? tween : tween.SetEase(curve); }

}  // namespace

// ------------------------------------------------------------------ UIRewardController

void UIRewardController::Start() {
  const ClothController* train = ClothController::instance.get();
  const int segments = train ? train->segmentsCount() : 0;
  // Seven segments give 350. With no train the reward is 0: the coins carry nothing, so they raise
  // no score event and the reveal is left to its fallback timer.
  Change(kCoinsPerSegment * segments);
}

void UIRewardController::Change(int newValue) {
  // Counts from 0, not from the score shown. The field score follows the tween, so on completion
  // it holds the amount that the first coin takes along.
  _floatTween = DoVirtualFloat(0.0f, static_cast<float>(newValue), kCountSeconds,
                               [this](float v) {
                                 score = Truncated(v);
                                 ShowNumber(field, score);
                               })
                    .SetDelay(kRewardDelay)
                    .OnStart([this] { Started(); })
                    .OnComplete([this] { Completed(); })
                    .SetLink(this, LinkBehaviour::KillOnDisable);
}

// A routine, because the launches are spread over time.
void UIRewardController::Completed() { StartRoutine(CreateFlyScore()); }

void UIRewardController::Started() {}

Routine UIRewardController::CreateFlyScore() {
  AudioController::Release(false);
  // The whole reward rides on one coin, so the counter gets it in a single event; the other eight
  // are only for show.
  CreateFlyCoin(score);
  for (int i = 1; i < kFlyCoins; ++i) {
    co_await WaitForSeconds(kFlyCoinInterval);
    CreateFlyCoin(0);
  }
}

void UIRewardController::CreateFlyCoin(int carried) {
  if (!flyCoin) {
    Log::Error("UIRewardController on '" + gameObject().name() + "' has no fly-up coin template");
    return;
  }
  Transform* from = startpos.get();
  // Without a start point the coin appears at this object, and it then has no canvas to join.
  const vec3 at = from ? from->position() : transform().position();
  // A picture shows only inside a canvas: the copy joins the start point's canvas, as its
  // last child so that it flies over every panel, at the point it was made at.
  Transform* canvas = RootCanvasOf(from);
  GameObject* copy = engine().Instantiate(*flyCoin, at, quat(1, 0, 0, 0), canvas);
  if (!copy) return;
  if (RectTransform* rt = copy->GetComponent<RectTransform>(); rt && canvas) {
    // The order matters: the rect is applied first and the position set after it, so the start
    // point has the last word.
    rt->Apply();
    copy->transform().SetPosition(at);  // the layout follows a moved transform from now on
  }
  // The load is read only in Arrived, at the end of the flight, so setting it after the copy is
  // made is early enough.
  if (FlyScoreController* fly = copy->GetComponent<FlyScoreController>()) fly->score = carried;
  else Log::Error("The fly-up coin '" + copy->name() + "' has no FlyScoreController");
}

void UIRewardController::Bind(TypeBuilder<UIRewardController>& b) {
  b.Field(REFLECT(field));
  b.Field(REFLECT(flyCoin));
  b.Field(REFLECT(startpos));
  b.Field(REFLECT(kof));
  b.Field(REFLECT(score));
  b.Method(REFLECT(Change));
  b.Method(REFLECT(Completed));
  b.Method(REFLECT(Started));
}

// ------------------------------------------------------------------ FlyScoreController

void FlyScoreController::Start() { Move(transform().position()); }

// The argument is ignored. The aim is taken once at launch, so a counter that moves later is not
// followed.
void FlyScoreController::Move(vec3) {
  AudioController::PlaySound("FlyCoins", StreamGroup::FX, 1.0f, false, 1.0f);
  // Without a counter the coin arrives where it is.
  const vec3 here = transform().position();
  // GetPosition gives the origin when there is no counter, so HasCounter must be asked first or
  // the coin would fly there.
  MoveToUI(UIScoreController::HasCounter() ? UIScoreController::GetPosition() : vec2(here.x, here.y));
}

void FlyScoreController::MoveToUI(vec2 pos) {
  Transform* self = &transform();
  // Each axis has its own tween and curve, which lets the path bend. The vertical tween starts
  // from the horizontal one's OnStart so that they run side by side, and the horizontal one alone
  // decides when the coin has arrived.
  _moveTweenX = Eased(DoMoveX(self, pos.x, durationUI).SetSnapping(false), curveXUI)
                    .OnStart([this, self, pos] {
                      _moveTweenY = Eased(DoMoveY(self, pos.y, durationUI), curveYUI)
                                        .SetLink(this, LinkBehaviour::KillOnDisable);
                    })
                    .OnComplete([this] { Arrived(); })
                    .SetLink(this, LinkBehaviour::KillOnDisable);
}

void FlyScoreController::Arrived() {
  // Empty coins stay silent here; otherwise each would restart the counter's count-up.
  if (score >= 1) OnChangeScore.Raise(score);
  if (VibrationManager* v = VibrationManager::Instance.get()) v->TriggerSuccess();
  // The landed coin is only switched off; TimeControllerOnOnTimeUp is what destroys it.
  gameObject().SetActive(false);
}

void FlyScoreController::TimeControllerOnOnTimeUp(int) { engine().Destroy(&gameObject()); }

void FlyScoreController::Bind(TypeBuilder<FlyScoreController>& b) {
  b.Field(REFLECT(duration));
  b.Field(REFLECT(durationUI));
  b.Field(REFLECT(curveX));
  b.Field(REFLECT(curveY));
  b.Field(REFLECT(curveXUI));
  b.Field(REFLECT(curveYUI));
  b.Field(REFLECT(score));
  b.Method(REFLECT(TimeControllerOnOnTimeUp));
}

// ------------------------------------------------------------------ UIScoreController

void UIScoreController::Awake() {
  _rect = Ref<RectTransform>(GetComponent<RectTransform>());
  // With nothing saved yet the total starts at 0, and it is shown at once, before a coin lands.
  score = engine().prefs().GetInt("Coin", 0);
  Show();
}

// Paired with OnDisable, so a disabled counter takes no coins.
void UIScoreController::OnEnable() { FlyScoreController::OnChangeScore.Subscribe(this, &UIScoreController::Change); }

void UIScoreController::OnDisable() {
  FlyScoreController::OnChangeScore.Unsubscribe(this, &UIScoreController::Change);
}

// Despite its name, newScore is an amount to add, not the new total.
void UIScoreController::Change(int newScore) {
  // Coins that arrive while a count-up runs join it: it goes on from the shown total to
  // both sums, so no arrival is counted over by another and the total is saved once.
  const int from = score;
  int to = from + newScore;
  if (_floatTween.IsPlaying()) {
    // Example: a count from 100 to 150 shows 120 when 30 more arrive. The new count runs from 120
    // to 180, because it adds to the old end and not to the shown 120.
    to = _countingTo + newScore;
    // The old tween must end here, or two tweens would write score in turn.
    _floatTween.Kill();
  }
  _countingTo = to;
  _floatTween = DoVirtualFloat(static_cast<float>(from), static_cast<float>(to), kCountSeconds,
                               [this](float v) {
                                 score = Truncated(v);
                                 Show();
                               })
                    .OnStart([this] { Started(); })
                    .OnComplete([this] { Completed(); })
                    .SetLink(this, LinkBehaviour::KillOnDisable);
}

void UIScoreController::Completed() {
  Log::Info("####");
  Preferences& prefs = engine().prefs();
  // The total is stored before the event goes out, so listeners can already read the new value.
  prefs.SetInt("Coin", score);
  prefs.Save();
  OnInteractiveBttnContinue.Raise();
}

void UIScoreController::Started() {}

vec2 UIScoreController::GetPosition() {
  const RectTransform* rt = _rect->get();
  if (!rt) return vec2(0);
  const vec3 p = rt->transform().position();
  return vec2(p.x, p.y);
}

void UIScoreController::Show() { ShowNumber(field, score); }

void UIScoreController::Bind(TypeBuilder<UIScoreController>& b) {
  b.Field(REFLECT(field));
  b.Method(REFLECT(Change));
  b.Method(REFLECT(Completed));
  b.Method(REFLECT(Started));
}

// ------------------------------------------------------------------ CoinManger

void CoinManger::Awake() {
  // The target's position is read once, so coins keep flying to that spot if the target moves
  // later.
  if (const Transform* t = target.get()) {
    targetPosition = t->position();
  } else {
    Log::Error("CoinManger on '" + gameObject().name() + "' has no target; its coins fly to it");
    targetPosition = transform().position();
  }
  prepareCoin();
}

void CoinManger::prepareCoin() {
  if (!animateCoinTemplate) {
    Log::Error("CoinManger on '" + gameObject().name() + "' has no coin template");
    return;
  }
  for (int i = 0; i < maxCoin; ++i) {
    GameObject* coin = engine().Instantiate(*animateCoinTemplate);
    // A failed copy is skipped, so the pool may hold fewer than maxCoin.
    if (!coin) continue;
    coin->transform().SetParent(&transform(), true);
    coin->SetActive(false);
    coinsQueue.emplace_back(coin);
  }
}

GameObject* CoinManger::TakeCoin() {
  while (!coinsQueue.empty()) {
    GameObject* coin = coinsQueue.front().get();
    coinsQueue.pop_front();
    if (coin) return coin;  // a coin destroyed meanwhile is dropped from the pool
  }
  return nullptr;
}

Tween CoinManger::FlyCoin(GameObject& coin, const vec3& from) {
  coin.SetActive(true);
  coin.transform().SetPosition(from);
  // Each coin draws its own flight time, so a burst leaves together but lands spread out.
  const float seconds = engine().random().Range(minDuration, maxDuration);
  // The completion step holds a Ref because the coin may be destroyed while it flies.
  Ref<GameObject> flying(&coin);
  return DoMove(&coin.transform(), targetPosition, seconds)
      .SetSnapping(false)
      .SetEase(easeType)
      .OnComplete([this, flying] {
        GameObject* c = flying.get();
        if (!c) return;
        c->SetActive(false);
        // A coin rejoins the pool only on landing, so a burst made while others fly has fewer to
        // draw on.
        coinsQueue.push_back(flying);
        ++Coins;
      });
}

void CoinManger::animate(vec3 colectedCoinPos, int ammount) {
  _animateSequence = NewSequence();
  _animateSequence.SetLink(this, LinkBehaviour::KillOnDisable);
  // An empty pool flies nothing rather than taking a coin that is not there.
  GameObject* first = TakeCoin();
  if (!first) return;
  // The first flight is appended and the rest join it, so all start together and the sequence
  // lasts as long as the slowest.
  _animateSequence.Append(FlyCoin(*first, colectedCoinPos));
  // The pool limits the burst: asking for 15 with 10 at rest flies 10.
  for (int i = 1; i < ammount; ++i)
    if (GameObject* coin = TakeCoin()) _animateSequence.Join(FlyCoin(*coin, colectedCoinPos));
}

void CoinManger::Bind(TypeBuilder<CoinManger>& b) {
  b.Field(REFLECT(animateCoinTemplate));
  b.Field(REFLECT(target));
  b.Field(REFLECT(maxCoin));
  b.Field(REFLECT(minDuration));
  b.Field(REFLECT(maxDuration));
  b.Field(REFLECT(easeType));
}

// ------------------------------------------------------------------ RevealAfterReward

void RevealAfterReward::OnEnable() {
  UIScoreController::OnInteractiveBttnContinue.Subscribe(this, &RevealAfterReward::Reveal);
  // Each enabling starts a fresh wait.
  _fallbackTween = DelayedCall(fallbackSeconds, [this] { Reveal(); }).SetLink(this, LinkBehaviour::KillOnDisable);
}

void RevealAfterReward::OnDisable() {
  UIScoreController::OnInteractiveBttnContinue.Unsubscribe(this, &RevealAfterReward::Reveal);
}

void RevealAfterReward::Reveal() {
  if (GameObject* go = target.get()) go->SetActive(true);
  // When the event comes first, the timer is ended so that it cannot show the target again later.
  if (_fallbackTween.IsPlaying()) _fallbackTween.Kill();
}

void RevealAfterReward::Bind(TypeBuilder<RevealAfterReward>& b) {
  b.Field(REFLECT(target));
  b.Field(REFLECT(fallbackSeconds));
  b.Method(REFLECT(Reveal));
}

}  // namespace game
