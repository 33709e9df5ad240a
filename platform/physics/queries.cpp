// Queries of the world: ray and line casts, the controller's sweep and its
// deepest penetration.
#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace engine {

using namespace physics_detail;

namespace {

// Physics::Raycast trims its reach to this, so an infinite maxDistance still gives a finite end
// point. Linecast uses its end points as given.
constexpr float kMaxRayLength = 10000.0f;

// Gathers the broadphase's answers unfiltered; the caller drops the ones it does not want. It
// keeps a reference, so the vector must outlive it.
struct Collect final : btBroadphaseAabbCallback {
  explicit Collect(std::vector<const btCollisionObject*>& out) : out_(out) {}
  bool process(const btBroadphaseProxy* proxy) override {
    out_.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<const btCollisionObject*>& out_;
};

}  // namespace

// ---------------------------------------------------------------- queries

namespace {
// Where a ray from a to b enters a box, as a fraction of the way, with the face's normal;
// false when it misses or starts inside (a ray that starts inside a shape skips it).
bool RayEntersBox(const btBoxShape& box, const btTransform& pose, const btVector3& a, const btVector3& b,
                  btScalar& fraction, btVector3& normal) {
  // In the box's own frame the faces lie at plus and minus the half extents on each axis. The
  // direction is left unnormalized, so every t below is already a fraction: 0 at a, 1 at b.
  const btTransform inv = pose.inverse();
  const btVector3 from = inv * a, dir = inv * b - from;
  const btVector3 half = box.getHalfExtentsWithMargin();
  btScalar enter = 0, leave = 1;
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces the division below would blow up. Such a ray either runs
    // outside them all the way, a miss, or this axis sets no limit.
    if (btFabs(dir[i]) < SIMD_EPSILON) {
      if (from[i] < -half[i] || from[i] > half[i]) return false;
      continue;
    }
    // With half 1, start -3 and direction 4, t0 is 0.5 and t1 is 1: the ray enters by the negative
    // face, so the sign is -1. From 3 with direction -4 the two come out as 1 and 0.5, and the
    // swap marks the positive face.
    btScalar t0 = (-half[i] - from[i]) / dir[i], t1 = (half[i] - from[i]) / dir[i];
    btScalar s = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    // Strictly greater than the initial 0, so a face behind the start never sets the axis. That is
    // how a start inside shows up after the loop.
    if (t0 > enter) {
      enter = t0;
      axis = i;
      sign = s;
    }
    // The ray is inside the box only between the latest entry and the earliest exit. As leave
    // starts at 1, a box beyond b fails here, and one behind a fails through a negative exit.
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0) return false;  // starts inside
  btVector3 local(0, 0, 0);
  local[axis] = sign;
  normal = pose.getBasis() * local;
  fraction = enter;
  return true;
}
}  // namespace

// Syncs first, so moved transforms and changed fields count at once. Stand-alone boxes are solved
// in the callback's filter and other shapes by Bullet; both compete through the same closest
// fraction. On a miss `hit` is left untouched, and it may be null.
bool PhysicsSystem::Raycast(const vec3& from, const vec3& to, std::uint32_t layerMask, RaycastHit* hit) {
  Sync();
  // Bullet's ray tests are exact on curved shapes only with GJK, which misses long thin
  // boxes (a track hundreds of units long) at some points; boxes standing on their own
  // are met exactly here instead.
  struct Callback final : btCollisionWorld::ClosestRayResultCallback {
    Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const GameObject* go = OwnerOf(o);
      if (!go || !mask.Contains(go->layer())) return false;
      if (!triggers && IsTriggerObject(o)) return false;
      // Only an object whose whole shape is a box is handled here. A box inside a compound reports
      // the compound's type and goes on to Bullet's test.
      if (o->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
      btScalar fraction;
      btVector3 normal;
      if (RayEntersBox(*static_cast<const btBoxShape*>(o->getCollisionShape()), o->getWorldTransform(),
                       m_rayFromWorld, m_rayToWorld, fraction, normal) &&
          fraction < m_closestHitFraction) {
        // The filter is const in Bullet's interface, yet the hit must be recorded here, because
        // returning false below keeps Bullet from testing this box a second time.
        auto* self = const_cast<Callback*>(this);
        self->m_closestHitFraction = fraction;
        self->m_collisionObject = o;
        self->m_hitNormalWorld = normal;
        self->m_hitPointWorld = m_rayFromWorld.lerp(m_rayToWorld, fraction);
        self->part = -1;
      }
      return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      // For a compound body Bullet passes the child's index as the triangle index, and child i is
      // parts[i]. On a stand-alone mesh the same field numbers a triangle, so it is not used
      // there.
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
    // Normalizing a zero normal would divide by zero, so it is passed on as zero.
    const btVector3 n = cb.m_hitNormalWorld.fuzzyZero() ? btVector3(0, 0, 0) : cb.m_hitNormalWorld.normalized();
    hit->normal = ToGlm(n);
    // The fraction covers the whole segment: 0.25 of a 10 unit ray is a distance of 2.5.
    hit->distance = cb.m_closestHitFraction * glm::length(to - from);
    hit->collider = ColliderOf(cb.m_collisionObject, cb.part);
  }
  return true;
}

// Unlike Raycast this does not sync, so it meets the world as last brought up to date. The shape
// stays upright all the way, and `hit` is written only when the result is true.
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
      // Returning the current closest fraction leaves the search as it was, so a farther surface
      // can still win. Moving by (0, -1, 0), a floor with normal (0, 1, 0) gives -1 and counts; a
      // wall with normal (1, 0, 0) gives 0 and does not stop the slide along it.
      if (n.dot(direction) >= 0) return m_closestHitFraction;  // a surface we move away from
      return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const GameObject* self = nullptr;
    btVector3 direction;
  };
  // Motions shorter than 1e-7 are dropped; the fallback normal below also needs a direction that
  // can be normalized.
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

// Narrows down by bounding box first, then tests each remaining shape exactly, so one part of a
// body can win on its own. It works in the system's shared scratch lists, which the trigger pass
// also refills, and does not sync.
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
  // Depths are negative while shapes overlap, so the smallest is the deepest: -0.3 beats -0.1, and
  // mere touching at 0 is no penetration.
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
  // The shape belongs to the caller, so query_ must not keep pointing at it after the call.
  query_.setCollisionShape(nullptr);
  if (!(deepest < 0)) return false;
  push = ToGlm(best);
  return true;
}

// ---------------------------------------------------------------- queries by name

bool Physics::Raycast(const vec3& origin, const vec3& direction, float maxDistance, LayerMask layerMask,
                      RaycastHit* hit) {
  const float len = glm::length(direction);
  // Written as a negation so that a NaN distance is refused too. The length check protects the
  // division below, which lets callers pass a direction of any length: (0, 0, 2) with distance 5
  // ends 5 units along z.
  if (!Finite(origin) || !std::isfinite(len) || len < 1e-12f || !(maxDistance > 0)) return false;
  PhysicsSystem* s = CurrentWorld();
  if (!s) return false;
  const float reach = std::min(maxDistance, kMaxRayLength);
  return s->Raycast(origin, origin + direction / len * reach, layerMask.value, hit);
}

bool Physics::Linecast(const vec3& from, const vec3& to, LayerMask layerMask, RaycastHit* hit) {
  // The squared length is compared, so segments shorter than 1e-12 are refused.
  if (!Finite(from) || !Finite(to) || glm::dot(to - from, to - from) < 1e-24f) return false;
  PhysicsSystem* s = CurrentWorld();
  return s && s->Raycast(from, to, layerMask.value, hit);
}

Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

}  // namespace engine
