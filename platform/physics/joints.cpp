// Distance joints: Bullet point-to-point constraints between two bodies in the world,
// made when both are there and dropped before either leaves.
#include <string>

#include "platform/physics/physics_world.h"

namespace engine {

using namespace physics_detail;

DistanceJoint::DistanceJoint() : state_(std::make_unique<JointState>()) {}
DistanceJoint::~DistanceJoint() = default;

void DistanceJoint::OnEnable() { engine().System<PhysicsSystem>().AddJoint(*this); }

void DistanceJoint::OnDisable() {
  if (auto* s = engine().FindSystem<PhysicsSystem>()) s->RemoveJoint(*this);
}

bool DistanceJoint::isHolding() const { return state_->constraint != nullptr; }

float DistanceJoint::holdDistance() const {
  return state_->constraint ? state_->pivotB.length() : 0.0f;
}

void PhysicsSystem::AddJoint(DistanceJoint& j) {
  JointState& st = *j.state_;
  if (st.slot >= 0) return;
  st.slot = static_cast<int>(joints_.size());
  st.reported = false;
  joints_.push_back(&j);
}

void PhysicsSystem::RemoveJoint(DistanceJoint& j) {
  JointState& st = *j.state_;
  if (st.slot < 0) return;
  LetGo(j);
  const auto slot = static_cast<std::size_t>(st.slot);
  joints_[slot] = joints_.back();
  joints_[slot]->state_->slot = st.slot;
  joints_.pop_back();
  st.slot = -1;
}

void PhysicsSystem::Hold(DistanceJoint& j, Rigidbody& own, Rigidbody& other) {
  JointState& st = *j.state_;
  btRigidBody& a = *own.state_->body;
  btRigidBody& b = *other.state_->body;
  // The pin goes where the anchor stood when the step began, in each body's own frame:
  // the poses of the last step (or of entering the world), before this step's moves.
  const btVector3 inA = ToBt(j.anchor * glm::abs(j.transform().lossyScale()));
  const btVector3 pin = a.getWorldTransform() * inA;
  const btVector3 inB = b.getWorldTransform().inverse() * pin;
  st.constraint = std::make_unique<btPoint2PointConstraint>(a, b, inA, inB);
  st.pivotA = inA;
  st.pivotB = inB;
  world_->addConstraint(st.constraint.get(), true);  // the two bodies never collide with each other
  st.own = &own;
  st.other = &other;
  st.reported = false;
  st.lost.clear();
}

namespace {
// Where a kinematic body's move of this step takes it, from where it stands.
btVector3 StepMove(const BodyState& b) {
  if (!b.kinematic || !b.hasMovePosition) return btVector3(0, 0, 0);
  return b.movePosition - b.body->getWorldTransform().getOrigin();
}
}  // namespace

void PhysicsSystem::Follow(JointState& st) {
  // A kinematic body stands at the end of its move when the step is solved, and a move
  // asked for through MovePosition carries its speed too: its pin is set back by that
  // move so the pinned body is not pulled a step ahead. A kinematic body moved by hand
  // has no speed at all, so its pin is held fully within each step, not eased in.
  const BodyState& a = *st.own->state_;
  const BodyState& b = *st.other->state_;
  st.constraint->setPivotA(st.pivotA - a.body->getWorldTransform().getBasis().transpose() * StepMove(a));
  st.constraint->setPivotB(st.pivotB - b.body->getWorldTransform().getBasis().transpose() * StepMove(b));
  const bool kinematic = a.kinematic || b.kinematic;
  if (kinematic != st.hard) {
    st.hard = kinematic;
    if (kinematic) st.constraint->setParam(BT_CONSTRAINT_ERP, 1.0f);
    else st.constraint->setParam(BT_CONSTRAINT_ERP, world_->getSolverInfo().m_erp);
  }
}

void PhysicsSystem::LetGo(DistanceJoint& j) {
  JointState& st = *j.state_;
  if (!st.constraint) return;
  world_->removeConstraint(st.constraint.get());
  st.constraint.reset();
  st.own = st.other = nullptr;
  st.hard = false;
}

void PhysicsSystem::LetGoOf(Rigidbody& rb) {
  for (DistanceJoint* j : joints_) {
    JointState& st = *j->state_;
    if (st.own != &rb && st.other != &rb) continue;
    // Told at the next step, so a scene torn down as a whole reports nothing.
    if (st.other == &rb) st.lost = rb.gameObject().name();
    LetGo(*j);
  }
}

void PhysicsSystem::SyncJoints() {
  for (DistanceJoint* j : joints_) {
    JointState& st = *j->state_;
    Rigidbody* other = j->connectedBody.get();
    if (other && (!other->state_ || !other->state_->inWorld)) other = nullptr;
    Rigidbody* own = BodyOf(*j);
    if (st.constraint) {
      if (own == st.own && other == st.other) {
        Follow(st);
        continue;
      }
      LetGo(*j);  // pointed at another body since it took hold
    }
    if (own && other && own != other) {
      Hold(*j, *own, *other);
      Follow(st);
      continue;
    }
    if (st.reported) continue;
    st.reported = true;
    const std::string who = "DistanceJoint on '" + j->gameObject().name() + "'";
    if (!st.lost.empty())
      Log::Error(who + ": its connected body '" + st.lost + "' left the world; the joint let go");
    else if (!own) Log::Error(who + " needs an enabled Rigidbody on its own object; the joint holds nothing");
    else if (own == other) Log::Error(who + " is connected to its own body; the joint holds nothing");
    else Log::Error(who + ": its connected body is missing or not in the world; the joint holds nothing");
  }
}

}  // namespace engine
