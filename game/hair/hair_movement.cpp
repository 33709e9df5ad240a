/*
 * Turns the finger's press, drag and release into the runner's movement and carries her through
 * swings, finish, falls and revival. The input component sets Running or Stoping on the movement
 * component, whose fixed step moves her forward and applies gravity. Sitting on a swing sets
 * Flying, which shuts out both input and gravity until the move off the seat completes. Static
 * events tell the level flow, swing triggers and cameras what happened, so listeners must
 * unsubscribe when disabled.
 */
#include "game/hair/hair_movement.h"

#include "game/character/character.h"
#include "game/flow/game_manager.h"
#include "game/obstacles/swing_events.h"
#include "platform/input/input.h"
#include "prototype/audio/audio_layer.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;

// ------------------------------------------------------------------ CharacterMovementController

RevivableRunner* RevivableRunner::Current() { return CharacterMovementController::instance.get(); }

void CharacterMovementController::Awake() {
  if (!instance.Claim(this, SecondInstance::DestroyObject)) return;
  characterInputController = GetComponent<CharacterInputController>();
}

void CharacterMovementController::Start() {
  _animator = GetComponentInChildren<Animator>();
  _rigidbody = GetComponent<Rigidbody>();
  if (CameraController* camera = CameraController::Instance.get()) camera->camTarget = &transform();
}

void CharacterMovementController::OnEnable() {
  SeatEvents::OnEndedFlying.Subscribe(this, &CharacterMovementController::SitOutSwing);
}

void CharacterMovementController::OnDisable() {
  SeatEvents::OnEndedFlying.Unsubscribe(this, &CharacterMovementController::SitOutSwing);
  // The swing's move is linked to this component and dies with its disable.
}

// With no game manager she counts as not playing: she neither runs nor falls out of the world,
// though gravity still acts on her.
bool CharacterMovementController::CanPlay() const {
  const GameManager* gm = GameManager::instance.get();
  return gm && gm->currentGameState == GameState::play;
}

void CharacterMovementController::FixedUpdate() {
  CharacterController* body = _characterController.get();
  const float dt = Time::deltaTime();
  if (_currentMovementState == States::Running && CanPlay() && body) body->Move(transform().forward() * speed * dt);
  // On a swing the tween and then the seat carry her. Going on to the gravity below would drag her
  // off it.
  if (_currentMovementState == States::Flying) return;
  // Revived, she may fall through the fail volume that fired already: far below it the run ends
  // all the same, and a revive puts her back where that volume's would.
  if (_revived && transform().position().y < kOutOfTheWorld && CanPlay()) Fall();
  grounded = Physics::Raycast(transform().position(), vec3(0, -1, 0), groundRayLength, groundLayerMask);
  // On the ground the fall speed is held at gravity instead of zero, which keeps pressing her onto
  // the track without building up. With gravity at -10 and a step of 0.02 s she is pushed down 0.2
  // each step, and the first step in the air has a speed of -10.2.
  if (grounded) downVelocity.y = gravity;
  else downVelocity.y += gravity * dt;
  if (body) body->Move(downVelocity * dt);
}

void CharacterMovementController::OnTriggerEnter(Collider& other) {
  GameObject& volume = other.gameObject();
  if (volume.CompareTag("Finish")) {
    Log::Info("Rechead finish line");
    AudioController::PlaySound("LevelComplete", StreamGroup::FX, 1.0f, false, 1.0f);
    if (Rigidbody* body = _rigidbody.get()) body->SetVelocity(vec3(0));
    OnWin.Raise(1.0f);
  }
  if (volume.CompareTag("Fail")) {
    other.SetEnabled(false);  // fires once
    // The volume's first child marks where she gets up, then the level's start point is tried. The
    // place is stored before Fall and kept, because the later fall out of the world in FixedUpdate
    // chooses none and relies on this one.
    if (volume.transform().childCount() > 0) revivePos = volume.transform().GetChild(0)->position();
    else if (const PlayerPointController* start = PlayerPointController::instance.get()) revivePos = start->getPos();
    else revivePos = transform().position();  // no start point in the level: she gets up where she fell
    Fall();
  }
  if (volume.CompareTag("OffGravity")) {
    gravityModifier = 0;
    Log::Info("OffGravity");
  }
  if (volume.CompareTag("OnGravity") || volume.CompareTag("Ground")) {
    gravityModifier = -9.81f;
    Log::Info("OnGravity");
  }
}

