/*
 * Moves the runner in physics steps in one of three ways, tested in this order: glued to a seat,
 * walking to a point, or steered by input. The steered step gathers gravity, forward speed and a
 * sideways shift in _targetMoveMotion, and Moving hands that to the character controller and
 * clears it. Timed moves run beside this as tweens on the rigidbody, so Character turns the
 * steered step off first. The collision handler turns trigger tags into events, and a fail zone
 * leaves the body to physics.
 */
#include "game/character/character_movement.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace game {
using namespace engine;

// ------------------------------------------------------------------ collision handler

void CharacterCollisionHandler::OnTriggerEnter(Collider& other) {
  const GameObject& go = other.gameObject();
  if (go.CompareTag("Fail")) {
    Log::Info("Fail");
    OnFailHandle.Raise();
  } else if (go.CompareTag("HairAdder")) {
    OnHandleCollectItem.Raise();
  }
}

void CharacterCollisionHandler::Bind(TypeBuilder<CharacterCollisionHandler>&) {}
void CharacterSpeedController::Bind(TypeBuilder<CharacterSpeedController>&) {}

// ------------------------------------------------------------------ movement

void CharacterMovement::Start() {
  _collisionHandler = GetComponent<CharacterCollisionHandler>();
  // Subscribed once: a movement enabled again after a disable no longer hears fail zones.
  if (CharacterCollisionHandler* h = _collisionHandler.get()) h->OnFailHandle.Subscribe(this, &CharacterMovement::FailZoneHandle);
  // Kept as the base, so that repeated SetSpeed calls do not build on each other's result.
  _horSpeed = _horizontalMoveSpeed;
  // The full steering width, by which MoveShiftLerp scales: limits of -2 and 2 give 4.
  _maxHorizontalMoveDistance = std::abs(_shiftLimits.x - _shiftLimits.y);
  SetTargetMovePositionX(0);
}

void CharacterMovement::OnDisable() {
  if (CharacterCollisionHandler* h = _collisionHandler.get())
    h->OnFailHandle.Unsubscribe(this, &CharacterMovement::FailZoneHandle);
  // The move and rotate tweens are linked to this component and die with its disable.
}

void CharacterMovement::FixedUpdate() {
  const float dt = Time::deltaTime();
  if (_isFollow) {
    Follow();
    return;
  }
  if (_isCustomMove) {
    CutomMoving(dt);
    return;
  }
  if (!_isCanMove) return;
  GroundCheck();
  VerticalMoving(dt);
  if (_isMoveByInput) {
    _targetMoveMotion.z = _forwardMovespeed * dt;
    HorizontalMoving(dt);
  }
  Moving();
}

void CharacterMovement::EnableController(bool on) {
  if (CharacterController* c = _characterController.get()) c->SetEnabled(on);
}

// InputMoveEnable switches the same controller and the last call wins: Character::Start lets her
// move, then its Idle turns the controller off until a tap.
void CharacterMovement::SetCanMove(bool isCanMove) {
  _isCanMove = isCanMove;
  EnableController(isCanMove);
  if (isCanMove) ClearParams();
}

void CharacterMovement::InputMoveEnable(bool isEnable) {
  _isMoveByInput = isEnable;
  EnableController(isEnable);
  if (isEnable) ClearParams();
}

// Swipes add to the target, not to her position, so quick ones add up before she gets there: with
// an upper limit of 2, a target of 1.5 and a shift of 1 give 2. The lower limit must be in x, as
// std::clamp needs its bounds in order.
void CharacterMovement::ShiftCalculate(float shift) {
  const float x = X();
  if (shift > 0 && x == _shiftLimits.y) return;
  if (shift < 0 && x == _shiftLimits.x) return;
  if (shift == 0 && !_isCanMove) return;
  SetTargetMovePositionX(std::clamp(_targetMovePositionX + shift, _shiftLimits.x, _shiftLimits.y));
}

// The distance is measured when a target is set and does not shrink as she moves; MoveShiftLerp
// takes its pace from it.
void CharacterMovement::SetTargetMovePositionX(float xPosition) {
  _targetMovePositionX = xPosition;
  _horizontalMoveDistance = xPosition - X();
}

