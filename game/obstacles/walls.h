#pragma once
// Walls that turn see-through: the wall's two looks, a trigger that turns a wall
// see-through for good, and the camera-side mask that clears the view of the runner.
// Also a keyboard-and-mouse test controller for a body-driven character.
#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

class MaterialControl : public engine::Component {
  REFLECT_TYPE(MaterialControl);

 public:
  engine::Ref<engine::MeshRenderer> meshRenderer;  // its own renderer when unset
  std::shared_ptr<engine::Material> opaque;
  std::shared_ptr<engine::Material> transparent;

  void Awake() override;
  void SetMask(bool value);
};

class GuilotuneHider : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(GuilotuneHider);

 public:
  engine::Ref<game::MaterialControl> MaterialControl;  // the wall this trigger turns see-through
  void OnTriggerEnter(engine::Collider& other) override;
};

class MaskControl : public engine::Component {
  REFLECT_TYPE(MaskControl);

 public:
  engine::Ref<engine::Transform> player;
  engine::Ref<engine::Transform> mask;
  engine::Ref<engine::Transform> camera;
  engine::LayerMask playerMask;
  engine::vec3 maskDir{0.0f};
  engine::Ref<MaterialControl> wall;
  float maskSize = 4;   // kept as a scale, applied to nothing
  float maskFade = 10;  // not applied either

  void Start() override;
  void Update() override;

 private:
  engine::vec3 _maskScale{4.0f};
};

class PlayerControlTPS : public engine::Component {
  REFLECT_TYPE(PlayerControlTPS);

 public:
  float speed = 1.5f;
  float acceleration = 100;
  engine::Ref<engine::Transform> bodyTransform;
  float smooth = 3;
  bool useSmooth = false;
  std::string jumpButton = "Space";
  float jumpForce = 10;
  float jumpDistance = 1.2f;
  engine::Ref<engine::Transform> cameraParent;
  engine::LayerMask ignoreMask;
  engine::vec3 direction{0.0f};
  engine::Ref<engine::Rigidbody> body;

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  void Turn(float dt);
};

}  // namespace game
