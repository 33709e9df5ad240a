#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

using namespace physics_detail;

namespace {

// Gravity lives for a program run and outlasts any one world.
RunStatic<vec3> g_gravity{vec3(0.0f, -9.81f, 0.0f)};

constexpr float kMaxRayLength = 10000.0f;

bool IsTriggerObject(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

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

// Keeps only the deepest penetrating point of one shape pair.
class DeepestPoint final : public btManifoldResult {
 public:
  DeepestPoint(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {
    m_manifoldPtr = nullptr;
    m_closestPointDistanceThreshold = 0;
  }
  void addContactPoint(const btVector3& normalOnB, const btVector3&, btScalar depth) override {
    if (depth >= deepest) return;
    deepest = depth;
    // The normal points from the manifold's second object to its first; an
    // algorithm that swapped the pair made its manifold the other way round.
    const bool swapped = m_manifoldPtr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
    towardA = swapped ? -normalOnB : normalOnB;
  }
  btScalar deepest = 0;
  btVector3 towardA{0, 0, 0};
};

struct Collect final : btBroadphaseAabbCallback {
  explicit Collect(std::vector<const btCollisionObject*>& out) : out_(out) {}
  bool process(const btBroadphaseProxy* proxy) override {
    out_.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<const btCollisionObject*>& out_;
};

}  // namespace

// ---------------------------------------------------------------- lifetime

PhysicsSystem::PhysicsSystem() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<Dispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearCallback);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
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
  while (!bodies_.empty()) RemoveBody(*bodies_.back());
  while (!colliders_.empty()) RemoveCollider(*colliders_.back());
}

PhysicsSystem& PhysicsSystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<PhysicsSystem>()) return *s;
  return engine.AddSystem(std::make_unique<PhysicsSystem>());
}

PhysicsSystem* PhysicsSystem::Current() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->GetSystem<PhysicsSystem>() : nullptr;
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

Rigidbody* PhysicsSystem::BodyOf(const Collider& c) const {
  Rigidbody* rb = c.gameObject().GetComponent<Rigidbody>();
  return rb && rb->state_ && rb->state_->inWorld ? rb : nullptr;
}

// ---------------------------------------------------------------- colliders

void PhysicsSystem::AddCollider(Collider& c) {
  if (!c.state_) c.state_ = std::make_unique<ColliderState>();
  ColliderState& s = *c.state_;
  if (s.id) return;
  s.id = ++nextId_;
  c.Describe(s.params);
  s.trigger = c.isTrigger && !s.params.controller;
  s.mobile = s.params.controller || c.gameObject().GetComponent<Rigidbody>() != nullptr;
  const Transform& t = c.transform();
  s.version = t.version();
  s.scale = glm::abs(t.lossyScale());
  s.changed = pass_;
  BuildShape(c, s);
  s.slot = static_cast<int>(colliders_.size());
  colliders_.push_back(&c);

  Rigidbody* rb = (s.trigger || s.params.kind == ShapeParams::Mesh) ? nullptr : BodyOf(c);
  if (rb) {
    s.body = rb;
    rb->state_->parts.push_back(&c);
    RebuildBodyShape(*rb);
  } else {
    AddStandalone(c);
  }
}