void CharacterMovement::MoveTo(vec3 position, float time, std::function<void()> onComplete) {
  Rigidbody* body = _selfRigidbody.get();
  if (!body) return;
  // The body's own move, on calls that hold only this component: the tween is linked to it.
  _moveTween = DoVector3([this] { return BodyPosition(); },
                         [this](const vec3& p) {
                           if (Rigidbody* b = _selfRigidbody.get()) b->MovePosition(p);
                         },
                         position, time)
                   .SetClock(TweenClock::Physics)
                   .SetLink(this, LinkBehaviour::KillOnDisable);
  if (onComplete) _moveTween.OnComplete(std::move(onComplete));
}

vec3 CharacterMovement::BodyPosition() const {
  const Rigidbody* b = _selfRigidbody.get();
  return b ? b->position() : vec3(0);
}

quat CharacterMovement::BodyRotation() const {
  const Rigidbody* b = _selfRigidbody.get();
  return b ? b->rotation() : quat(1, 0, 0, 0);
}

void CharacterMovement::RotateTo(vec3 euler, float time, std::function<void()> onComplete) {
  Rigidbody* body = _selfRigidbody.get();
  if (!body) return;
  _rotateTween = DoRotation([this] { return BodyRotation(); },
                             [this](const quat& q) {
                               if (Rigidbody* b = _selfRigidbody.get()) b->MoveRotation(q);
                             },
                             euler, time, RotateMode::Fast)
                     .SetClock(TweenClock::Physics)
                     .SetLink(this, LinkBehaviour::KillOnDisable);
  if (onComplete) _rotateTween.OnComplete(std::move(onComplete));
}

// Walks by controller steps, not by a tween, and arrives once her z reaches the point's, so the
// point should lie ahead along z. The halved speed stays: 6 becomes 3, and a second call makes it
// 1.5.
void CharacterMovement::MoveTo(Transform* point, std::function<void()> onArrive) {
  _customMovePoint = point;
  _customMoveCallBack = std::move(onArrive);
  _isCustomMove = true;
  EnableController(true);
  _forwardMovespeed *= 0.5f;
}

void CharacterMovement::SetFollowTarget(Transform* followTarget) {
  _followTarget = followTarget;
  if (followTarget) _followPositionShift = transform().position() - followTarget->position();
  _isFollow = true;
}

void CharacterMovement::StopFollowing() {
  _followTarget = nullptr;
  _isFollow = false;
}

void CharacterMovement::SetCurrentPosition(vec3 pos) {
  transform().SetPosition(pos);
  transform().SetEulerAngles(vec3(0));
}

// A speed of 0.5 gives the base: with a base of 10, 0 gives 5, 0.5 gives 10 and 1 gives 15.
void CharacterMovement::SetSpeed(float speed) { _horizontalMoveSpeed = (speed + 0.5f) * _horSpeed; }

void CharacterMovement::Initialize(float maxMoveDistance) { _maxHorizontalMoveDistance = maxMoveDistance; }

void CharacterMovement::FailZoneHandle() {
  if (Rigidbody* body = _selfRigidbody.get()) {
    body->isKinematic = false;
    body->useGravity = true;
  }
  // Ends the steps that would otherwise go on moving her during the fall.
  SetEnabled(false);
}

// Aims at the x she is at, so she does not slide on to an old target when control returns.
// _downVelocity is left as it is.
void CharacterMovement::ClearParams() {
  _horizontalMoveDistance = 0;
  _targetMoveMotion = vec3(0);
  const Rigidbody* body = _selfRigidbody.get();
  SetTargetMovePositionX(body ? body->position().x : X());
}

void CharacterMovement::Follow() {
  const Transform* target = _followTarget.get();
  if (!target) return;
  // Glued to the seat: placed, not swept, like a body whose pose is set outright.
  transform().SetPositionAndRotation(target->position() + _followPositionShift, target->rotation());
}

