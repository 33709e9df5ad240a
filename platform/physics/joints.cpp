// Distance joints: a one-row Bullet constraint between two bodies in the world, made when
// both are there and dropped before either leaves.
#include <string>

#include "platform/physics/physics_world.h"

namespace engine {
namespace physics_detail {

// One row: the distance between a point of body A and a point of body B stays what it was.
// With the points at the centres neither body's turning moves the other, so a rolling link
// never whirls the next.
class DistanceConstraint final : public btTypedConstraint {
 public:
  DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotInA, const btVector3& pivotInB,
                     btScalar length)
      : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b),
        pivotInA_(pivotInA),
        pivotInB_(pivotInB),
        length_(length) {}

  btScalar length() const { return length_; }
  // How far each body's own move of this step has taken it already (see Follow).
  void SetLeads(const btVector3& leadA, const btVector3& leadB) {
    leadA_ = leadA;
    leadB_ = leadB;
  }

  void getInfo1(btConstraintInfo1* info) override {
    info->m_numConstraintRows = 1;
    info->nub = 1;
  }

  void getInfo2(btConstraintInfo2* info) override {
    const btTransform& ta = m_rbA.getCenterOfMassTransform();
    const btTransform& tb = m_rbB.getCenterOfMassTransform();
    const btVector3 relA = ta.getBasis() * pivotInA_;
    const btVector3 relB = tb.getBasis() * pivotInB_;
    const btVector3 d = (ta.getOrigin() + relA - leadA_) - (tb.getOrigin() + relB - leadB_);
    const btScalar dist = d.length();
    // Points that meet give no direction to hold along: the row asks for nothing then.
    const btVector3 n = dist > SIMD_EPSILON ? d / dist : btVector3(0, 0, 0);
    const btVector3 angA = relA.cross(n);
    const btVector3 angB = relB.cross(n);
    for (int k = 0; k < 3; ++k) {
      info->m_J1linearAxis[k] = n[k];
      info->m_J1angularAxis[k] = angA[k];
      if (info->m_J2linearAxis) info->m_J2linearAxis[k] = -n[k];
      info->m_J2angularAxis[k] = -angB[k];
    }
    const btScalar erp = erp_ >= 0 ? erp_ : info->erp;
    info->m_constraintError[0] = dist > SIMD_EPSILON ? info->fps * erp * (length_ - dist) : 0;
    info->m_lowerLimit[0] = -SIMD_INFINITY;
    info->m_upperLimit[0] = SIMD_INFINITY;
  }

  // BT_CONSTRAINT_ERP below 0 goes back to the world's.
  void setParam(int num, btScalar value, int) override {
    if (num == BT_CONSTRAINT_ERP) erp_ = value;
  }
  btScalar getParam(int num, int) const override { return num == BT_CONSTRAINT_ERP ? erp_ : 0; }

 private:
  btVector3 pivotInA_, pivotInB_;
  btScalar length_;
  btVector3 leadA_{0, 0, 0}, leadB_{0, 0, 0};
  btScalar erp_ = -1;
};

JointState::JointState() = default;
JointState::~JointState() = default;

}  // namespace physics_detail

using namespace physics_detail;

DistanceJoint::DistanceJoint() : state_(std::make_unique<JointState>()) {}
DistanceJoint::~DistanceJoint() = default;

void DistanceJoint::OnEnable() { engine().System<PhysicsSystem>().AddJoint(*this); }

void DistanceJoint::OnDisable() {
  if (auto* s = engine().FindSystem<PhysicsSystem>()) s->RemoveJoint(*this);
}

bool DistanceJoint::isHolding() const { return state_->constraint != nullptr; }

float DistanceJoint::holdDistance() const {
  return state_->constraint ? state_->constraint->length() : 0.0f;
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
  // The length is taken from the poses when the step began: the last step's (or those of
  // entering the world), before this step's moves.
  const btVector3 inA = ToBt(j.anchor * glm::abs(j.transform().lossyScale()));
  const btVector3 inB = ToBt(j.connectedAnchor * glm::abs(other.transform().lossyScale()));
  const btScalar length = (a.getWorldTransform() * inA - b.getWorldTransform() * inB).length();
  st.constraint = std::make_unique<DistanceConstraint>(a, b, inA, inB, length);
  world_->addConstraint(st.constraint.get(), true);  // the two bodies never collide with each other
  st.own = &own;
  st.other = &other;
  st.reported = false;
  st.lost.clear();
}

namespace {
// How far a kinematic body's move of this step takes it: to the move asked for, or to where
// a move already applied put it, from where the last step left it.
btVector3 StepMove(const BodyState& b) {
  if (!b.kinematic) return btVector3(0, 0, 0);
  const btVector3 to = b.hasMovePosition ? b.movePosition : b.body->getWorldTransform().getOrigin();
  return to - b.body->getInterpolationWorldTransform().getOrigin();
}
}  // namespace

void PhysicsSystem::Follow(JointState& st) {
  // A kinematic body stands at the end of its move when the step is solved, and a move
  // asked for through MovePosition carries its speed too: its end of the joint is set back
  // by that move, so the other body is not pulled a step ahead. A kinematic body moved by
  // hand has no speed at all, so a joint to it is held fully within each step, not eased in.
  const BodyState& a = *st.own->state_;
  const BodyState& b = *st.other->state_;
  st.constraint->SetLeads(StepMove(a), StepMove(b));
  st.constraint->setParam(BT_CONSTRAINT_ERP, a.kinematic || b.kinematic ? 1.0f : -1.0f, -1);
}

void PhysicsSystem::LetGo(DistanceJoint& j) {
  JointState& st = *j.state_;
  if (!st.constraint) return;
  world_->removeConstraint(st.constraint.get());
  st.constraint.reset();
  st.own = st.other = nullptr;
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
