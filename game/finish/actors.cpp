/*
 * Plays the finish actors' parts as short chains, in which a tween or delayed call ends by
 * starting the next step. The footman walks, picks up the dress and then joins the character; the
 * man with the crown walks up, hands it over and steps aside. Most follow-up callbacks are built
 * in Awake and used up by the first run. Missing scene references are skipped, so a chain goes on
 * without them.
 */
#include "game/finish/actors.h"

#include "game/character/character.h"
#include "game/finish/callbacks.h"
#include "game/finish/finish_events.h"
#include "game/train/cloth_train.h"

namespace game {
using namespace engine;

namespace {
// A missing animator is ignored, so the caller's movement and timers still run.
void Trigger(const Ref<Animator>& animator, const char* name) {
  if (Animator* a = animator.get()) a->SetTrigger(name);
}
}  // namespace

// ------------------------------------------------------------------ Footman

void Footman::Awake() {
  _onWalked = CallOn(this, &Footman::PickUpDress);
  _onPickedUp = CallOn(this, &Footman::FoolowCharacter);
}

void Footman::OnEnable() { FinishEvents::OnFinalStage.Subscribe(this, &Footman::IdleWithDress); }

void Footman::OnDisable() {
  FinishEvents::OnFinalStage.Unsubscribe(this, &Footman::IdleWithDress);
  // The walk to the train is linked to this component and dies with its disable.
}

void Footman::Clapping() { Trigger(_selfAnimator, "Clapping"); }

// Only x changes. Without an attach point he walks to his own x, which moves him nowhere but still
// takes the 0.75 s and then leads to PickUpDress.
void Footman::AttachToDress() {
  Trigger(_selfAnimator, "Moving");
  const float x = _attachPoint ? _attachPoint->position().x : transform().position().x;
  _moveTween = DoMoveX(&transform(), x, 0.75f)
                   .SetEase(Ease::Linear)
                   .SetSnapping(false)
                   .SetLink(this, LinkBehaviour::KillOnDisable)
                   .OnComplete(TakeCallback(_onWalked, [this] { return CallOn(this, &Footman::PickUpDress); }));
}

void Footman::PickUpDress() {
  Trigger(_selfAnimator, "PickUpDress");
  // Not kept and not killed: the footman goes on to follow her whatever happens meanwhile.
  DelayedCall(0.21f, TakeCallback(_onPickedUp, [this] { return CallOn(this, &Footman::FoolowCharacter); }));
}

// Hands his catch point to the train, then becomes a child of the character so that her movement
// carries him. Either part is skipped if its instance is gone, and the half-second turn runs in
// any case.
void Footman::FoolowCharacter() {
  if (ClothController* train = ClothController::instance.get())
    train->AttachClothPoint(_catchDressPoint.get(), _isLeft, _attachedClothId);
  if (Character* c = Character::instance.get()) transform().SetParent(&c->transform(), true);
  DoRotate(&transform(), vec3(0, _rotateOnWalk, 0), 0.5f, RotateMode::Fast);
}

void Footman::IdleWithDress() {}

void Footman::Bind(TypeBuilder<Footman>& b) {
  b.Field(REFLECT(_selfAnimator));
  b.Field(REFLECT(_attachPoint));
  b.Field(REFLECT(_catchDressPoint));
  b.Field(REFLECT(_isLeft));
  b.Field(REFLECT(_attachedClothId));
  b.Field(REFLECT(_rotateOnWalk));
  b.Method(REFLECT(Clapping));
  b.Method(REFLECT(AttachToDress));
  b.Method(REFLECT(PickUpDress));
}

// ------------------------------------------------------------------ Frac

Transform& Frac::Walker() {
  Transform* parent = transform().parent();
  return parent ? *parent : transform();
}

void Frac::Awake() {
  _onCrownGiven = CallOn(this, &Frac::WalkStart);
  _onWalked = CallOn(this, &Frac::OnWalkComplete);
}

void Frac::Prepare() { Trigger(_selfAnimator, "IdleWithCrown"); }

// The callback may be empty; then nothing is called on arrival. Without a target point the walk
// goes to the current z, yet it lasts _moveTime and still reports its end, so the caller's next
// step comes.
void Frac::MoveToCharacter(std::function<void()> callback) {
  Trigger(_selfAnimator, "OnWalk");
  const float z = _targetPoint ? _targetPoint->position().z : Walker().position().z;
  _moveTween = DoMoveZ(&Walker(), z, _moveTime)
                   .SetEase(Ease::Linear)
                   .SetSnapping(false)
                   .SetLink(this, LinkBehaviour::KillOnDisable);
  if (callback) _moveTween.OnComplete(std::move(callback));
}

// FinishController::PlaceCrown starts its own 2.0 s wait right after this call, so the win is
// asked for about half a second before this 2.5 s wait sends him aside. Changing either delay
// shifts that overlap.
void Frac::PlaceCrownStart() {
  Trigger(_selfAnimator, "OnGiveCrown");
  _waitTween = DelayedCall(2.5f, TakeCallback(_onCrownGiven, [this] { return CallOn(this, &Frac::WalkStart); }))
                   .SetLink(this, LinkBehaviour::KillOnDisable);
}

void Frac::OnPlaceCrown() {
  if (Character* c = Character::instance.get()) c->PlaceCrown(_crown.get());
}

// The target is relative to where he stands now: from local x 1.5 with a shift of 2 he ends at
// 3.5. Calling it again would take him a further shift along.
void Frac::WalkStart() {
  Transform& walker = Walker();
  _moveTween = DoLocalMoveX(&walker, walker.localPosition().x + _rightShift, _secondMoveTime)
                   .SetEase(Ease::Linear)
                   .SetSnapping(false)
                   .SetLink(this, LinkBehaviour::KillOnDisable)
                   .OnComplete(TakeCallback(_onWalked, [this] { return CallOn(this, &Frac::OnWalkComplete); }));
}

void Frac::OnWalkComplete() { Trigger(_selfAnimator, "FullTurn"); }

void Frac::Bind(TypeBuilder<Frac>& b) {
  b.Field(REFLECT(_targetPoint));
  b.Field(REFLECT(_selfAnimator));
  b.Field(REFLECT(_moveTime));
  b.Field(REFLECT(_rightShift));
  b.Field(REFLECT(_secondMoveTime));
  b.Field(REFLECT(_crown));
  b.Method(REFLECT(Prepare));
  b.Method(REFLECT(PlaceCrownStart));
  b.Method(REFLECT(OnPlaceCrown));
  b.Method(REFLECT(WalkStart));
  b.Method(REFLECT(OnWalkComplete));
}

// ------------------------------------------------------------------ Searchlight

void Searchlight::OnEnable() {
  if (GameObject* beam = _light.get()) beam->SetActive(false);
}

void Searchlight::Play() {
  // FinishController starts its lights in one loop; the random start between 0 and 1 keeps them
  // from sweeping in step.
  if (Animator* a = _selfAnimator.get()) a->Play("Light", 0, Random::Range(0.0f, 1.0f));
  if (GameObject* beam = _light.get()) beam->SetActive(true);
  if (Animator* a = _selfAnimator.get()) a->SetEnabled(true);
}

void Searchlight::Bind(TypeBuilder<Searchlight>& b) {
  b.Field(REFLECT(_selfAnimator));
  b.Field(REFLECT(_light));
  b.Method(REFLECT(Play));
}

// ------------------------------------------------------------------ FinalyFireworks

void FinalyFireworks::Awake() {
  _enablers.clear();
  // Starts at 1 because the first firework is lit directly in OnTriggerEnter. The callback for
  // firework j is therefore at j - 1, an offset that must match there.
  for (std::size_t j = 1; j < _particles.size(); ++j) _enablers.push_back(Enabler(_particles[j]));
}

// Captures a copy of the handle and looks the object up only when the callback runs, so a firework
// destroyed in the meantime is skipped.
std::function<void()> FinalyFireworks::Enabler(const Ref<GameObject>& effect) {
  return [effect] {
    if (GameObject* go = effect.get()) go->SetActive(true);
  };
}

void FinalyFireworks::OnEnable() {
  for (const Ref<GameObject>& p : _particles)
    if (GameObject* go = p.get()) go->SetActive(false);
}

void FinalyFireworks::OnDisable() {
  if (_activeParticlesSequence.IsPlaying()) _activeParticlesSequence.Kill();
}

void FinalyFireworks::OnTriggerEnter(Collider& other) {
  // Only the first entry by the player counts. The flag is not cleared on disable or enable, so
  // the same component does not set off its fireworks twice.
  if (_isCharacterHandle || !other.gameObject().CompareTag("Player")) return;
  _isCharacterHandle = true;
  if (_particles.empty()) {
    Log::Error("FinalyFireworks on '" + gameObject().name() + "': no fireworks to set off");
    return;
  }
  _activeParticlesSequence = NewSequence();
  if (GameObject* first = _particles.front().get()) first->SetActive(true);
  // Each pass adds one interval and then one firework. With four fireworks and a step of 0.3 s
  // they light at 0, 0.3, 0.6 and 0.9 s.
  for (std::size_t j = 1; j < _particles.size(); ++j) {
    // Used when the list has grown past the callbacks made in Awake, or when the prepared one has
    // already been taken.
    auto make = [this, j] { return Enabler(_particles[j]); };
    _activeParticlesSequence.AppendInterval(_enableParticlesTimeStep)
        .AppendCallback(j - 1 < _enablers.size() ? TakeCallback(_enablers[j - 1], make) : make());
  }
}

void FinalyFireworks::Bind(TypeBuilder<FinalyFireworks>& b) {
  b.Field(REFLECT(_particles));
  b.Field(REFLECT(_enableParticlesTimeStep));
}

}  // namespace game
