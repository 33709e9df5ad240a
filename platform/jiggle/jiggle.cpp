// The jiggle solver: one pass over every enabled bone after the animators,
// parents before children.
#include "platform/jiggle/jiggle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {

namespace {

constexpr float kReferenceRate = 60.0f;  // the settings are shares per 1/60 s
constexpr int kMaxSubsteps = 8;
constexpr float kTiny = 1e-6f;

float Hash01(std::uint32_t n) {
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return static_cast<float>(n & 0xffffffu) / static_cast<float>(0xffffffu);
}

// Smooth 1D value noise in 0..1.
float ValueNoise(double x) {
  const double cell = std::floor(x);
  const float f = static_cast<float>(x - cell);
  const auto k = static_cast<std::uint32_t>(static_cast<std::int64_t>(cell));
  const float a = Hash01(k);
  const float b = Hash01(k + 1u);
  return a + (b - a) * f * f * (3.0f - 2.0f * f);
}

// A slow gust between a quarter and the full strength: two octaves so it never looks periodic.
float Gust(double time, float phase) {
  const float slow = ValueNoise(time * 0.6 + phase);
  const float quick = ValueNoise(time * 1.7 + phase * 1.3 + 17.0);
  return 0.25f + 0.75f * (0.65f * slow + 0.35f * quick);
}

// The shortest rotation turning unit vector a onto unit vector b.
quat RotationBetween(const vec3& a, const vec3& b) {
  const float c = glm::dot(a, b);
  if (c < -1.0f + 1e-6f) {
    vec3 axis = glm::cross(vec3(1, 0, 0), a);
    if (glm::dot(axis, axis) < kTiny) axis = glm::cross(vec3(0, 1, 0), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  const vec3 axis = glm::cross(a, b);
  return glm::normalize(quat(1.0f + c, axis.x, axis.y, axis.z));
}

vec3 SafeNormalize(const vec3& v) {
  const float len = glm::length(v);
  return len > kTiny ? v / len : vec3(0.0f);
}

int DepthOf(const Transform& t) {
  int depth = 0;
  for (const Transform* p = t.parent(); p; p = p->parent()) ++depth;
  return depth;
}

}  // namespace

class JiggleSolver final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 710;
  void Add(JiggleBone* bone) {
    // Each bone gets its own stretch of the gust; the counter makes runs repeat exactly.
    bone->gustPhase_ = Hash01(serial_++) * 1000.0f;
    bones_.push_back(bone);
  }
  void Remove(JiggleBone* bone) { bones_.erase(std::remove(bones_.begin(), bones_.end(), bone), bones_.end()); }

  void AfterLateUpdate() override {
    if (bones_.empty()) return;
    const Engine& e = Engine::Current();
    const float dt = static_cast<float>(e.time().frameDeltaTime);
    const int substeps = dt > 0 ? std::clamp(static_cast<int>(std::ceil(dt * kReferenceRate - 1e-3f)), 1, kMaxSubsteps) : 0;
    // Parents first, so children bend on top of their parents' swing. Depths can change with
    // re-parenting, so they are read every frame; the order is nearly sorted, which suits insertion.
    for (JiggleBone* b : bones_) b->depth_ = DepthOf(b->transform());
    for (std::size_t i = 1; i < bones_.size(); ++i)
      for (std::size_t j = i; j > 0 && bones_[j - 1]->depth_ > bones_[j]->depth_; --j) std::swap(bones_[j - 1], bones_[j]);
    for (JiggleBone* b : bones_) b->Solve(dt, substeps, e.time().time);
  }

 private:
  std::vector<JiggleBone*> bones_;
  std::uint32_t serial_ = 0;
};

void JiggleBone::OnEnable() {
  fresh_ = true;
  wroteRotation_ = false;
  engine().System<JiggleSolver>().Add(this);
}

void JiggleBone::OnDisable() {
  if (auto* s = engine().FindSystem<JiggleSolver>()) s->Remove(this);
  // Hand the bone back in its rest pose unless someone else has posed it since.
  if (wroteRotation_ && transform().localRotation() == written_) transform().SetLocalRotation(restLocal_);
  wroteRotation_ = false;
}

void JiggleBone::Solve(float dt, int substeps, double gameTime) {
  Transform& t = transform();
  // A rotation we did not write (an animator, game code) becomes the new rest pose; otherwise
  // undo last frame's bend so the rest pose stays exact and errors never pile up.
  if (wroteRotation_ && t.localRotation() == written_)
    t.SetLocalRotation(restLocal_);
  else
    restLocal_ = t.localRotation();

  // A first child sitting on the pivot (a collider holder, say) says nothing about the bone's length.
  const vec3 childTip = t.childCount() > 0 ? t.GetChild(0)->localPosition() : vec3(0.0f);
  const vec3 localTip = glm::dot(childTip, childTip) > kTiny * kTiny ? childTip : tipOffset;
  // The mass in the world for a pose of the bone: the offset turns with the bone and counts in
  // the bone's length as posed, even under a parent's uneven scale.
  const auto massOf = [&localTip, this](const mat4& pose) {
    const vec3 origin(pose[3]);
    const vec3 tip = vec3(pose * vec4(localTip, 1.0f));
    const glm::mat3 turn(SafeNormalize(vec3(pose[0])), SafeNormalize(vec3(pose[1])), SafeNormalize(vec3(pose[2])));
    return tip + turn * (centerOfMass * glm::length(tip - origin));
  };
  const vec3 pivot = t.position();
  const vec3 target = massOf(t.localToWorldMatrix());
  const float radius = glm::length(target - pivot);
  if (radius < kTiny || !std::isfinite(radius)) return;  // a bone without length has nothing to swing

  if (fresh_) {
    position_ = previous_ = target;
    restWorld_ = t.localToWorldMatrix();
    fresh_ = false;
  }
  if (substeps > 0) {
    // The pose's own motion since the last solve, measured at today's mass point, so that
    // shifting the centre of mass swings the bone instead of being carried along.
    // The pivot's travel is carried by `inertia`; the turning about it by that or `rotationInertia`.
    const vec3 moved = target - massOf(restWorld_);
    const vec3 travelled = pivot - vec3(restWorld_[3]);
    const float travelShare = std::clamp(inertia, 0.0f, 1.0f);
    const float turnShare = 1.0f - (1.0f - travelShare) * (1.0f - std::clamp(rotationInertia, 0.0f, 1.0f));
    const vec3 carried = travelled * travelShare + (moved - travelled) * turnShare;
    position_ += carried;
    previous_ += carried;

    const float h = dt / static_cast<float>(substeps);
    const float rate = h * kReferenceRate;
    const float keep = std::pow(1.0f - std::clamp(dampening, 0.0f, 1.0f), rate);
    const float pull = 1.0f - std::pow(1.0f - std::clamp(stiffness, 0.0f, 1.0f), rate);
    vec3 accel = gravity;
    const float windLength = glm::length(windDirection);
    if (windEnabled && windStrength != 0.0f && windLength > kTiny)
      accel += windDirection / windLength * (windStrength * Gust(gameTime, gustPhase_));

    for (int s = 0; s < substeps; ++s) {
      const vec3 velocity = (position_ - previous_) * (keep * h / lastStep_);
      previous_ = position_;
      position_ += velocity + accel * (h * h);
      position_ += (target - position_) * pull;
      // The mass point stays at the bone's length from the pivot.
      const vec3 arm = position_ - pivot;
      const float len = glm::length(arm);
      position_ = len > kTiny ? pivot + arm * (radius / len) : target;
      lastStep_ = h;
    }
    if (!std::isfinite(position_.x + position_.y + position_.z)) position_ = previous_ = target;
  }
  restWorld_ = t.localToWorldMatrix();

  // Turn the bone in its parent's space, so a parent's uneven scale cannot skew the aim.
  const mat4 toParent = t.parent() ? glm::inverse(t.parent()->localToWorldMatrix()) : mat4(1.0f);
  // From where the mass would be at rest to where it is: a shifted centre of mass swings the bone
  // until the mass has caught up, and then points it as it was.
  const vec3 from = vec3(toParent * vec4(target - pivot, 0.0f));
  const vec3 to = vec3(toParent * vec4(position_ - pivot, 0.0f));
  const float fromLen = glm::length(from);
  const float toLen = glm::length(to);
  if (fromLen < kTiny || toLen < kTiny) return;
  written_ = glm::normalize(RotationBetween(from / fromLen, to / toLen) * restLocal_);
  t.SetLocalRotation(written_);
  written_ = t.localRotation();
  wroteRotation_ = true;
}

void JiggleBone::Bind(TypeBuilder<JiggleBone>& b) {
  b.Field(REFLECT(stiffness));
  b.Field(REFLECT(dampening));
  b.Field(REFLECT(gravity));
  b.Field(REFLECT(inertia));
  b.Field(REFLECT(rotationInertia));
  b.Field(REFLECT(windEnabled));
  b.Field(REFLECT(windDirection));
  b.Field(REFLECT(windStrength));
  b.Field(REFLECT(centerOfMass));
  b.Field(REFLECT(tipOffset));
}

void RegisterJiggleTypes() { Types::Register<JiggleBone>(); }

}  // namespace engine
