// The world itself: its Bullet objects and their owners, the step, and the
// settings by name that outlast any one world.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace engine {

using namespace physics_detail;

namespace {

// Gravity lives for a program run and outlasts any one world.
RunStatic<vec3> g_gravity{vec3(0.0f, -9.81f, 0.0f)};

// Trigger pairs are ours to test after the step; pairs the layer settings keep
// apart, and the parts of one object, never collide.
class Dispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (IsTriggerObject(a) || IsTriggerObject(b)) return false;
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    const GameObject* ga = PhysicsSystem::OwnerOf(a);
    const GameObject* gb = PhysicsSystem::OwnerOf(b);
    if (!ga || !gb) return true;
    return ga != gb && Layers::Collide(ga->layer(), gb->layer());
  }
};

// Room made up front for the pairs of a busy level: growing the table mid-level would take
// memory in a step. Laid out as the cache's own growth leaves it, with no pair in it.
class PairCache final : public btHashedOverlappingPairCache {
 public:
  explicit PairCache(int room) {
    getOverlappingPairArray().reserve(room);  // a power of two: the hash masks by it
    m_hashTable.resize(room, BT_NULL_PAIR);
    m_next.resize(room, BT_NULL_PAIR);
  }
};

// The solver's working lists sized for a level's islands up front, for the same reason.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  Solver() {
    m_tmpSolverBodyPool.reserve(64);
    m_tmpSolverContactConstraintPool.reserve(128);
    m_tmpSolverContactFrictionConstraintPool.reserve(256);
    m_tmpSolverNonContactConstraintPool.reserve(64);
    m_tmpConstraintSizesPool.reserve(64);
    m_orderTmpConstraintPool.reserve(128);
    m_orderNonContactConstraintPool.reserve(64);
    m_orderFrictionConstraintPool.reserve(256);
  }
};

// A pair that stops being processed loses its contacts at once, so a layer
// change never leaves old contact points for the solver.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!dispatcher.needsCollision(a, b)) {
    if (pair.m_algorithm) {
      pair.m_algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
      pair.m_algorithm = nullptr;
    }
    return;
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

// ---------------------------------------------------------------- lifetime

PhysicsSystem::PhysicsSystem() {
  UseBulletFreeLists();
  // Bullet's pools are laid out, and so made resident, in full at start: 4096 contact
  // manifolds and algorithms by default, about 4 MB, where a level keeps a few dozen pairs
  // in contact. Past the pools Bullet takes memory from the heap.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = 512;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher_ = std::make_unique<Dispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearCallback);
  pairs_ = std::make_unique<PairCache>(1024);
  broadphase_ = std::make_unique<btDbvtBroadphase>(pairs_.get());
  // The trees' traversal stacks, which Bullet grows on first use.
  for (btDbvt& tree : broadphase_->m_sets) tree.m_stkStack.reserve(256);
  // A moving object's box in the broadphase reaches its own size ahead along its motion,
  // so a blade or a body moving a little each step finds its pairs again every few steps,
  // not every step. The pairs are only candidates: what touches is decided by the shapes.
  broadphase_->m_prediction = 2.0f;
  solver_ = std::make_unique<Solver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  // Static objects change bounds only when we move them, and we tell the world then.
  world_->setForceUpdateAllAabbs(false);
  gravity_ = *g_gravity;
  colliders_.reserve(256);
  bodies_.reserve(64);
  previous_.reserve(256);
  current_.reserve(256);
  enters_.reserve(64);
  candidates_.reserve(64);
  found_.reserve(64);
}

PhysicsSystem::~PhysicsSystem() {
  // Components outliving their world (never the case in a normal shutdown) just drop out of it.
  while (!joints_.empty()) RemoveJoint(*joints_.back());
  while (!bodies_.empty()) RemoveBody(*bodies_.back());
  while (!colliders_.empty()) RemoveCollider(*colliders_.back());
}

PhysicsSystem* CurrentWorld() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->FindSystem<PhysicsSystem>() : nullptr;
}

// ---------------------------------------------------------------- owners

GameObject* PhysicsSystem::OwnerOf(const btCollisionObject* o) {
  switch (o->getUserIndex()) {
    case kOwnerCollider: return &static_cast<Collider*>(o->getUserPointer())->gameObject();
    case kOwnerBody: return &static_cast<Rigidbody*>(o->getUserPointer())->gameObject();
    default: return nullptr;
  }
}

