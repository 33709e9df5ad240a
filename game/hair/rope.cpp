/*
 * Turns a hierarchy of bones into a hanging rope. The root walks its bones depth first and ties a
 * rigid copy of each to the bone above. Physics steps move the copies, and Update writes their
 * poses back onto the bones, which in turn moves the anchors of the joints further down. Copies
 * and bones are matched by index, so both lists have to grow together.
 */
#include "game/hair/rope.h"

#include <cmath>

namespace game {
using namespace engine;

// ------------------------------------------------------------------ RopeRoot

void RopeRoot::Awake() {
  if (!RigidBodyContainer->get()) RigidBodyContainer = Ref<GameObject>(engine().CreateObject("RopeRigidbodyContainer"));
  CopySource.clear();
  CopyDestination.clear();
  AddChildren(transform());
}

void RopeRoot::AddChildren(Transform& parent) {
  GameObject* container = RigidBodyContainer->get();
  // The list is copied: a bone's own children are walked before the next bone.
  const std::vector<Transform*> children = parent.children();
  for (Transform* child : children) {
    GameObject* copy = engine().CreateObject(child->gameObject().name(), container ? &container->transform() : nullptr);
    // Each copy starts at its bone, so a rope hangs from the first step instead of
    // whipping in from the world's origin.
    copy->transform().SetPosition(child->position());
    auto* body = copy->AddComponent<Rigidbody>();
    body->useGravity = true;
    body->isKinematic = false;
    body->SetFreezeRotation(true);
    body->mass = RigidbodyMass;
    auto* sphere = copy->AddComponent<SphereCollider>();
    sphere->center = vec3(0);
    sphere->radius = ColliderRadius;
    auto* joint = copy->AddComponent<DistanceJoint3D>();
    // The anchor is the bone above, not that bone's copy; it follows the physics because Update
    // poses it. For the top bones it is the rope's root.
    joint->ConnectedRigidbody = &parent;
    joint->Spring = JointSpring;
    joint->Damper = JointDamper;
    joint->DetermineDistanceOnStart = false;
    joint->Distance = glm::distance(parent.position(), child->position());
    CopySource.emplace_back(&copy->transform());
    CopyDestination.emplace_back(child);
    AddChildren(*child);
  }
}

void RopeRoot::Update() {
  const quat offset = EulerToQuat(RotationOffset);
  // Parents come before their children in build order, so posing a bone does not drag along one
  // that has already been placed.
  for (std::size_t i = 0; i < CopySource.size() && i < CopyDestination.size(); ++i) {
    const Transform* copy = CopySource[i].get();
    Transform* bone = CopyDestination[i].get();
    if (!copy || !bone) continue;
    bone->SetPositionAndRotation(copy->position() + PositionOffset, copy->rotation() * offset);
  }
}

void RopeRoot::Bind(TypeBuilder<RopeRoot>& b) {
  b.Field(REFLECT(RigidbodyMass));
  b.Field(REFLECT(ColliderRadius));
  b.Field(REFLECT(JointSpring));
  b.Field(REFLECT(JointDamper));
  b.Field(REFLECT(RotationOffset));
  b.Field(REFLECT(PositionOffset));
}

// ------------------------------------------------------------------ DistanceJoint3D

void DistanceJoint3D::Awake() { _body = GetComponent<Rigidbody>(); }

void DistanceJoint3D::Start() {
  if (DetermineDistanceOnStart && ConnectedRigidbody && _body)
    Distance = glm::distance(_body->position(), ConnectedRigidbody->position());
}

void DistanceJoint3D::FixedUpdate() {
  Rigidbody* body = _body.get();
  const Transform* anchor = ConnectedRigidbody.get();
  if (!body || !anchor) return;
  const vec3 c = body->position() - anchor->position();
  const float length = glm::length(c);
  // A body on its anchor gives the distance no direction to be kept in.
  if (!(length > 1e-6f) || !std::isfinite(length)) return;
  const vec3 along = c / length;
  // Puts the body back at its distance from the anchor: at length 3 with a Distance of 2 it moves
  // 1 unit towards the anchor.
  transform().SetPosition(body->position() + along * (Distance - length));
  const vec3 v = c + body->velocity() + Spring * Physics::gravity();
  // c points along the joint, so taking out the radial part drops it again and leaves only the
  // sideways share of velocity and gravity.
  const vec3 radial = along * glm::dot(v, along);
  // With a Damper of 5 and a step of 0.02 s the speed is divided by 1.1.
  body->SetVelocity((v - radial) / (1.0f + Damper * Time::fixedDeltaTime()));
}

void DistanceJoint3D::Bind(TypeBuilder<DistanceJoint3D>& b) {
  b.Field(REFLECT(ConnectedRigidbody));
  b.Field(REFLECT(DetermineDistanceOnStart));
  b.Field(REFLECT(Distance));
  b.Field(REFLECT(Spring));
  b.Field(REFLECT(Damper));
}

// ------------------------------------------------------------------ FrictionJoint3D

void FrictionJoint3D::Awake() { _body = GetComponent<Rigidbody>(); }

void FrictionJoint3D::FixedUpdate() {
  if (Rigidbody* body = _body.get()) {
    // The loss compounds per step: at a Friction of 0.1 a speed of 10 becomes 9, then 8.1.
    body->SetVelocity(body->velocity() * (1.0f - Friction));
    body->SetAngularVelocity(body->angularVelocity() * (1.0f - Friction));
  }
}

void FrictionJoint3D::Bind(TypeBuilder<FrictionJoint3D>& b) { b.Field(REFLECT(Friction)); }

}  // namespace game
