/*
 * Puts a game component in front of a Bullet body that is created on first use and kept while the
 * component is disabled. Whether the body is in the world decides what a call does. Outside it,
 * velocities are stored on the Bullet body, moves go straight to the transform and forces are
 * dropped. Inside it, velocity and force calls first apply the component's current settings, while
 * moves wait in the state as requests for the step.
 */
#include <cmath>

#include "platform/physics/physics_world.h"

namespace engine {

using namespace physics_detail;

// The body starts without a motion state, on the empty shape and with a placeholder mass and
// inertia. As `stale` starts true, the first apply replaces the settings in full.
BodyState::BodyState() {
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &empty, btVector3(0.1f, 0.1f, 0.1f));
  body = std::make_unique<btRigidBody>(info);
  // Gravity is ours to set per body (useGravity), never the world's.
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

// Built on demand, even from const getters, so a velocity can be set before the component is
// enabled. The user pointer and index let world queries get from the Bullet object back to this
// component.
BodyState& Rigidbody::State() const {
  if (!state_) {
    state_ = std::make_unique<BodyState>();
    state_->body->setUserPointer(const_cast<Rigidbody*>(this));
    state_->body->setUserIndex(kOwnerBody);
  }
  return *state_;
}

void Rigidbody::OnEnable() { engine().System<PhysicsSystem>().AddBody(*this); }

void Rigidbody::OnDisable() {
  if (auto* s = engine().FindSystem<PhysicsSystem>()) s->RemoveBody(*this);
}

namespace {
// The body, with its settings brought up to date, when it is in the world.
btRigidBody* Live(Rigidbody& rb, BodyState& st) {
  // Null sends callers down their outside-the-world path. Applying settings first means the mass
  // and the axis factors they read next match fields changed since the last sync.
  if (!st.inWorld) return nullptr;
  rb.engine().System<PhysicsSystem>().ApplyBodySettings(rb);
  return st.body.get();
}
}  // namespace

vec3 Rigidbody::velocity() const { return ToGlm(State().body->getLinearVelocity()); }

void Rigidbody::SetVelocity(const vec3& v) {
  if (!Finite(v)) return;
  BodyState& st = State();
  btRigidBody* body = Live(*this, st);
  if (!body) {
    st.body->setLinearVelocity(ToBt(v));
    return;
  }
  if (isKinematic) return;  // a kinematic body's velocity comes from its moves
  // The factor drops locked axes: (3, 4, 0) with factor (1, 0, 1) becomes (3, 0, 0). Setting a
  // velocity does not wake a sleeping body, hence the activate.
  body->setLinearVelocity(ToBt(v) * body->getLinearFactor());
  body->activate(true);
}

vec3 Rigidbody::angularVelocity() const { return ToGlm(State().body->getAngularVelocity()); }

void Rigidbody::SetAngularVelocity(const vec3& w) {
  if (!Finite(w)) return;
  BodyState& st = State();
  btRigidBody* body = Live(*this, st);
  if (!body) {
    st.body->setAngularVelocity(ToBt(w));
    return;
  }
  if (isKinematic) return;
  body->setAngularVelocity(ToBt(w) * body->getAngularFactor());
  body->activate(true);
}

// Only the field changes here; the Bullet body follows when settings are next applied.
void Rigidbody::SetFreezeRotation(bool freeze) {
  if (freeze) constraints |= RigidbodyConstraints::FreezeRotation;
  else constraints &= ~static_cast<std::uint32_t>(RigidbodyConstraints::FreezeRotation);
}

vec3 Rigidbody::position() const {
  const BodyState& st = State();
  return st.inWorld ? ToGlm(st.body->getWorldTransform().getOrigin()) : transform().position();
}

quat Rigidbody::rotation() const {
  const BodyState& st = State();
  return st.inWorld ? ToGlm(st.body->getWorldTransform().getRotation()) : transform().rotation();
}

void Rigidbody::MovePosition(const vec3& p) {
  if (!Finite(p)) return;
  BodyState& st = State();
  if (!st.inWorld) {
    transform().SetPosition(p);
    return;
  }
  // A later call before the step replaces this one, and position() keeps giving the old pose until
  // the move is applied.
  st.hasMovePosition = true;
  st.movePosition = ToBt(p);
}

void Rigidbody::MoveRotation(const quat& q) {
  // A quaternion of almost no length has no direction to normalize below.
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
      glm::dot(q, q) < 1e-12f)
    return;
  BodyState& st = State();
  if (!st.inWorld) {
    transform().SetRotation(q);
    return;
  }
  st.hasMoveRotation = true;
  st.moveRotation = ToBt(glm::normalize(q));
}

void Rigidbody::AddForce(const vec3& f, ForceMode mode) {
  if (!Finite(f)) return;
  btRigidBody* body = Live(*this, State());
  if (!body || isKinematic) return;
  const btVector3 v = ToBt(f);
  switch (mode) {
    case ForceMode::Force: body->applyCentralForce(v); break;
    // Bullet divides a force by the mass, so multiplying first cancels it: 2 on a mass of 5 is a
    // force of 10 and accelerates by 2.
    case ForceMode::Acceleration: body->applyCentralForce(v * State().mass); break;
    case ForceMode::Impulse: body->applyCentralImpulse(v); break;
    case ForceMode::VelocityChange:
      body->setLinearVelocity(body->getLinearVelocity() + v * body->getLinearFactor());
      break;
  }
  body->activate(true);
}

}  // namespace engine