// Shared by fail volumes and the depth check in FixedUpdate. The game process is ended before
// OnFail is raised, so listeners run after that call.
void CharacterMovementController::Fall() {
  gravityModifier = -9.81f;
  if (GameManager* gm = GameManager::instance.get()) gm->EndGameProcess();
  OnFail.Raise(0.0f);
  if (Animator* a = _animator.get()) a->SetTrigger("Fail");
}

void CharacterMovementController::SetAnimatorBool(const char* parameter, bool value) {
  if (Animator* a = _animator.get()) a->SetBool(parameter, value);
}

void CharacterMovementController::UpdateMovementState(States currentState) {
  // Presses and releases during a ride are dropped here. Otherwise lifting the finger would
  // replace Flying with Stoping, and FixedUpdate would pull her down from the seat. Only the end
  // of SitOutSwing leaves Flying.
  if (_currentMovementState == States::Flying) return;
  _currentMovementState = currentState;
  if (currentState == States::Stoping) {
    SetAnimatorBool("Run", false);
    OnFollowMe.Raise(StateCamera::Free, 1.0f);
  } else if (currentState == States::Running) {
    SetAnimatorBool("Run", true);
    OnFollowMe.Raise(StateCamera::Follow, 1.0f);
  }
}

void CharacterMovementController::SitOnSwing(Transform* _transform) {
  // Set directly and first, so that input and gravity already let go of her during the half second
  // it takes to reach the seat.
  _currentMovementState = States::Flying;
  if (Rigidbody* body = _rigidbody.get()) {
    // Kept for SitOutSwing to restore. This must not run again during a ride, or the ride's own
    // settings would be saved as the earlier ones; HairSwingTrigger checks for Flying before it
    // calls.
    _bodyWasKinematic = body->isKinematic;
    _bodyUsedGravity = body->useGravity;
    body->useGravity = false;
    body->isKinematic = true;
  }
  SetAnimatorBool("Hang", true);
  if (!_transform) return;
  Ref<Transform> seat(_transform);
  Ref<CharacterMovementController> self(this);
  // The target is the seat's position at this moment, not followed afterwards. That works because
  // HairSwingTrigger sets the seat moving only on the OnFlying raised at the end.
  _swingTween = DoMove(&transform(), _transform->position(), 0.5f)
                    .SetEase(Ease::Linear)
                    .SetLink(this, LinkBehaviour::KillOnDisable)
                    .OnComplete([self, seat] {
                      CharacterMovementController* c = self.get();
                      if (!c) return;
                      // Attached before OnFlying is raised, so she is already the seat's child
                      // when it starts to move.
                      if (Transform* s = seat.get()) c->transform().SetParent(s, true);
                      c->SetAnimatorBool("Hang", false);
                      c->SetAnimatorBool("Swing", true);
                      c->SetAnimatorBool("Run", false);
                      OnFlying.Raise(true);
                    });
}

// Called through SeatEvents with the place to land. She stays Flying and attached to the seat
// until the move completes, so input and gravity are still held off on the way down.
void CharacterMovementController::SitOutSwing(vec3 _position) {
  OnFlying.Raise(false);
  SetAnimatorBool("Swing", false);
  SetAnimatorBool("Hang", true);
  Ref<CharacterMovementController> self(this);
  _swingTween = DoMove(&transform(), _position, 0.5f)
                    .SetEase(Ease::Linear)
                    .SetLink(this, LinkBehaviour::KillOnDisable)
                    .OnStart([self] {
                      if (CharacterMovementController* c = self.get()) {
                        const vec3 e = c->transform().eulerAngles();
                        // Takes off the roll she has from the seat, keeping pitch and heading, so
                        // she lands upright from side to side.
                        c->transform().SetEulerAngles(vec3(e.x, e.y, 0));
                      }
                    })
                    .OnComplete([self] {
                      CharacterMovementController* c = self.get();
                      if (!c) return;
                      c->SetAnimatorBool("Hang", false);
                      c->transform().SetParent(nullptr, true);
                      // The finger may have gone down or up during the ride, when
                      // UpdateMovementState ignored it, so its present state is read afresh.
                      const States next = Input::GetMouseButton(0) ? States::Running : States::Stoping;
                      // Written directly because UpdateMovementState returns at once while the
                      // state is Flying. The call after it then sets the animation and the camera.
                      c->_currentMovementState = next;
                      c->UpdateMovementState(next);
                      // The body goes back to what it was before the swing: a body left to the world's
                      // gravity would fall through the track under the capsule that moves her.
                      if (Rigidbody* body = c->_rigidbody.get()) {
                        body->useGravity = c->_bodyUsedGravity;
                        body->isKinematic = c->_bodyWasKinematic;
                      }
                    });
}