void CharacterMovement::CutomMoving(float dt) {
  _targetMoveMotion.z = _forwardMovespeed * dt;
  const float x = X();
  if (x < -0.05f || x > 0.05f) {
    // Drifts to the middle by a share of what is left: with dt 0.02 and speed 10, f is 0.02, so
    // from x 1 she moves 0.02 inwards.
    const float f = std::clamp(dt * _horizontalMoveSpeed * 0.1f, 0.0f, 1.0f);
    _targetMoveMotion.x = (x + (0 - x) * f) - x;
  }
  Moving();
  const Transform* point = _customMovePoint.get();
  if (point && transform().position().z >= point->position().z) {
    // Cleared before the callback, which may start another MoveTo whose flag must stand.
    _isCustomMove = false;
    VerticalMoving(dt);
    Moving();
    // Taken out, not copied: the call may hand over the next one.
    if (_customMoveCallBack) {
      const std::function<void()> callback = std::exchange(_customMoveCallBack, nullptr);
      callback();
    }
  }
}

void CharacterMovement::HorizontalMoving(float dt) {
  const float x = X();
  if (_targetMovePositionX - x == 0) {
    _horizontalMoveShift = 0;
    _currentMoveShift = 0;
    _horizontalDistanceRemainPercent = 0;
    _targetMoveMotion.x = 0;
    return;
  }
  const float x0 = x;
  MoveShiftLerp(dt);
  float newX;
  // The max and min stop her on the target: from 0.95 towards 1, a shift of 0.2 moves her only
  // 0.05.
  if (x > _targetMovePositionX) newX = std::max(x0 - _currentMoveShift, _targetMovePositionX);
  else newX = std::min(x0 + _currentMoveShift, _targetMovePositionX);
  _horizontalMoveShift = newX - x;
  _targetMoveMotion.x = _horizontalMoveShift;
}

// The step grows with the distance of the whole move, so short and wide moves take about equally
// long. With k 1, speed 10, dt 0.02 and width 4, a move of 1 goes at 0.05 a step and a move of 2
// at 0.1, 20 steps each. t eases the step in: at speed 2 it is 0.16, at speed 10 it clamps to 1
// and the full step comes at once.
void CharacterMovement::MoveShiftLerp(float dt) {
  const float s = _horizontalMoveSpeed;
  const float k = _horizontalMoveCurve.Evaluate(_horizontalDistanceRemainPercent);
  // Limits that coincide leave no width to steer in; a zero width would make every step NaN.
  const float r = _maxHorizontalMoveDistance > 0 ? std::abs(_horizontalMoveDistance) / _maxHorizontalMoveDistance : 0.0f;
  _horizontalMoveShift = k * (dt * s) * r;
  const float t = std::clamp((k + 1) * (k * s) * (dt * s), 0.0f, 1.0f);
  _currentMoveShift = _currentMoveShift + (_horizontalMoveShift - _currentMoveShift) * t;
}

void CharacterMovement::GroundCheck() {
  _isGrounded = Physics::Raycast(transform().position(), vec3(0, -1, 0), _groundRayLength, _groundLayerMask);
}

void CharacterMovement::VerticalMoving(float dt) {
  // _gravity is a fixed speed on the ground, which keeps her pressed to it, and an acceleration in
  // the air: at -10 and dt 0.02 she is pushed down 0.2 a step, and the first step off an edge has
  // a speed of -10.2.
  if (_isGrounded) _downVelocity = _gravity;
  else _downVelocity += _gravity * dt;
  _targetMoveMotion.y = _downVelocity * dt;
}

void CharacterMovement::Moving() {
  if (CharacterController* c = _characterController.get()) c->Move(_targetMoveMotion);
  // Cleared even without a controller, so no motion carries over into the next step.
  _targetMoveMotion = vec3(0);
}

void CharacterMovement::Bind(TypeBuilder<CharacterMovement>& b) {
  b.Field(REFLECT(_characterController));
  b.Field(REFLECT(_selfRigidbody));
  b.Field(REFLECT(_horizontalMoveCurve));
  b.Field(REFLECT(_shiftLimits));
  b.Field(REFLECT(_groundLayerMask));
  b.Field(REFLECT(_groundRayLength));
  b.Field(REFLECT(_gravity));
  b.Field(REFLECT(_horizontalMoveSpeed));
  b.Field(REFLECT(_forwardMovespeed));
  b.Field(REFLECT(_isCanMove));
  b.Method(REFLECT(SetCanMove));
  b.Method(REFLECT(InputMoveEnable));
  b.Method(REFLECT(SetSpeed));
}

}  // namespace game
