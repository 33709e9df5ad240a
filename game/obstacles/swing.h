#pragma once
// Swings: the trigger that seats the runner, and the seat that flies her forward while a
// drag tilts it, then tells her where to get off.
#include <memory>
#include <vector>

#include "game/obstacles/swing_events.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"

namespace game {

class TriggerSwingController : public engine::Component, public engine::TriggerListener, public TriggerSwingEvents {
  REFLECT_TYPE(TriggerSwingController);

 public:
  engine::Ref<engine::Transform> sitPoint;
  void OnTriggerEnter(engine::Collider& other) override;
  bool handled() const { return _isCollisionHandle; }

 private:
  bool _isCollisionHandle = false;
};

class SeatController : public engine::Component, public SeatEvents {
  REFLECT_TYPE(SeatController);

 public:
  static constexpr float kFlightSpeed = 10;  // units a second; `speed` below is not used

  engine::Ref<engine::Transform> finish;
  bool isMoved = false;
  engine::Ref<engine::MeshRenderer> meshRenderer;  // its own renderer when unset
  engine::Ref<engine::Transform> curObj;
  engine::vec3 currentTouchPosition{0.0f};
  float offsetX = 0;
  float kof = 2;
  std::vector<std::shared_ptr<engine::Material>> mats;
  float speed = 6;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  void MoveStart();
  void MoveEnd();
  void RotationProcess();
  float CheckLimits(float newPositionX) const { return newPositionX; }
  const engine::Tween& rotateTween() const { return _rotateTween; }

 private:
  engine::vec3 PointerInWorld() const;

  engine::Ref<engine::Rigidbody> _selfRigidbody;
  engine::Ref<engine::Transform> _objToSimulateRoattion;
  engine::Ref<engine::Camera> _camera;
  engine::vec3 _rotationOnPrevMove{0.0f};
  engine::Tween _rotateTween;
};

// Kept for scenes that carry it.
class Swing : public engine::Component {
  REFLECT_TYPE(Swing);
};

}  // namespace game
