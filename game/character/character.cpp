/*
 * Turns taps, swing events and trigger hits into the runner's state, and drives her movement,
 * animations and train from them. Flying means that a sequence owns her: on a swing, on the walk
 * to the finish and after FailState, TryMove and Idle return at once, so taps cannot break in. A
 * swing runs from SitOnSwing through a timed move to SitOnSwingIdle, then from SitOutSwing through
 * another move to SitOutSwingComplete, which gives control back. The spawn point makes the chosen
 * character from its template.
 */
#include "game/character/character.h"

#include <string>
#include <utility>

#include "game/character/camera_controller.h"
#include "game/character/input_handler.h"
#include "game/flow/game_manager.h"
#include "game/obstacles/swing_events.h"
#include "game/train/cloth_train.h"
#include "platform/input/input.h"

namespace game {
using namespace engine;

// ------------------------------------------------------------------ animator

void CharacterAnimator::Set(const char* parameter, bool value) {
  if (Animator* a = _selfAnimator.get()) a->SetBool(parameter, value);
}

// Parameters hold their value until set again, so a pose also has to clear the ones it replaces.
// "Swing" is left to SitOutAnimation.
void CharacterAnimator::IdleAnimation() {
  Set("Run", false);
  Set("Hang", false);
}
void CharacterAnimator::WalkAnimation() {
  Set("Run", true);
  Set("Hang", false);
}
void CharacterAnimator::HangAnimation() { Set("Hang", true); }
void CharacterAnimator::SitAnimation() {
  Set("Hang", false);
  Set("Swing", true);
  Set("Run", false);
}
void CharacterAnimator::SitOutAnimation() {
  Set("Swing", false);
  Set("Hang", true);
}
void CharacterAnimator::FailAnimation() { Set("Fail", true); }
void CharacterAnimator::FallBackAnimation() { Set("FallBack", true); }

void CharacterAnimator::Awake() {
  if (Transform* bone = _crownPlaceBone.get()) bone->ReserveChildren(1);  // the crown at the finish
}

void CharacterAnimator::PlaceCrown(Transform* crown) {
  if (crown && _crownPlaceBone) crown->SetParent(_crownPlaceBone.get(), true);
}

void CharacterAnimator::Bind(TypeBuilder<CharacterAnimator>& b) {
  b.Field(REFLECT(_selfAnimator));
  b.Field(REFLECT(_crownPlaceBone));
  b.Method(REFLECT(IdleAnimation));
  b.Method(REFLECT(WalkAnimation));
  b.Method(REFLECT(HangAnimation));
  b.Method(REFLECT(SitAnimation));
  b.Method(REFLECT(SitOutAnimation));
  b.Method(REFLECT(FailAnimation));
  b.Method(REFLECT(FallBackAnimation));
}

// ------------------------------------------------------------------ character

void Character::Awake() {
  instance.Claim(this, SecondInstance::DestroyObject);
  transform().ReserveChildren(kFollowerRoom);
  // Added here because OnEnable subscribes to its events and CharacterMovement::Start looks it up.
  _collisionHandler = gameObject().AddComponent<CharacterCollisionHandler>();
}

void Character::OnEnable() {
  InputHandler::OnTapStart.Subscribe(this, &Character::TryMove);
  InputHandler::OnTapStop.Subscribe(this, &Character::Idle);
  subscribedMovement_ = _characterMovement.get();
  if (subscribedMovement_) InputHandler::OnSwipe.Subscribe(subscribedMovement_, &CharacterMovement::ShiftCalculate);
  TriggerSwingEvents::OnSwingActive.Subscribe(this, &Character::SitOnSwing);
  SeatEvents::OnEndedFlying.Subscribe(this, &Character::SitOutSwing);
  if (CharacterCollisionHandler* h = _collisionHandler.get()) {
    h->OnHandleCollectItem.Subscribe(this, &Character::CollectItemHandle);
    h->OnFailHandle.Subscribe(this, &Character::FailZoneHandle);
  }
}

void Character::OnDisable() {
  InputHandler::OnTapStart.Unsubscribe(this, &Character::TryMove);
  InputHandler::OnTapStop.Unsubscribe(this, &Character::Idle);
  if (subscribedMovement_) InputHandler::OnSwipe.Unsubscribe(subscribedMovement_, &CharacterMovement::ShiftCalculate);
  subscribedMovement_ = nullptr;
  TriggerSwingEvents::OnSwingActive.Unsubscribe(this, &Character::SitOnSwing);
  SeatEvents::OnEndedFlying.Unsubscribe(this, &Character::SitOutSwing);
  if (CharacterCollisionHandler* h = _collisionHandler.get()) {
    h->OnHandleCollectItem.Unsubscribe(this, &Character::CollectItemHandle);
    h->OnFailHandle.Unsubscribe(this, &Character::FailZoneHandle);
  }
}

// The camera does not follow until its state is set here. Idle comes last, so that after
// SetCanMove(true) she still waits for a tap with her input off.
void Character::Start() {
  if (CharacterMovement* m = _characterMovement.get()) m->SetCanMove(true);
  if (CameraController* camera = CameraController::Instance.get()) {
    camera->camTarget = &transform();
    camera->_currentState = StateCamera::Follow;
  }
  if (ClothController* train = _clothController.get()) train->ChangeColor(_selfMaterial);
  Idle();
}

// A tap also drops an unfinished sideways move, as InputMoveEnable(true) sets the steering target
// back to her own x.
void Character::TryMove() {
  if (_currentMovementState == MovementStates::Flying) return;
  _currentMovementState = MovementStates::Running;
  if (CharacterMovement* m = _characterMovement.get()) m->InputMoveEnable(true);
  if (CharacterAnimator* a = _animator.get()) a->WalkAnimation();
}

void Character::Idle() {
  if (_currentMovementState == MovementStates::Flying) return;
  _currentMovementState = MovementStates::Standing;
  if (CharacterMovement* m = _characterMovement.get()) m->InputMoveEnable(false);
  if (CharacterAnimator* a = _animator.get()) a->IdleAnimation();
}

// Flying is set first, so taps during the half-second move are ignored. SetCanMove(false) stops
// her own steps, which would pull against the tween.
void Character::SitOnSwing(Transform* sitPoint) {
  _currentMovementState = MovementStates::Flying;
  CharacterMovement* m = _characterMovement.get();
  if (m) m->SetCanMove(false);
  if (CharacterAnimator* a = _animator.get()) a->HangAnimation();
  if (!m || !sitPoint) return;
  _swingSeat = sitPoint;
  m->MoveTo(sitPoint->position(), 0.5f, [this] { SitOnSwingIdle(_swingSeat.get()); });
}

// The seat may have moved on since MoveTo was given its position, so the gap is measured now and
// kept, and she does not jump.
void Character::SitOnSwingIdle(Transform* sitPoint) {
  if (CharacterMovement* m = _characterMovement.get()) m->SetFollowTarget(sitPoint);
  if (CharacterAnimator* a = _animator.get()) a->SitAnimation();
  OnFlyStart.Raise();
}

void Character::SitOutSwing(vec3 outPosition) {
  OnFlyEnd.Raise();
  if (CharacterAnimator* a = _animator.get()) a->SitOutAnimation();
  CharacterMovement* m = _characterMovement.get();
  if (!m) return;
  // Has to end before the new move: while she follows, each physics step would put her back at the
  // seat.
  m->StopFollowing();
  _swingOutPosition = outPosition;
  m->MoveTo(outPosition, 0.5f, [this] { SitOutSwingComplete(_swingOutPosition); });
  m->RotateTo(vec3(0), 0.5f, nullptr);
}

// Taps and lifts in the air were dropped by the Flying guard, so the button is read here: a finger
// still down sets her running, otherwise she stands.
void Character::SitOutSwingComplete(vec3 outPosition) {
  if (CharacterMovement* m = _characterMovement.get()) {
    // Placed first, because SetCanMove(true) takes the x she is at as the new steering target.
    m->SetCurrentPosition(outPosition);
    m->SetCanMove(true);
  }
  // The state goes first so that the Flying guard lets the call through.
  if (Input::GetMouseButton(0)) {
    _currentMovementState = MovementStates::Running;
    TryMove();
  } else {
    _currentMovementState = MovementStates::Standing;
    Idle();
  }
}

void Character::FinishMoving(Transform* targetPoint, std::function<void()> callBack) {
  _currentMovementState = MovementStates::Flying;
  CharacterMovement* m = _characterMovement.get();
  if (!m) return;
  // Must come before MoveTo, which switches the character controller on for the walk; the other
  // way round it would end up off. She walks although _isCanMove is false, as FixedUpdate tests
  // _isCustomMove first.
  m->SetCanMove(false);
  _onFinishReached = std::move(callBack);
  m->MoveTo(targetPoint, [this] { FinishReached(); });
}

// The stored call is taken out before it runs, so a FinishMoving started from inside it keeps its
// own callback. The animator is called directly because Idle() would return at the Flying guard.
void Character::FinishReached() {
  const std::function<void()> callBack = std::exchange(_onFinishReached, nullptr);
  if (callBack) callBack();
  if (CharacterAnimator* a = _animator.get()) a->IdleAnimation();
}

void Character::FailState() {
  _currentMovementState = MovementStates::Flying;
  if (CharacterMovement* m = _characterMovement.get()) m->SetCanMove(false);
  if (CharacterAnimator* a = _animator.get()) a->IdleAnimation();
}

void Character::PlaceCrown(Transform* crown) {
  if (CharacterAnimator* a = _animator.get()) a->PlaceCrown(crown);
}

// Only stores the train. Its colour is set in Start, so it has to arrive before that to be
// recoloured.
void Character::AttachCloth(ClothController* clothController) { _clothController = clothController; }

void Character::CollectItemHandle() {
  if (ClothController* train = _clothController.get()) train->AddSegment();
}

ClothWearer* ClothWearer::Current() { return Character::instance.get(); }

void Character::FailZoneHandle() {
  if (GameManager* gm = GameManager::instance.get()) gm->Fail();
}

void Character::Bind(TypeBuilder<Character>& b) {
  b.Field(REFLECT(_characterMovement));
  b.Field(REFLECT(_clothController));
  b.Field(REFLECT(_animator));
  b.Field(REFLECT(_selfMaterial));
  b.Field(REFLECT(_currentMovementState));
  b.Method(REFLECT(TryMove));
  b.Method(REFLECT(Idle));
  b.Method(REFLECT(FailState));
}

// ------------------------------------------------------------------ spawn point

void PlayerPointController::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void PlayerPointController::Start() {
  selectedCharacterIndex = engine().prefs().GetInt("SelectedCharactere", 0);
  if (characters.empty()) {
    Log::Error("PlayerPointController: no character templates; nobody runs");
    return;
  }
  int index = selectedCharacterIndex;
  // A choice the list does not hold (a store from another build, say) still puts a runner on
  // the track: the first character, as on a first launch.
  if (index < 0 || index >= static_cast<int>(characters.size()) || !characters[static_cast<std::size_t>(index)]) {
    Log::Error("SelectedCharactere " + std::to_string(index) + " is not among the " +
               std::to_string(characters.size()) + " characters; the first one runs");
    // Only the local index falls back; selectedCharacterIndex keeps what was stored. With three
    // characters, a stored 3 logs the error and entry 0 runs.
    index = 0;
  }
  // Entry 0 can itself be empty, hence this second test. She takes the point's position but not
  // its rotation.
  if (const TemplateRef& t = characters[static_cast<std::size_t>(index)])
    engine().Instantiate(*t, transform().position(), quat(1, 0, 0, 0));
}

void PlayerPointController::Bind(TypeBuilder<PlayerPointController>& b) {
  b.Field(REFLECT(characters));
  b.Field(REFLECT(selectedCharacterIndex));
}

}  // namespace game
