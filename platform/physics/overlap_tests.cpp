// Narrow-phase tests of one shape against what a broadphase object stands for:
// the overlap of trigger pairs and the penetration the controller pushes out of.
#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>

namespace engine {

using namespace physics_detail;

namespace {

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

}  // namespace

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

}  // namespace engine
