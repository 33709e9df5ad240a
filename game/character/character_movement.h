#pragma once
// The runner's movement: following a seat, the scripted finish walk, and running
// forward while a finger is held, steering after the swipes within the track;
// and the collision handler that turns trigger volumes into events.
#include <functional>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

// Turns the trigger volumes the runner enters into events, by their tags.
class CharacterCollisionHandler : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(CharacterCollisionHandler);

 public:
  engine::Event<> OnFinishPlaceHandle;
  engine::Event<> OnFailHandle;          // "Fail"
  engine::Event<> OnOffGravityHandle;
  engine::Event<> OnEnableGravityHandle;
  engine::Event<> OnHandleCollectItem;   // "HairAdder"

  void OnTriggerEnter(engine::Collider& other) override;
};

// Kept for scenes that carry it; the speed lives on the movement.
class CharacterSpeedController : public engine::Component {
  REFLECT_TYPE(CharacterSpeedController);
};

class CharacterMovement : public engine::Component {
  REFLECT_TYPE(CharacterMovement);

 public:
  void Start() override;
  void OnDisable() override;
  void FixedUpdate() override;

  void SetCanMove(bool isCanMove);
  void InputMoveEnable(bool isEnable);
  void ShiftCalculate(float shift);
  void SetTargetMovePositionX(float xPosition);
  void MoveTo(engine::vec3 position, float time, std::function<void()> onComplete);
  void RotateTo(engine::vec3 euler, float time, std::function<void()> onComplete);
  // The scripted walk to a point; each walk halves the forward speed again.
  void MoveTo(engine::Transform* point, std::function<void()> onArrive);
  void SetFollowTarget(engine::Transform* followTarget);
  void StopFollowing();
  void SetCurrentPosition(engine::vec3 pos);
  void SetSpeed(float speed);
  void Initialize(float maxMoveDistance);
  void FailZoneHandle();
  void ClearParams();

  // What the runner and the tests read.
  bool isCanMove() const { return _isCanMove; }
  bool isMoveByInput() const { return _isMoveByInput; }
  bool isGrounded() const { return _isGrounded; }
  bool isFollowing() const { return _isFollow; }
  bool isCustomMoving() const { return _isCustomMove; }
  float targetMovePositionX() const { return _targetMovePositionX; }
  float horizontalMoveDistance() const { return _horizontalMoveDistance; }
  float horizontalMoveShift() const { return _horizontalMoveShift; }
  float currentMoveShift() const { return _currentMoveShift; }
  float downVelocity() const { return _downVelocity; }
  float forwardMovespeed() const { return _forwardMovespeed; }
  engine::vec2 shiftLimits() const { return _shiftLimits; }
  const engine::Tween& moveTween() const { return _moveTween; }

 private:
  void Follow();
  void CutomMoving(float dt);
  void HorizontalMoving(float dt);
  void MoveShiftLerp(float dt);
  void GroundCheck();
  void VerticalMoving(float dt);
  void Moving();
  void EnableController(bool on);
  float X() const { return transform().position().x; }

  engine::Ref<engine::CharacterController> _characterController;
  engine::Ref<engine::Rigidbody> _selfRigidbody;
  engine::AnimationCurve _horizontalMoveCurve;
  engine::vec2 _shiftLimits{0.0f};
  engine::LayerMask _groundLayerMask;
  float _groundRayLength = 10;
  float _gravity = -9.81f;
  float _horizontalMoveSpeed = 0;
  float _forwardMovespeed = 15;
  float _downVelocity = 0;
  float _targetMovePositionX = 0;
  float _horizontalMoveDistance = 0;
  float _horizontalMoveShift = 0;
  float _currentMoveShift = 0;
  float _horizontalDistanceRemainPercent = 0;
  float _maxHorizontalMoveDistance = 0;
  bool _isGrounded = false;
  bool _isCanMove = false;
  bool _isMoveByInput = false;
  engine::vec3 _targetMoveMotion{0.0f};
  engine::Ref<engine::Transform> _followTarget;
  bool _isFollow = false;
  bool _isCustomMove = false;
  engine::Ref<engine::Transform> _customMovePoint;
  engine::vec3 _followPositionShift{0.0f};
  engine::vec3 BodyPosition() const;
  engine::quat BodyRotation() const;
  engine::Tween _moveTween;
  engine::Tween _rotateTween;
  std::function<void()> _customMoveCallBack;
  engine::Ref<CharacterCollisionHandler> _collisionHandler;
  float _horSpeed = 0;
};

}  // namespace game