void CharacterMovementController::Revive() {
  // Arms the depth check in FixedUpdate for the rest of her life. She is moved before play
  // restarts, since a step taken in play while she was still below kOutOfTheWorld would make her
  // fall again.
  _revived = true;
  transform().SetPosition(revivePos);
  SetAnimatorBool("idle", true);
  if (GameManager* gm = GameManager::instance.get()) gm->StartGameProcess();
}

void CharacterMovementController::Bind(TypeBuilder<CharacterMovementController>& b) {
  b.Field(REFLECT(_characterController));
  b.Field(REFLECT(groundLayerMask));
  b.Field(REFLECT(groundRayLength));
  b.Field(REFLECT(gravity));
  b.Field(REFLECT(speed));
  b.Field(REFLECT(gravityModifier));
  b.Field(REFLECT(_currentMovementState));
  b.Method(REFLECT(Revive));
}

// ------------------------------------------------------------------ CharacterInputController

void CharacterInputController::Awake() {
  if (!instance.Claim(this, SecondInstance::DestroyObject)) return;
  characterMovement = GetComponent<CharacterMovementController>();
}

void CharacterInputController::Update() {
  checkForInput();
  if (Input::GetDeveloperKeyDown("T"))
    if (CharacterMovementController* m = GetComponent<CharacterMovementController>()) m->SetEnabled(true);
}

// One branch runs per frame, and the press comes first, so the frame of a press measures no drag.
void CharacterInputController::checkForInput() {
  CharacterMovementController* movement = characterMovement.get();
  if (Input::GetMouseButtonDown(0)) {
    canMove = true;
    if (movement) movement->UpdateMovementState(States::Running);
    startTouchPos = Input::mousePosition();
    // Measured from the press: the last touch's end would read as a flick of the whole gap.
    currentTouchePosTemp = startTouchPos;
  } else if (Input::GetMouseButton(0)) {
    currentTouchPos = Input::mousePosition();
    // Last frame's x minus this one's, so a move to the right is negative: from 100 to 130 gives
    // -30. It covers one frame only, as the temporary position is renewed below.
    touchesDifference = currentTouchePosTemp.x - currentTouchPos.x;
    // Distance is taken from the press, not from the last frame, so a finger that barely trembles
    // leaves newPos as it was. With dragSpeed 10 and an axis value of 2, newPos.x becomes about
    // 0.87.
    if (glm::distance(startTouchPos, currentTouchPos) > 1.0f)
      newPos = vec3(dragSpeed * Input::GetAxis("Mouse X") * 0.017453292f * 2.5f, 0, 0);
    currentTouchePosTemp = Input::mousePosition();
  } else if (Input::GetMouseButtonUp(0)) {
    // Without this the last frame's difference would stand after the finger has lifted and look
    // like a flick that goes on.
    touchesDifference = 0;
    canMove = false;
    if (movement) movement->UpdateMovementState(States::Stoping);
  }
}

void CharacterInputController::Bind(TypeBuilder<CharacterInputController>& b) { b.Field(REFLECT(dragSpeed)); }

// ------------------------------------------------------------------ CameraControl

void CameraControl::OnEnable() { CharacterMovementController::OnFail.Subscribe(this, &CameraControl::FailZoneHandle); }

void CameraControl::OnDisable() {
  CharacterMovementController::OnFail.Unsubscribe(this, &CameraControl::FailZoneHandle);
}

void CameraControl::FailZoneHandle(float) {}

// Runs after the frame's Update calls, so it sees where they left the player. The camera sits
// straight above at a fixed height and its rotation is left alone; with no player it stays put.
void CameraControl::LateUpdate() {
  if (const Transform* p = player.get()) {
    const vec3 at = p->position();
    transform().SetPosition(vec3(at.x, at.y + height, at.z));
  }
}

void CameraControl::Bind(TypeBuilder<CameraControl>& b) {
  b.Field(REFLECT(player));
  b.Field(REFLECT(smooth));
  b.Field(REFLECT(height));
}

}  // namespace game
