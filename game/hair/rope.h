#pragma once
// Rope bones: a strand of bones under a root hangs and swings physically. At creation the
// root makes, for every bone below it, a rigid sphere held at its distance from the bone
// above by a small spring-and-damper joint, and each frame the bones take their copies'
// poses. A friction joint bleeds speed off a body each physics step.
#include <vector>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"

namespace game {

class RopeRoot : public engine::Component {
  REFLECT_TYPE(RopeRoot);

 public:
  // The one object every rope's copies live under, made by the first rope that finds none.
  static inline engine::RunStatic<engine::Ref<engine::GameObject>> RigidBodyContainer;

  float RigidbodyMass = 1;
  float ColliderRadius = 0.1f;
  float JointSpring = 0.1f;
  float JointDamper = 5;
  engine::vec3 RotationOffset{0.0f};
  engine::vec3 PositionOffset{0.0f};
  std::vector<engine::Ref<engine::Transform>> CopySource;       // the copies, in build order
  std::vector<engine::Ref<engine::Transform>> CopyDestination;  // the bones, in the same order

  void Awake() override;
  void Update() override;

 private:
  void AddChildren(engine::Transform& parent);
};

// Holds its body at `Distance` from an anchor, pulls it with a share of gravity and damps
// its swing.
class DistanceJoint3D : public engine::Component {
  REFLECT_TYPE(DistanceJoint3D);

 public:
  engine::Ref<engine::Transform> ConnectedRigidbody;
  bool DetermineDistanceOnStart = true;
  float Distance = 0;
  float Spring = 0.1f;
  float Damper = 5;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

 private:
  engine::Ref<engine::Rigidbody> _body;
};

// Takes `Friction` (0..1) of its body's linear and angular speed away each physics step.
class FrictionJoint3D : public engine::Component {
  REFLECT_TYPE(FrictionJoint3D);

 public:
  float Friction = 0;

  void Awake() override;
  void FixedUpdate() override;

 private:
  engine::Ref<engine::Rigidbody> _body;
};

}  // namespace game
