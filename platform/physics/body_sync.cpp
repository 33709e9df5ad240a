// Colliders and bodies entering and leaving the world, and following their
// components' fields and their objects' transforms.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

namespace engine {

using namespace physics_detail;

// ---------------------------------------------------------------- colliders

void PhysicsSystem::AddCollider(Collider& c) {
  if (!c.state_) c.state_ = std::make_unique<ColliderState>();
  ColliderState& s = *c.state_;
  // A nonzero id marks a collider the world already knows, so a second call changes nothing.
  // RemoveCollider sets it back to 0, and coming back takes the next number from nextId_ instead
  // of the old one.
  if (s.id) return;
  s.id = ++nextId_;
  c.Describe(s.params);
  s.trigger = c.isTrigger && !s.params.controller;
  s.mobile = s.params.controller || c.gameObject().GetComponent<Rigidbody>() != nullptr;
  const Transform& t = c.transform();
  // Version and scale are noted along with the shape, so the next SyncCollider compares against
  // what was built here and does not build it twice.
  s.version = t.version();
  s.scale = glm::abs(t.lossyScale());
  s.changed = pass_;
  BuildShape(c, s);
  s.slot = static_cast<int>(colliders_.size());
  colliders_.push_back(&c);

  // A trigger or a mesh stands in the world on its own even when its object has a Rigidbody; other
  // colliders become parts of the body. AddBody applies the same test to colliders that came
  // first, so either component may enter before the other.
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
  // inWorld is still false here, so PlaceStandalone sets the pose only; addCollisionObject then
  // works out the bounds from it.
  PlaceStandalone(c);
  // Bullet pairs two objects only if each one's mask holds the other's group. Solids therefore
  // meet dynamic bodies and triggers but not each other, while triggers meet all three groups.
  if (s.trigger) world_->addCollisionObject(&o, kGroupTrigger, kGroupSolid | kGroupDynamic | kGroupTrigger);
  else world_->addCollisionObject(&o, kGroupSolid, kGroupDynamic | kGroupTrigger);
  s.inWorld = true;
}

void PhysicsSystem::RemoveCollider(Collider& c) {
  if (!c.state_ || !c.state_->id) return;
  ColliderState& s = *c.state_;
  // Pairs are looked up by id, so this has to come before the id is cleared.
  PurgePairs(s.id);
  if (s.body) {
    Rigidbody* rb = s.body;
    s.body = nullptr;
    // The part leaves the list before the rebuild, so the body's new shape no longer refers to
    // this collider's geometry.
    std::erase(rb->state_->parts, &c);
    RebuildBodyShape(*rb);
  } else if (s.inWorld) {
    world_->removeCollisionObject(&s.object);
    s.inWorld = false;
  }
  const auto slot = static_cast<std::size_t>(s.slot);
  // The last entry fills the gap, so removal is quick but the order of colliders_ is not kept:
  // with slots 0 to 4, removing slot 1 moves the entry of slot 4 there. A collider that is itself
  // last is copied onto itself, which is why its slot becomes -1 only afterwards.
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
  // The offset is already scaled by BuildShape, so only rotation and position are applied. An
  // offset of (0, 2, 0) on an object at (5, 0, 0) turned 90 degrees about z lands at (3, 0, 0).
  const vec3 origin = t.position() + rotation * ToGlm(s.offset.getOrigin());
  s.object.setWorldTransform(btTransform(ToBt(rotation), ToBt(origin)));
  if (s.inWorld) world_->updateSingleAabb(&s.object);
  s.changed = pass_;
}

void PhysicsSystem::SyncCollider(Collider& c, bool fields) {
  ColliderState& s = *c.state_;
  const Transform& t = c.transform();
  const std::uint32_t version = t.version();
  // Between steps only moves count: the fields were read before the step.
  if (!fields && version == s.version) return;
  // Starts as a copy of the known params, so without `fields` the comparison below finds them
  // equal and only a changed scale can cause a new shape.
  ShapeParams p = s.params;
  if (fields) {
    c.Describe(p);
    if ((c.isTrigger && !p.controller) != s.trigger) {
      // Turning into a trigger or back is leaving the world and entering again.
      RemoveCollider(c);
      AddCollider(c);
      return;
    }
    if (version == s.version && p == s.params) return;
  }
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
    // The old geometry is kept until the end of this block: the body or the collision object still
    // points at its shape until it is given the new one below.
    Geometry old = std::move(s.geometry);
    s.geometry = Geometry{};
    BuildShape(c, s);
    s.changed = pass_;
    if (s.body) {
      RebuildBodyShape(*s.body);
    } else if (s.inWorld) {
      // Bullet caches contact algorithms per pair, made for the old shape; they are dropped before
      // the shape is swapped.
      broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(s.object.getBroadphaseHandle(), dispatcher_.get());
      s.object.setCollisionShape(s.geometry.shape.get());
    }
  }
  // Needed after a reshape too, not just a move: centre and extents may differ, and this call
  // refreshes both pose and bounds. A part of a body gets its place from the body instead.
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
  // Both transforms get the same pose, so entering the world gives no velocity. Move requests left
  // from before are dropped below.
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
      // A collider that came before its body is in the world as a static object; it must leave, or
      // it would exist twice and collide with its own body.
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
  LetGoOf(rb);
  RemoveFromWorld(rb);
  st.inWorld = false;
  // Its parts stay in the world as colliders of their own.
  for (Collider* c : st.parts) {
    c->state_->body = nullptr;
    AddStandalone(*c);
  }
  st.parts.clear();
  const auto slot = static_cast<std::size_t>(st.slot);
  // The same swap with the last entry as in RemoveCollider; slot -1 is what lets AddBody accept
  // the body again.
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
  // A body without parts gets an empty mask: it is still simulated, but touches nothing. A
  // kinematic one joins the solids, so it pushes dynamic bodies yet does not pair with standing
  // colliders or other kinematic bodies.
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
  // A single part centred on the pivot is used directly, without a compound around it. The offsets
  // carry no rotation, so testing the origin is enough.
  if (st.parts.size() == 1 && st.parts[0]->state_->offset.getOrigin().fuzzyZero()) {
    shape = st.parts[0]->state_->geometry.shape.get();
  } else if (!st.parts.empty()) {
    // No child tree: a few children are faster to walk, and walking allocates nothing.
    compound = std::make_unique<btCompoundShape>(false, static_cast<int>(st.parts.size()));
    for (Collider* c : st.parts) compound->addChildShape(c->state_->offset, c->state_->geometry.shape.get());
    shape = compound.get();
  }
  st.body->setCollisionShape(shape);
  // The previous compound is freed by this assignment, so the body must already have its new
  // shape.
  st.compound = std::move(compound);
  // Mass and inertia depend on the shape, so ApplyBodySettings must not return early even if no
  // field changed.
  st.stale = true;
  st.changed = pass_;
  ApplyBodySettings(rb);
  if (st.inWorld) AddToWorld(rb);
}

