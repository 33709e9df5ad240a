#pragma once
// What changes the train from outside: the segment pick-up, the colour pick-up, the cut
// sensor that follows each segment, the sliding trap; and a simple test runner.
#include <memory>

#include "platform/cloth/cloth.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"

namespace game {

class ClothController;

// Vanishes when the runner touches it; the segment itself comes from the runner's handling
// of the "HairAdder" tag.
class SegmentPickUp : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(SegmentPickUp);

 public:
  int playerLayerIndex = 9;
  void OnTriggerEnter(engine::Collider& other) override;
};

// Slides back and forth between where it stands and endPosition, at `speed` units a second.
class TrapController : public engine::Component {
  REFLECT_TYPE(TrapController);

 public:
  float speed = 1;
  engine::vec3 endPosition{0.0f};

  void Start() override;
  void ActivateTrap();
  const engine::Tween& moveTween() const { return _moveTween; }
  // Where the slide will have taken the trap `seconds` from now.
  engine::vec3 PositionAfter(float seconds) const;

 private:
  engine::Tween _moveTween;
  engine::vec3 _startPosition{0.0f};
};

// The colour pick-up: gives the dress and the train its own material when the runner takes it.
class CollectableHairPiecesController : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(CollectableHairPiecesController);

 public:
  static inline engine::Event<engine::vec3> OnCreatePartile;

  std::shared_ptr<engine::Material> mat;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

// A plain test runner on a capsule controller, steered by the input axes; pick-ups on its
// layer lengthen the train.
class PlayerController : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(PlayerController);

 public:
  int pickUpLayerIndex = 12;
  engine::Ref<engine::CharacterController> characterController;
  engine::Ref<ClothController> clothController;
  int segmentsPerPickUp = 2;
  float sideSpeed = 10;
  float forwardSpeed = 10;
  float gravity = -9.81f;
  engine::LayerMask groundLayerMask;
  float groundRayLength = 10;
  engine::vec3 downVelocity{0.0f};
  bool grounded = false;

  void FixedUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

// Kept for scenes that carry it.
class HitController : public engine::Component {
  REFLECT_TYPE(HitController);

 public:
  void Start() override {}
  void Update() override {}
};

}  // namespace game
