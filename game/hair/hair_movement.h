#pragma once
// The hair runner's movement: forward while a finger is held, down under gravity, the
// finish and fail volumes, on and off a swing, and the revive; the finger as movement
// states and a sideways difference the hair swings with; and the overhead camera.
#include "game/hair/runner_events.h"
#include "platform/anim/anim.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

class CharacterInputController;

class CharacterMovementController : public engine::Component,
                                    public engine::TriggerListener,
                                    public HairRunnerEvents,
                                    public RevivableRunner {
  REFLECT_TYPE(CharacterMovementController);

 public:
  static inline engine::InstanceSlot<CharacterMovementController> instance;

  engine::Ref<engine::CharacterController> _characterController;
  engine::LayerMask groundLayerMask;
  float groundRayLength = 10;
  float gravity = -9.81f;
  float speed = 15;
  // Written by the fail and gravity volumes; the fall reads `gravity`.
  float gravityModifier = -9.81f;
  engine::Ref<CharacterInputController> characterInputController;
  engine::Ref<engine::Rigidbody> _rigidbody;
  engine::Ref<engine::Animator> _animator;
  States _currentMovementState = States::None;
  engine::vec3 revivePos{0.0f};
  engine::vec3 downVelocity{0.0f};
  bool grounded = false;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void UpdateMovementState(States currentState);
  void SitOnSwing(engine::Transform* _transform);
  void SitOutSwing(engine::vec3 _position);
  void Revive() override;
  bool CanPlay() const;

  States state() const { return _currentMovementState; }
  const engine::Tween& swingTween() const { return _swingTween; }

 private:
  static constexpr float kOutOfTheWorld = -12.0f;  // a height below every fail volume of the levels
  void SetAnimatorBool(const char* parameter, bool value);
  void Fall();  // the run ends: the lose panel follows

  engine::Tween _swingTween;
  // The body's settings before a swing, given back on landing.
  bool _bodyWasKinematic = true;
  bool _bodyUsedGravity = false;
  bool _revived = false;
};

class CharacterInputController : public engine::Component {
  REFLECT_TYPE(CharacterInputController);

 public:
  static inline engine::InstanceSlot<CharacterInputController> instance;

  float dragSpeed = 0;
  engine::Ref<CharacterMovementController> characterMovement;
  engine::vec3 newPos{0.0f};
  engine::vec3 startTouchPos{0.0f};
  engine::vec3 currentTouchPos{0.0f};
  bool canMove = false;
  float touchesDifference = 0;
  engine::vec3 currentTouchePosTemp{0.0f};

  void Awake() override;
  void Update() override;

  void checkForInput();
  engine::vec3 getNewPos() const { return newPos; }
  bool canPlayerMove() const { return canMove; }
  float getTouchesDiference() const { return touchesDifference; }
};

// The overhead camera: stays `height` above the player.
class CameraControl : public engine::Component {
  REFLECT_TYPE(CameraControl);

 public:
  engine::Ref<engine::Transform> player;
  float smooth = 2;
  float height = 15;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void FailZoneHandle(float value);
};

}  // namespace game