void PhysicsSystem::ApplyBodySettings(Rigidbody& rb) {
  BodyState& st = *rb.state_;
  btRigidBody& body = *st.body;
  // Keeps the mass positive, since Bullet takes 0 as static: 0 or -5 becomes 0.0001, and a value
  // that is not finite becomes 1.
  const float mass = std::isfinite(rb.mass) ? std::max(rb.mass, 1e-4f) : 1.0f;
  const bool gravity = rb.useGravity;
  if (!st.stale && st.kinematic == rb.isKinematic && st.mass == mass && st.gravity == gravity &&
      st.drag == rb.drag && st.angularDrag == rb.angularDrag && st.constraints == rb.constraints)
    return;
  // Both comparisons need the old st.kinematic, so they come before it is overwritten.
  const bool becameKinematic = rb.isKinematic && !st.kinematic;
  // Group and mask are fixed when a body is added, so a kinematic switch means leaving and
  // entering again. Within RebuildBodyShape the body is already out, so this stays false and the
  // rebuild adds it back itself.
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
    // With radius 0.5, 2/5 * mass * 0.5² gives the 0.1 * mass used here.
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
    // gravity_ is not among the values ApplyBodySettings compares, so the early return has to be
    // switched off.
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
    // Starts from the pose after any teleport above, so a request for position alone keeps the
    // current rotation and the other way round.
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

}  // namespace engine
