// Collide-and-slide for the upright capsule: lift by the step offset, slide
// sideways along what blocks, then come down and land on walkable ground
// (steeper ground slides the capsule off). A lifted move that lands higher
// than the step offset was climbing a step too high: it is redone unlifted.
#include <algorithm>
#include <cmath>

#include "platform/physics/physics_world.h"

namespace engine {

using namespace physics_detail;

namespace {

constexpr int kSlideIterations = 4;
constexpr float kContactGap = 1e-3f;  // stop this short of a hit, so the next sweep starts free
constexpr float kTiny = 1e-5f;

struct Mover {
  PhysicsSystem& sys;
  const btConvexShape& shape;
  const GameObject& self;
  float cosSlope;
  vec3 at;

  // Sweeps along `d`, stopping just short of a hit.
  bool Straight(const vec3& d, PhysicsSystem::SweepHit& h) {
    const float len = glm::length(d);
    if (len < kTiny) return false;
    if (!sys.Sweep(shape, at, d, self, h)) {
      at += d;
      return false;
    }
    at += d * (std::max(0.0f, h.fraction * len - kContactGap) / len);
    return true;
  }

  // The sideways part: slides along walls; a walkable slope is climbed keeping
  // the horizontal motion.
  std::uint32_t Slide(vec3 remaining) {
    std::uint32_t flags = CollisionFlags::None;
    vec3 lastWall(0.0f);
    for (int i = 0; i < kSlideIterations && glm::length(remaining) > kTiny; ++i) {
      PhysicsSystem::SweepHit h;
      if (!Straight(remaining, h)) break;
      vec3 left = remaining * (1.0f - h.fraction);
      const vec3& n = h.normal;
      if (n.y >= cosSlope) {
        const vec3 flat(left.x, 0.0f, left.z);
        left = flat + vec3(0.0f, -glm::dot(flat, n) / n.y, 0.0f);
      } else {
        flags |= n.y < -0.01f ? CollisionFlags::Above : CollisionFlags::Sides;
        vec3 wall(n.x, 0.0f, n.z);
        const float wl = glm::length(wall);
        if (wl < kTiny) break;
        wall /= wl;
        left -= wall * glm::dot(left, wall);
        // Back into the wall met before: a corner, stop there.
        if (glm::dot(left, lastWall) < -kTiny) break;
        lastWall = wall;
      }
      remaining = left;
    }
    return flags;
  }

  // The downward part: lands on walkable ground, slides down steeper surfaces.
  // `tooHigh` reports a landing whose contact is above `maxLanding`.
  std::uint32_t Fall(float drop, float maxLanding, bool& tooHigh) {
    std::uint32_t flags = CollisionFlags::None;
    vec3 remaining(0.0f, -drop, 0.0f);
    for (int i = 0; i < kSlideIterations && glm::length(remaining) > kTiny; ++i) {
      PhysicsSystem::SweepHit h;
      if (!Straight(remaining, h)) break;
      if (h.normal.y >= cosSlope) {
        tooHigh = h.point.y > maxLanding;
        flags |= CollisionFlags::Below;
        break;
      }
      flags |= CollisionFlags::Sides;
      vec3 left = remaining * (1.0f - h.fraction);
      left -= h.normal * glm::dot(left, h.normal);
      remaining = left;
    }
    return flags;
  }

  // One try of the whole move, lifted by `lift` while walking.
  std::uint32_t Run(const vec3& motion, float lift, float feet, bool& tooHigh) {
    std::uint32_t flags = CollisionFlags::None;
    const vec3 sideways(motion.x, 0.0f, motion.z);
    const float up = std::max(motion.y, 0.0f);
    const float down = std::max(-motion.y, 0.0f);
    float raised = 0.0f;
    if (up + lift > 0.0f) {
      const float from = at.y;
      PhysicsSystem::SweepHit h;
      if (Straight(vec3(0.0f, up + lift, 0.0f), h) && at.y - from < up) flags |= CollisionFlags::Above;
      raised = std::max(at.y - from - up, 0.0f);
    }
    if (glm::length(sideways) > kTiny) flags |= Slide(sideways);
    tooHigh = false;
    if (down + raised > 0.0f) flags |= Fall(down + raised, feet + lift + kContactGap, tooHigh);
    return flags;
  }
};

}  // namespace

vec3 CharacterController::worldCenter() const { return transform().TransformPoint(center); }

std::uint32_t CharacterController::Move(const vec3& motion) {
  if (!isActiveAndEnabled() || !state_ || !state_->id) return CollisionFlags::None;
  if (!Finite(motion)) {
    Log::Error("CharacterController on '" + gameObject().name() + "': Move ignores a motion that is not a number");
    return flags_;
  }
  PhysicsSystem& sys = engine().System<PhysicsSystem>();
  sys.Sync();
  ColliderState& s = *state_;

  // The sweep shape is the capsule grown by the skin, so stopping at its
  // contact leaves the skin width between the real capsule and the surface.
  const vec3 scale = s.scale;
  const float r = std::max(std::abs(radius) * std::max(scale.x, scale.z), 1e-4f);
  const float skin = std::max(skinWidth, 0.0f);
  const float cylinder = std::max(std::abs(height) * scale.y - 2.0f * r, 0.0f);
  if (!s.sweepShape || s.sweepDims != vec2(r + skin, cylinder)) {
    s.sweepShape = std::make_unique<btCapsuleShape>(r + skin, cylinder);
    s.sweepDims = vec2(r + skin, cylinder);
  }

  const vec3 start = worldCenter();
  Mover m{sys, *s.sweepShape, gameObject(), std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f))), start};

  // Pushed into something since the last move (a moving block, a teleport): get out first.
  for (int i = 0; i < 4; ++i) {
    vec3 push;
    if (!sys.DeepestPenetration(*s.sweepShape, m.at, gameObject(), push)) break;
    m.at += push + glm::normalize(push) * kContactGap;
  }

  const vec3 from = m.at;
  const float feet = from.y - cylinder / 2 - r - skin;
  const bool walking = motion.x * motion.x + motion.z * motion.z > kTiny * kTiny;
  const float lift = walking && isGrounded() ? std::clamp(stepOffset, 0.0f, cylinder + 2.0f * r) : 0.0f;
  bool tooHigh = false;
  std::uint32_t flags = m.Run(motion, lift, feet, tooHigh);
  if (lift > 0.0f && tooHigh) {
    m.at = from;
    flags = m.Run(motion, 0.0f, feet, tooHigh);
  }

  Transform& t = transform();
  t.SetPosition(t.position() + (m.at - start));
  flags_ = flags;
  return flags;
}

}  // namespace engine