Collider* PhysicsSystem::ColliderOf(const btCollisionObject* o, int part) {
  if (o->getUserIndex() == kOwnerCollider) return static_cast<Collider*>(o->getUserPointer());
  if (o->getUserIndex() != kOwnerBody) return nullptr;
  const auto& parts = static_cast<Rigidbody*>(o->getUserPointer())->state_->parts;
  if (parts.empty()) return nullptr;
  return parts[part >= 0 && part < static_cast<int>(parts.size()) ? static_cast<std::size_t>(part) : 0];
}

Rigidbody* PhysicsSystem::BodyOf(const Component& c) const {
  Rigidbody* rb = c.gameObject().GetComponent<Rigidbody>();
  return rb && rb->state_ && rb->state_->inWorld ? rb : nullptr;
}

// ---------------------------------------------------------------- step

void PhysicsSystem::Sync() {
  if (!joints_.empty()) SyncJoints();
  for (Rigidbody* rb : bodies_) SyncBody(*rb);
  for (std::size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i], true);
}

void PhysicsSystem::FixedStep(float dt) {
  if (!(dt > 0)) return;
  Sync();
  const auto before = std::chrono::steady_clock::now();
  world_->stepSimulation(dt, 0, dt);
  librarySeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  AfterStep(dt);
  FindTriggerPairs();
  DispatchEnters();
}

void PhysicsSystem::AfterStep(float dt) {
  for (Rigidbody* rb : bodies_) rb->state_->touching = false;
  for (int i = 0, n = dispatcher_->getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    for (const btCollisionObject* o : {m->getBody0(), m->getBody1()})
      if (o->getUserIndex() == kOwnerBody) static_cast<Rigidbody*>(o->getUserPointer())->state_->touching = true;
  }
  const btVector3 halfStepFall = ToBt(gravity_) * (0.5f * dt * dt);
  for (Rigidbody* rb : bodies_) {
    BodyState& st = *rb->state_;
    btRigidBody& body = *st.body;
    if (!body.isInWorld()) continue;
    if (st.kinematic) {
      if (!st.moved) continue;
      st.moved = false;
    } else if (st.gravity && !st.touching) {
      // Bullet's integrator runs half a step's fall ahead of the true parabola each
      // step; a body in free flight gets it back, so falls follow g·t²/2.
      btTransform pose = body.getWorldTransform();
      pose.setOrigin(pose.getOrigin() - halfStepFall * body.getLinearFactor());
      body.setWorldTransform(pose);
      body.setInterpolationWorldTransform(pose);
    }
    const btTransform& pose = body.getWorldTransform();
    const vec3 p = ToGlm(pose.getOrigin());
    const quat q = ToGlm(pose.getRotation());
    Transform& t = rb->transform();
    if (p != t.position() || q != t.rotation()) {
      t.SetPositionAndRotation(p, q);
      st.changed = pass_;
    }
    st.version = t.version();
    if (!st.kinematic) world_->updateSingleAabb(&body);  // trigger tests use the new pose
  }
  // Colliders carried by moved objects follow.
  for (std::size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i], false);
}

// ---------------------------------------------------------------- settings by name

vec3 Physics::gravity() { return *g_gravity; }

double Physics::librarySeconds() {
  const PhysicsSystem* s = CurrentWorld();
  return s ? s->librarySeconds() : 0.0;
}

void Physics::SetGravity(const vec3& gravity) {
  if (!Finite(gravity)) {
    Log::Error("Physics gravity must be finite; keeping the old value");
    return;
  }
  g_gravity = gravity;
  if (PhysicsSystem* s = CurrentWorld()) s->ApplyGravity(gravity);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) {
    Log::Error("IgnoreLayerCollision: layers are 0 to 31, not " + std::to_string(a) + " and " + std::to_string(b));
    return;
  }
  Layers::IgnoreCollision(a, b, ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) { return !Layers::Collide(a, b); }

void Physics::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= 32) {
    Log::Error("SetLayerName: layers are 0 to 31, not " + std::to_string(layer));
    return;
  }
  Layers::SetName(layer, std::move(name));
}

}  // namespace engine
