#pragma once
// Physics: colliders, rigid bodies, the capsule character controller, ray and
// line casts, trigger volumes. Game code includes only this header. Layers,
// their names and which pairs meet are core's (platform/core/layers.h).
//
// Every collider and body lives in the world while it is enabled on an active
// object and leaves it at once when disabled. Transforms are the truth for
// everything but dynamic bodies: moving a transform by hand teleports what it
// carries, and dynamic bodies write their pose back after each physics step.
// After each step, each pair of a trigger and another collider that began to
// overlap calls OnTriggerEnter on every enabled component of both objects that
// is a TriggerListener, once per overlap. A pair counts when at least one of the two can move (a
// body's, a controller, or moved since it entered the world) and their layers
// meet; colliders laid into a level together never trigger each other.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace engine {

class Rigidbody;
class PhysicsSystem;
namespace physics_detail {
struct ColliderState;
struct BodyState;
struct ShapeParams;
struct JointState;
}  // namespace physics_detail

class Collider;

// A component that hears colliders entering a trigger on its object (or its object
// entering one): derive from it beside Component.
class TriggerListener {
 public:
  virtual void OnTriggerEnter(Collider& other) = 0;

 protected:
  ~TriggerListener() = default;
};

struct RaycastHit {
  vec3 point{0.0f};
  vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;

  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

// World settings and queries.
class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Whether ray and line casts report trigger colliders.
  static inline RunStatic<bool> queriesHitTriggers{true};

  static vec3 gravity();
  static void SetGravity(const vec3& gravity);

  // Wall seconds the current world has spent inside the physics library's own step since
  // it was made (0 without a world): benchmarks tell the library's share from the engine's.
  static double librarySeconds();

  // The nearest collider on `layerMask` along the ray. A ray that starts inside
  // a solid shape does not report that shape.
  static bool Raycast(const vec3& origin, const vec3& direction, float maxDistance = kInfinity,
                      LayerMask layerMask = {}, RaycastHit* hit = nullptr);
  static bool Linecast(const vec3& from, const vec3& to, LayerMask layerMask = {}, RaycastHit* hit = nullptr);

  // The layer settings, by the names the game uses (they are core's Layers).
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  static void SetLayerName(int layer, std::string name);
};

// Base of every collider. Shape fields are in the object's space and follow
// its transform and scale; edits are picked up at the next step or query.
class Collider : public Component {
  REFLECT_TYPE(Collider);

 public:
  Collider();
  ~Collider() override;

  // A trigger reports overlaps and blocks nothing.
  bool isTrigger = false;

  // The enabled body this collider moves with, if any.
  Rigidbody* attachedRigidbody() const;

  // The world-space box around the shape as its transform places it now.
  void WorldBounds(vec3& min, vec3& max) const;

  void OnEnable() final;
  void OnDisable() final;

 protected:
  virtual void Describe(physics_detail::ShapeParams& out) const = 0;

  friend class PhysicsSystem;
  std::unique_ptr<physics_detail::ColliderState> state_;
};

class BoxCollider final : public Collider {
  REFLECT_TYPE(BoxCollider);

 public:
  vec3 center{0.0f};
  vec3 size{1.0f};

 protected:
  void Describe(physics_detail::ShapeParams& out) const override;
};

class SphereCollider final : public Collider {
  REFLECT_TYPE(SphereCollider);

 public:
  vec3 center{0.0f};
  float radius = 0.5f;

 protected:
  void Describe(physics_detail::ShapeParams& out) const override;
};

class CapsuleCollider final : public Collider {
  REFLECT_TYPE(CapsuleCollider);

 public:
  vec3 center{0.0f};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // the long axis: 0 = x, 1 = y, 2 = z

 protected:
  void Describe(physics_detail::ShapeParams& out) const override;
};

// A static triangle mesh (track pieces). Always static: it never joins a body.
class MeshCollider final : public Collider {
  REFLECT_TYPE(MeshCollider);

 public:
  std::vector<vec3> vertices;          // object space
  std::vector<std::uint32_t> indices;  // three per triangle

  // Replaces the mesh. The fields are read when the collider enters the world
  // and after SetMesh; edit them in place only before that.
  void SetMesh(std::vector<vec3> newVertices, std::vector<std::uint32_t> newIndices);

