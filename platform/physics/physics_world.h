#pragma once
// The world behind the physics components: Bullet objects, the sync between
// transforms and bodies, the step, trigger overlaps and queries. Private to
// platform/physics.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace engine {
namespace physics_detail {

// Lets Bullet's small blocks come from free lists kept for the program's life.
void UseBulletFreeLists();
// Tops the free lists up to a few spare blocks of each small size, so objects that enter the
// world in the middle of a level (a collider switched on, a shape rebuilt) find theirs there.
void KeepSpareBlocks();

inline btVector3 ToBt(const vec3& v) { return btVector3(v.x, v.y, v.z); }
inline vec3 ToGlm(const btVector3& v) { return vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline quat ToGlm(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
inline bool Finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Triggers carry no contact response; their pairs are ours to test after the step.
inline bool IsTriggerObject(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Broadphase groups. Solids that do not move by themselves (static colliders,
// controllers, kinematic bodies) pair only with dynamic bodies and triggers;
// trigger pairs are never solved, their overlaps are tested after each step.
constexpr int kGroupSolid = 1;
constexpr int kGroupDynamic = 2;
constexpr int kGroupTrigger = 4;

// What a btCollisionObject stands for, in its user index.
constexpr int kOwnerCollider = 1;
constexpr int kOwnerBody = 2;

// The shape a collider asks for, in its object's space before scaling.
struct ShapeParams {
  enum Kind : std::uint8_t { Box, Sphere, Capsule, Mesh };
  Kind kind = Box;
  bool controller = false;  // upright capsule, never a trigger
  int axis = 1;             // capsule
  vec3 center{0.0f};
  vec3 size{1.0f};  // box: size; sphere: (radius, 0, 0); capsule: (radius, height, 0)
  std::uint32_t meshVersion = 0;
  bool operator==(const ShapeParams&) const = default;
};

// A collider's Bullet shape and the mesh data a mesh shape points into.
struct Geometry {
  std::vector<btVector3> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::unique_ptr<btCollisionShape> shape;  // declared last: goes first
};

struct ColliderState {
  std::uint32_t id = 0;  // non-zero while in the world
  int slot = -1;         // index in the system's collider list
  bool trigger = false;
  // Moves: a controller, on a body's object, or moved since it entered the
  // world. Two colliders that never move never trigger each other.
  bool mobile = false;
  ShapeParams params;
  vec3 scale{1.0f};
  std::uint32_t version = 0;  // transform version last read
  std::uint64_t changed = 0;  // trigger pass during which the pose or shape last changed

  Geometry geometry;
  btTransform offset = btTransform::getIdentity();  // shape pose in the object's frame (scaled centre)
  btCollisionObject object;                          // stand-alone object, when not part of a body
  bool inWorld = false;                              // `object` is in the world
  Rigidbody* body = nullptr;                         // the body this solid collider is part of

  // The controller's sweep shape: its capsule grown by the skin width.
  std::unique_ptr<btCapsuleShape> sweepShape;
  vec2 sweepDims{-1.0f};
};

struct BodyState {
  BodyState();

  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape empty;
  std::vector<Collider*> parts;  // compound child i is parts[i]; parts[0] alone when not compound
  bool inWorld = false;
  int slot = -1;
  std::uint32_t version = 0;
  std::uint64_t changed = 0;

  // Settings as last applied to the Bullet body; `stale` forces a full apply.
  bool stale = true;
  bool kinematic = false;
  float mass = 0.0f;
  bool gravity = true;
  float drag = 0.0f;
  float angularDrag = 0.0f;
  std::uint32_t constraints = 0;

  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  bool moved = false;  // a move was applied for the coming step
  btVector3 movePosition{0, 0, 0};
  btQuaternion moveRotation{0, 0, 0, 1};
  bool touching = false;  // had contacts in the last step
};

class DistanceConstraint;

struct JointState {
  JointState();
  ~JointState();
  int slot = -1;  // index in the system's joint list
  std::unique_ptr<DistanceConstraint> constraint;  // while the joint holds
  Rigidbody* own = nullptr;    // the bodies it holds, while it holds
  Rigidbody* other = nullptr;
  bool reported = false;  // a missing body was reported since the joint last held
  std::string lost;       // the connected body that left while held, until reported
};

// Builds `s.geometry` and `s.offset` from `s.params` and `s.scale`.
void BuildShape(const Collider& c, ColliderState& s);

}  // namespace physics_detail

class PhysicsSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 500;
  PhysicsSystem();
  ~PhysicsSystem() override;

  double librarySeconds() const { return librarySeconds_; }


  void FixedStep(float dt) override;
  void AfterSceneLoad() override { physics_detail::KeepSpareBlocks(); }

  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void AddJoint(DistanceJoint& j);
  void RemoveJoint(DistanceJoint& j);

  // Brings the world up to date with component fields and moved transforms.
  void Sync();
  void ApplyBodySettings(Rigidbody& rb);
  void ApplyGravity(const vec3& gravity);

  bool Raycast(const vec3& from, const vec3& to, std::uint32_t layerMask, RaycastHit* hit);

  // The controller's sweep: the nearest solid hit moving `shape` from `from` by
  // `motion`, ignoring `self` and layers the matrix keeps apart from its layer.
  // Surfaces the motion leaves (normal along the motion) are not hits.
  struct SweepHit {
    float fraction = 1.0f;
    vec3 normal{0.0f};
    vec3 point{0.0f};
  };
  bool Sweep(const btConvexShape& shape, const vec3& from, const vec3& motion, const GameObject& self,
             SweepHit& hit);
  // The deepest overlap of `shape` at `at` with a solid, as the push that ends it.
  bool DeepestPenetration(const btConvexShape& shape, const vec3& at, const GameObject& self, vec3& push);

  static Collider* ColliderOf(const btCollisionObject* object, int part);
  static GameObject* OwnerOf(const btCollisionObject* object);

 private:
  struct Pair {
    std::uint32_t lo, hi;  // ids, lo < hi
    Collider* first;       // called first: the trigger (the older one of two triggers)
    Collider* second;
    bool met;              // the layers meet; only then does the overlap count
    bool tested;           // it was tested and overlaps (pairs that do not meet are not tested)
    bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
  };
  // A shape a query meets: a stand-alone collider or one part of a body.
  struct Candidate {
    const btCollisionObject* object;
    const btCollisionShape* shape;
    btTransform transform;
    Collider* collider;
    std::uint64_t changed;
    bool mobile;
  };

  // With `fields`, the collider's settings are read too, not only its transform.
  void SyncCollider(Collider& c, bool fields);
  void SyncBody(Rigidbody& rb);
  // Pins joints whose bodies are both in the world; reports those that cannot hold.
  void SyncJoints();
  void Hold(DistanceJoint& j, Rigidbody& own, Rigidbody& other);
  void LetGo(DistanceJoint& j);
  void Follow(physics_detail::JointState& st);
  // Lets go of every joint holding `rb`, reporting those it was the connected body of.
  void LetGoOf(Rigidbody& rb);
  void RebuildBodyShape(Rigidbody& rb);
  void PlaceStandalone(Collider& c);
  void AddStandalone(Collider& c);
  void AddToWorld(Rigidbody& rb);
  void RemoveFromWorld(Rigidbody& rb);
  void AfterStep(float dt);
  void FindTriggerPairs();
  void DispatchEnters();
  void PurgePairs(std::uint32_t id);
  // The shapes `object` stands for, appended to `out`.
  void Expand(const btCollisionObject* object, std::vector<Candidate>& out) const;
  bool Penetrates(const btCollisionObject& objA, const btCollisionShape& shapeA, const btTransform& trA,
                  const Candidate& b, btScalar* depth, btVector3* pushOnA);
  bool Overlaps(const btCollisionObject& objA, const btCollisionShape& shapeA, const btTransform& trA,
                const Candidate& b);
  Rigidbody* BodyOf(const Component& c) const;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btHashedOverlappingPairCache> pairs_;  // outlives the broadphase using it
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  btCollisionObject query_;  // carries a shape for penetration tests; never in the world

  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  std::vector<DistanceJoint*> joints_;
  std::uint32_t nextId_ = 0;
  double librarySeconds_ = 0;
  std::uint64_t pass_ = 1;  // trigger passes run, plus one

  std::vector<Pair> previous_, current_, enters_;
  std::vector<Candidate> candidates_;
  std::vector<const btCollisionObject*> found_;
  bool dispatching_ = false;
  vec3 gravity_{0.0f};
};

// The current engine's world, or null while nothing physical exists yet.
PhysicsSystem* CurrentWorld();

}  // namespace engine