void PhysicsSystem::AddStandalone(Collider& c) {
  ColliderState& s = *c.state_;
  btCollisionObject& o = s.object;
  o.setUserPointer(&c);
  o.setUserIndex(kOwnerCollider);
  o.setCollisionShape(s.geometry.shape.get());
  o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                      (s.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  o.forceActivationState(ISLAND_SLEEPING);  // never integrated; bounds follow our moves
  PlaceStandalone(c);
  if (s.trigger) world_->addCollisionObject(&o, kGroupTrigger, kGroupSolid | kGroupDynamic | kGroupTrigger);
  else world_->addCollisionObject(&o, kGroupSolid, kGroupDynamic | kGroupTrigger);
  s.inWorld = true;
}

void PhysicsSystem::RemoveCollider(Collider& c) {
  if (!c.state_ || !c.state_->id) return;
  ColliderState& s = *c.state_;
  PurgePairs(s.id);
  if (s.body) {
    Rigidbody* rb = s.body;
    s.body = nullptr;
    std::erase(rb->state_->parts, &c);
    RebuildBodyShape(*rb);
  } else if (s.inWorld) {
    world_->removeCollisionObject(&s.object);
    s.inWorld = false;
  }
  const auto slot = static_cast<std::size_t>(s.slot);
  colliders_[slot] = colliders_.back();
  colliders_[slot]->state_->slot = s.slot;
  colliders_.pop_back();
  s.id = 0;
  s.slot = -1;
}

void PhysicsSystem::PlaceStandalone(Collider& c) {
  ColliderState& s = *c.state_;
  const Transform& t = c.transform();
  // The controller's capsule stays upright whatever the object's rotation.
  const quat rotation = s.params.controller ? quat(1, 0, 0, 0) : t.rotation();
  const vec3 origin = t.position() + rotation * ToGlm(s.offset.getOrigin());
  s.object.setWorldTransform(btTransform(ToBt(rotation), ToBt(origin)));
  if (s.inWorld) world_->updateSingleAabb(&s.object);
  s.changed = pass_;
}

void PhysicsSystem::SyncCollider(Collider& c, bool fields) {
  ColliderState& s = *c.state_;
  ShapeParams p = s.params;
  if (fields) {
    c.Describe(p);
    if ((c.isTrigger && !p.controller) != s.trigger) {
      // Turning into a trigger or back is leaving the world and entering again.
      RemoveCollider(c);
      AddCollider(c);
      return;
    }
  }
  const Transform& t = c.transform();
  const std::uint32_t version = t.version();
  if (version == s.version && p == s.params) return;
  bool reshape = !(p == s.params);
  if (version != s.version) {
    s.version = version;
    s.mobile = true;
    const vec3 scale = glm::abs(t.lossyScale());
    if (scale != s.scale) {
      s.scale = scale;
      reshape = true;
    }
  }
  if (reshape) {
    s.params = p;
    Geometry old = std::move(s.geometry);
    s.geometry = Geometry{};
    BuildShape(c, s);
    s.changed = pass_;
    if (s.body) {
      RebuildBodyShape(*s.body);
    } else if (s.inWorld) {
      broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(s.object.getBroadphaseHandle(), dispatcher_.get());
      s.object.setCollisionShape(s.geometry.shape.get());
    }
  }
  if (!s.body) PlaceStandalone(c);
}

// ---------------------------------------------------------------- bodies

void PhysicsSystem::AddBody(Rigidbody& rb) {
  BodyState& st = rb.State();
  if (st.inWorld || st.slot >= 0) return;
  st.slot = static_cast<int>(bodies_.size());
  bodies_.push_back(&rb);
  const Transform& t = rb.transform();
  const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  st.body->setWorldTransform(pose);
  st.body->setInterpolationWorldTransform(pose);
  st.version = t.version();
  st.changed = pass_;
  st.hasMovePosition = st.hasMoveRotation = st.moved = false;
  // The solid colliders already in the world on this object become its parts.
  for (const auto& comp : rb.gameObject().components()) {
    auto* c = dynamic_cast<Collider*>(comp.get());
    if (!c || !c->state_ || !c->state_->id) continue;
    ColliderState& s = *c->state_;
    if (s.trigger || s.params.kind == ShapeParams::Mesh || s.body) continue;
    if (s.inWorld) {
      world_->removeCollisionObject(&s.object);
      s.inWorld = false;
    }
    s.body = &rb;
    s.mobile = true;
    st.parts.push_back(c);
  }
  st.inWorld = true;  // RebuildBodyShape puts it in
  RebuildBodyShape(rb);
}

void PhysicsSystem::RemoveBody(Rigidbody& rb) {
  if (!rb.state_ || rb.state_->slot < 0) return;
  BodyState& st = *rb.state_;
  RemoveFromWorld(rb);
  st.inWorld = false;
  // Its parts stay in the world as colliders of their own.
  for (Collider* c : st.parts) {
    c->state_->body = nullptr;
    AddStandalone(*c);
  }
  st.parts.clear();
  const auto slot = static_cast<std::size_t>(st.slot);
  bodies_[slot] = bodies_.back();
  bodies_[slot]->state_->slot = st.slot;
  bodies_.pop_back();
  st.slot = -1;
}

void PhysicsSystem::AddToWorld(Rigidbody& rb) {
  BodyState& st = *rb.state_;
  btRigidBody& body = *st.body;
  body.forceActivationState(DISABLE_DEACTIVATION);
  int group = kGroupDynamic;
  int mask = kGroupSolid | kGroupDynamic | kGroupTrigger;
  if (st.parts.empty()) mask = 0;
  else if (st.kinematic) group = kGroupSolid, mask = kGroupDynamic | kGroupTrigger;
  world_->addRigidBody(&body, group, mask);
}

void PhysicsSystem::RemoveFromWorld(Rigidbody& rb) {
  btRigidBody& body = *rb.state_->body;
  if (body.isInWorld()) world_->removeRigidBody(&body);
}

void PhysicsSystem::RebuildBodyShape(Rigidbody& rb) {
  BodyState& st = *rb.state_;
  RemoveFromWorld(rb);
  btCollisionShape* shape = &st.empty;
  std::unique_ptr<btCompoundShape> compound;
  if (st.parts.size() == 1 && st.parts[0]->state_->offset.getOrigin().fuzzyZero()) {
    shape = st.parts[0]->state_->geometry.shape.get();
  } else if (!st.parts.empty()) {
    // No child tree: a few children are faster to walk, and walking allocates nothing.
    compound = std::make_unique<btCompoundShape>(false, static_cast<int>(st.parts.size()));
    for (Collider* c : st.parts) compound->addChildShape(c->state_->offset, c->state_->geometry.shape.get());
    shape = compound.get();
  }
  st.body->setCollisionShape(shape);
  st.compound = std::move(compound);
  st.stale = true;
  st.changed = pass_;
  ApplyBodySettings(rb);
  if (st.inWorld) AddToWorld(rb);
}

void PhysicsSystem::ApplyBodySettings(Rigidbody& rb) {
  BodyState& st = *rb.state_;
  btRigidBody& body = *st.body;
  const float mass = std::isfinite(rb.mass) ? std::max(rb.mass, 1e-4f) : 1.0f;
  const bool gravity = rb.useGravity;
  if (!st.stale && st.kinematic == rb.isKinematic && st.mass == mass && st.gravity == gravity &&
      st.drag == rb.drag && st.angularDrag == rb.angularDrag && st.constraints == rb.constraints)
    return;
  const bool becameKinematic = rb.isKinematic && !st.kinematic;
  const bool regroup = st.kinematic != rb.isKinematic && body.isInWorld();
  if (regroup) RemoveFromWorld(rb);
  st.kinematic = rb.isKinematic;
  st.mass = mass;
  st.gravity = gravity;
  st.drag = rb.drag;
  st.angularDrag = rb.angularDrag;
  st.constraints = rb.constraints;
  st.stale = false;

  const std::uint32_t c = rb.constraints;
  body.setLinearFactor(btVector3((c & RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                 (c & RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                 (c & RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
  body.setAngularFactor(btVector3((c & RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                  (c & RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                  (c & RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
  if (st.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    // Bullet reads a kinematic body's velocity from its last pose: start from here.
    if (becameKinematic) body.setInterpolationWorldTransform(body.getWorldTransform());
  } else {
    btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a unit sphere's, for a body of no parts
    if (!st.parts.empty()) body.getCollisionShape()->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
  }
  // Zero mass reads as static to Bullet; a kinematic body must stay among the moving ones.
  const int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  body.setCollisionFlags(flags | (st.kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : 0));
  body.updateInertiaTensor();
  body.setGravity(gravity && !st.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0));
  body.setDamping(std::clamp(rb.drag, 0.0f, 1.0f), std::clamp(rb.angularDrag, 0.0f, 1.0f));
  if (regroup) AddToWorld(rb);
}

void PhysicsSystem::ApplyGravity(const vec3& gravity) {
  gravity_ = gravity;
  for (Rigidbody* rb : bodies_) {
    rb->state_->stale = true;
    ApplyBodySettings(*rb);
  }
}

void PhysicsSystem::SyncBody(Rigidbody& rb) {
  BodyState& st = *rb.state_;
  ApplyBodySettings(rb);
  btRigidBody& body = *st.body;
  const Transform& t = rb.transform();
  if (const std::uint32_t v = t.version(); v != st.version) {
    // Moved by hand: a teleport, without the velocity a sweep would give.
    st.version = v;
    const btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    if (body.isInWorld()) world_->updateSingleAabb(&body);
    st.changed = pass_;
  }
  if (st.hasMovePosition || st.hasMoveRotation) {
    btTransform target = body.getWorldTransform();
    if (st.hasMovePosition) target.setOrigin(st.movePosition);
    if (st.hasMoveRotation) target.setRotation(st.moveRotation);
    st.hasMovePosition = st.hasMoveRotation = false;
    body.setWorldTransform(target);
    // A kinematic body keeps its old pose as the start of its sweep; a dynamic one jumps.
    if (!st.kinematic) body.setInterpolationWorldTransform(target);
    st.moved = true;
    st.changed = pass_;
  }
}

// ---------------------------------------------------------------- step

void PhysicsSystem::Sync() {
  for (Rigidbody* rb : bodies_) SyncBody(*rb);
  for (std::size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i], true);
}

void PhysicsSystem::FixedStep(float dt) {
  if (!(dt > 0)) return;
  Sync();
  world_->stepSimulation(dt, 0, dt);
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

// ---------------------------------------------------------------- triggers

void PhysicsSystem::Expand(const btCollisionObject* o, std::vector<Candidate>& out) const {
  if (o->getUserIndex() == kOwnerCollider) {
    auto* c = static_cast<Collider*>(o->getUserPointer());
    out.push_back({o, o->getCollisionShape(), o->getWorldTransform(), c, c->state_->changed, c->state_->mobile});
    return;
  }
  if (o->getUserIndex() != kOwnerBody) return;
  const BodyState& st = *static_cast<Rigidbody*>(o->getUserPointer())->state_;
  const btTransform& pose = o->getWorldTransform();
  for (std::size_t i = 0; i < st.parts.size(); ++i) {
    const ColliderState& s = *st.parts[i]->state_;
    const btCollisionShape* shape = st.compound ? st.compound->getChildShape(static_cast<int>(i)) : o->getCollisionShape();
    const btTransform tr = st.compound ? pose * st.compound->getChildTransform(static_cast<int>(i)) : pose;
    out.push_back({o, shape, tr, st.parts[i], std::max(s.changed, st.changed), true});
  }
}

bool PhysicsSystem::Penetrates(const btCollisionObject& objA, const btCollisionShape& shapeA, const btTransform& trA,
                               const Candidate& b, btScalar* depth, btVector3* pushOnA) {
  const btCollisionObjectWrapper wa(nullptr, &shapeA, &objA, trA, -1, -1);
  const btCollisionObjectWrapper wb(nullptr, b.shape, b.object, b.transform, -1, -1);
  btCollisionAlgorithm* algorithm = dispatcher_->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
  if (!algorithm) return false;
  DeepestPoint result(&wa, &wb);
  algorithm->processCollision(&wa, &wb, world_->getDispatchInfo(), &result);
  algorithm->~btCollisionAlgorithm();
  dispatcher_->freeCollisionAlgorithm(algorithm);
  if (!(result.deepest < 0)) return false;
  if (depth) *depth = result.deepest;
  if (pushOnA) *pushOnA = result.towardA * -result.deepest;
  return true;
}

bool PhysicsSystem::Overlaps(const btCollisionObject& objA, const btCollisionShape& shapeA, const btTransform& trA,
                             const Candidate& b) {
  if (!shapeA.isConvex() || !b.shape->isConvex()) return Penetrates(objA, shapeA, trA, b, nullptr, nullptr);
  // Two convex shapes overlap when their cores do or come closer than their
  // margins: a distance query, with no penetration depth to work out.
  const auto& ca = static_cast<const btConvexShape&>(shapeA);
  const auto& cb = static_cast<const btConvexShape&>(*b.shape);
  btGjkEpaSolver2::sResults r;
  if (!btGjkEpaSolver2::Distance(&ca, trA, &cb, b.transform, b.transform.getOrigin() - trA.getOrigin(), r))
    return r.status == btGjkEpaSolver2::sResults::Penetrating;
  return r.distance < ca.getMargin() + cb.getMargin();
}

void PhysicsSystem::FindTriggerPairs() {
  current_.clear();
  btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& bp = pairs[i];
    auto* o0 = static_cast<const btCollisionObject*>(bp.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(bp.m_pProxy1->m_clientObject);
    const bool t0 = IsTriggerObject(o0), t1 = IsTriggerObject(o1);
    if (!t0 && !t1) continue;
    // The trigger goes first; of two triggers, the one that entered the world first.
    const btCollisionObject* trigger = t0 ? o0 : o1;
    const btCollisionObject* other = t0 ? o1 : o0;
    auto* tc = static_cast<Collider*>(trigger->getUserPointer());
    if (t0 && t1 && static_cast<Collider*>(other->getUserPointer())->state_->id < tc->state_->id) {
      std::swap(trigger, other);
      tc = static_cast<Collider*>(trigger->getUserPointer());
    }
    const ColliderState& ts = *tc->state_;
    const GameObject* tgo = &tc->gameObject();
    candidates_.clear();
    Expand(other, candidates_);
    for (const Candidate& cand : candidates_) {
      const ColliderState& os = *cand.collider->state_;
      const GameObject* ogo = &cand.collider->gameObject();
      if (ogo == tgo || (!ts.mobile && !cand.mobile)) continue;
      Pair key{std::min(ts.id, os.id), std::max(ts.id, os.id), tc, cand.collider,
               Layers::Collide(tgo->layer(), ogo->layer())};
      bool overlapping;
      if (ts.changed < pass_ && cand.changed < pass_) {
        // Nothing moved since the last pass: the answer is the same.
        overlapping = std::binary_search(previous_.begin(), previous_.end(), key);
      } else {
        overlapping = Overlaps(*trigger, *trigger->getCollisionShape(), trigger->getWorldTransform(), cand);
      }
      if (overlapping) current_.push_back(key);
    }
  }
  // Overlaps are kept whether or not the layers meet, so a pair whose layers
  // come to meet while it overlaps enters then.
  std::sort(current_.begin(), current_.end());
  enters_.clear();
  auto before = previous_.begin();
  for (const Pair& p : current_) {
    while (before != previous_.end() && *before < p) ++before;
    const bool metBefore = before != previous_.end() && !(p < *before) && before->met;
    if (p.met && !metBefore) enters_.push_back(p);
  }
  previous_.swap(current_);
  ++pass_;
}

void PhysicsSystem::PurgePairs(std::uint32_t id) {
  std::erase_if(previous_, [id](const Pair& p) { return p.lo == id || p.hi == id; });
  if (dispatching_)
    for (Pair& p : enters_)
      if (p.lo == id || p.hi == id) p.first = p.second = nullptr;
}

namespace {
// Every enabled component of the receiver's object hears `other`. Handlers may
// destroy anything, even load a scene at once: the handles say what is left.
void CallEnter(const Ref<Collider>& receiver, const Ref<Collider>& other) {
  for (std::size_t k = 0; receiver && other && k < receiver->gameObject().components().size(); ++k) {
    Component* c = receiver->gameObject().components()[k].get();
    if (!c->HasEnabledSwitch() || !c->isActiveAndEnabled()) continue;
    if (auto* listener = dynamic_cast<TriggerListener*>(c)) listener->OnTriggerEnter(*other);
  }
}
}  // namespace

void PhysicsSystem::DispatchEnters() {
  if (enters_.empty()) return;
  dispatching_ = true;
  for (std::size_t i = 0; i < enters_.size(); ++i) {
    // A pair a handler already took out of the world is gone; one that began calls both sides.
    if (!enters_[i].first) continue;
    const Ref<Collider> first = enters_[i].first, second = enters_[i].second;
    CallEnter(first, second);
    CallEnter(second, first);
  }
  enters_.clear();
  dispatching_ = false;
}

// ---------------------------------------------------------------- queries

bool PhysicsSystem::Raycast(const vec3& from, const vec3& to, std::uint32_t layerMask, RaycastHit* hit) {
  Sync();
  struct Callback final : btCollisionWorld::ClosestRayResultCallback {
    Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const GameObject* go = OwnerOf(o);
      if (!go || !mask.Contains(go->layer())) return false;
      return triggers || !IsTriggerObject(o);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      part = (r.m_collisionObject->getUserIndex() == kOwnerBody && r.m_localShapeInfo)
                 ? r.m_localShapeInfo->m_triangleIndex
                 : -1;
      return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    LayerMask mask;
    bool triggers = true;
    int part = -1;
  };
  const btVector3 a = ToBt(from), b = ToBt(to);
  Callback cb(a, b);
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // exact on curved shapes
  cb.mask = LayerMask{layerMask};
  cb.triggers = Physics::queriesHitTriggers;
  world_->rayTest(a, b, cb);
  if (!cb.hasHit()) return false;
  if (hit) {
    hit->point = ToGlm(cb.m_hitPointWorld);
    const btVector3 n = cb.m_hitNormalWorld.fuzzyZero() ? btVector3(0, 0, 0) : cb.m_hitNormalWorld.normalized();
    hit->normal = ToGlm(n);
    hit->distance = cb.m_closestHitFraction * glm::length(to - from);
    hit->collider = ColliderOf(cb.m_collisionObject, cb.part);
  }
  return true;
}

bool PhysicsSystem::Sweep(const btConvexShape& shape, const vec3& from, const vec3& motion, const GameObject& self,
                          SweepHit& hit) {
  struct Callback final : btCollisionWorld::ClosestConvexResultCallback {
    Callback(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const GameObject* go = OwnerOf(o);
      return go && go != self && !IsTriggerObject(o) && Layers::Collide(self->layer(), go->layer());
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
      const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                             : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      if (n.dot(direction) >= 0) return m_closestHitFraction;  // a surface we move away from
      return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const GameObject* self = nullptr;
    btVector3 direction;
  };
  if (!Finite(from) || !Finite(motion) || glm::dot(motion, motion) < 1e-14f) return false;
  const btVector3 a = ToBt(from), b = ToBt(from + motion);
  Callback cb(a, b);
  cb.self = &self;
  cb.direction = ToBt(motion);
  const btQuaternion upright(0, 0, 0, 1);
  world_->convexSweepTest(&shape, btTransform(upright, a), btTransform(upright, b), cb, 0);
  if (!cb.hasHit()) return false;
  hit.fraction = cb.m_closestHitFraction;
  const btVector3 n = cb.m_hitNormalWorld.fuzzyZero() ? -cb.direction.normalized() : cb.m_hitNormalWorld.normalized();
  hit.normal = ToGlm(n);
  hit.point = ToGlm(cb.m_hitPointWorld);
  return true;
}

bool PhysicsSystem::DeepestPenetration(const btConvexShape& shape, const vec3& at, const GameObject& self,
                                       vec3& push) {
  const btTransform tr(btQuaternion(0, 0, 0, 1), ToBt(at));
  query_.setCollisionShape(const_cast<btConvexShape*>(&shape));
  query_.setWorldTransform(tr);
  btVector3 min, max;
  shape.getAabb(tr, min, max);
  found_.clear();
  Collect collect(found_);
  broadphase_->aabbTest(min, max, collect);
  candidates_.clear();
  for (const btCollisionObject* o : found_) {
    const GameObject* go = OwnerOf(o);
    if (!go || go == &self || IsTriggerObject(o) || !Layers::Collide(self.layer(), go->layer())) continue;
    Expand(o, candidates_);
  }
  btScalar deepest = 0;
  btVector3 best(0, 0, 0);
  for (const Candidate& cand : candidates_) {
    btScalar depth;
    btVector3 out;
    if (Penetrates(query_, shape, tr, cand, &depth, &out) && depth < deepest) {
      deepest = depth;
      best = out;
    }
  }
  query_.setCollisionShape(nullptr);
  if (!(deepest < 0)) return false;
  push = ToGlm(best);
  return true;
}

// ---------------------------------------------------------------- settings and queries by name

vec3 Physics::gravity() { return *g_gravity; }

void Physics::SetGravity(const vec3& gravity) {
  if (!Finite(gravity)) {
    Log::Error("Physics gravity must be finite; keeping the old value");
    return;
  }
  g_gravity = gravity;
  if (PhysicsSystem* s = PhysicsSystem::Current()) s->ApplyGravity(gravity);
}

bool Physics::Raycast(const vec3& origin, const vec3& direction, float maxDistance, LayerMask layerMask,
                      RaycastHit* hit) {
  const float len = glm::length(direction);
  if (!Finite(origin) || !std::isfinite(len) || len < 1e-12f || !(maxDistance > 0)) return false;
  PhysicsSystem* s = PhysicsSystem::Current();
  if (!s) return false;
  const float reach = std::min(maxDistance, kMaxRayLength);
  return s->Raycast(origin, origin + direction / len * reach, layerMask.value, hit);
}

bool Physics::Linecast(const vec3& from, const vec3& to, LayerMask layerMask, RaycastHit* hit) {
  if (!Finite(from) || !Finite(to) || glm::dot(to - from, to - from) < 1e-24f) return false;
  PhysicsSystem* s = PhysicsSystem::Current();
  return s && s->Raycast(from, to, layerMask.value, hit);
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

Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

}  // namespace engine