 protected:
  void Describe(physics_detail::ShapeParams& out) const override;

 private:
  std::uint32_t meshVersion_ = 0;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

struct RigidbodyConstraints {
  enum : std::uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
  };
};

// A body simulated by the world, made of the solid colliders on its own object.
// Settings fields take effect at the next physics step or body call.
class Rigidbody final : public Component {
  REFLECT_TYPE(Rigidbody);

 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass = 1.0f;
  bool useGravity = true;
  // Moved only by MovePosition/MoveRotation or its transform; pushes dynamic bodies.
  bool isKinematic = false;
  float drag = 0.0f;         // share of linear speed lost per second
  float angularDrag = 0.05f;  // share of angular speed lost per second
  std::uint32_t constraints = RigidbodyConstraints::None;

  vec3 velocity() const;
  void SetVelocity(const vec3& v);
  vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const vec3& w);

  bool freezeRotation() const {
    return (constraints & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation;
  }
  void SetFreezeRotation(bool freeze);

  // The body's pose in the world (its transform's while it is out of the world).
  vec3 position() const;
  quat rotation() const;
  // The body reaches the pose at the next physics step; a kinematic body sweeps
  // there with the matching velocity, so it pushes what it meets.
  void MovePosition(const vec3& position);
  void MoveRotation(const quat& rotation);

  void AddForce(const vec3& force, ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  physics_detail::BodyState& State() const;
  mutable std::unique_ptr<physics_detail::BodyState> state_;
};

struct CollisionFlags {
  enum : std::uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
};

// An upright capsule moved by Move: collides and slides along what it meets.
// It is a solid collider too (never a trigger; isTrigger is ignored): bodies
// hit it, rays find it, it enters triggers. Its centre is in the object's
// space; the capsule stays upright whatever the object's rotation.
class CharacterController final : public Collider {
  REFLECT_TYPE(CharacterController);

 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  vec3 center{0.0f};
  float skinWidth = 0.08f;  // gap kept between the capsule and what it touches
  float stepOffset = 0.3f;  // highest step climbed while walking on the ground
  float slopeLimit = 45.0f;  // steepest walkable slope, degrees

  // Moves by a world-space displacement at once; does nothing while disabled.
  // Returns the CollisionFlags of this move.
  std::uint32_t Move(const vec3& motion);

  bool isGrounded() const { return (flags_ & CollisionFlags::Below) != 0; }
  std::uint32_t collisionFlags() const { return flags_; }
  // The capsule's centre in the world.
  vec3 worldCenter() const;

 protected:
  void Describe(physics_detail::ShapeParams& out) const override;

 private:
  std::uint32_t flags_ = CollisionFlags::None;
};

// Keeps a point of this object's body (`anchor`, its centre by default) as far from a point
// of another body (`connectedAnchor`, in that body's space, its centre by default) as the two
// were when the joint took hold; both bodies turn freely. A chain of them between spheres
// makes a rope. The joint takes hold at the first physics step at which both bodies are in
// the world, as they stood when that step began. A connected body that is missing, or
// leaves the world while held, is reported once by name and the joint lets go; it takes
// hold again if that body comes back.
class DistanceJoint final : public Component {
  REFLECT_TYPE(DistanceJoint);

 public:
  DistanceJoint();
  ~DistanceJoint() override;

  Ref<Rigidbody> connectedBody;
  vec3 anchor{0.0f};           // this object's space
  vec3 connectedAnchor{0.0f};  // the connected body's space

  // Whether the joint holds now.
  bool isHolding() const;
  // The distance held while it holds, else 0.
  float holdDistance() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  std::unique_ptr<physics_detail::JointState> state_;
};

// Tweens of a body through its position and rotation moves, at the physics step, so a
// kinematic body pushes what it meets on the way. Killed quietly with the body.
Tween DoMove(Rigidbody* body, const vec3& end, float duration);
Tween DoRotate(Rigidbody* body, const vec3& end, float duration, RotateMode mode = RotateMode::Fast);

// Registers the colliders, bodies, joints and the character controller for data files.
void RegisterPhysicsTypes();

}  // namespace engine
