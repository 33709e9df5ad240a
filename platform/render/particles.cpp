// Particle systems: emission (rate and bursts), motion under gravity, lifetimes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/render.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr int kMaxCyclesPerStep = 64;  // a long hitch on a short looping system

}  // namespace

void ParticleSystem::Awake() {
  // Own random numbers, so adding an effect never shifts the game's random sequence.
  const std::uint32_t seed = randomSeed != 0 ? randomSeed : engine().System<Renderer>().nextSeed_++;
  rng_.Seed(0x5EEDull * seed + seed);
}

// [0, 1): the top 24 bits of the generator's next draw.
float ParticleSystem::Random01() { return float(rng_.Next() >> 40) / float(1ull << 24); }

void ParticleSystem::Play() {
  // A stopped system whose particles are still alive passes this test: its clock and debt restart
  // while the old particles live on.
  if (playing_ && emitting_) return;
  playing_ = true;
  emitting_ = true;
  time_ = 0;
  emitDebt_ = 0;
  Reserve();
}

void ParticleSystem::Reserve() {
  // A negative maxParticles counts as 0 here, so it never reaches the cast in reserve as a huge
  // number.
  if (particles_.capacity() < static_cast<std::size_t>(std::max(maxParticles, 0)))
    particles_.reserve(static_cast<std::size_t>(maxParticles));
}

void ParticleSystem::Stop() {
  emitting_ = false;
  // With particles still alive, playing_ stays true until Simulate has removed the last one.
  if (particles_.empty()) playing_ = false;
}

void ParticleSystem::Clear() {
  particles_.clear();
  if (!emitting_) playing_ = false;
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Spawn() {
  // The cap covers bursts, the steady rate and direct Emit calls alike; what does not fit is lost,
  // not queued.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  auto range = [this](const FloatRange& r) { return r.min + (r.max - r.min) * Random01(); };
  constexpr float kTau = 2 * std::numbers::pi_v<float>;
  vec3 dir, pos;
  if (shape == ParticleShape::Sphere) {
    const float z = Random01() * 2 - 1, a = Random01() * kTau, s = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = vec3(s * std::cos(a), s * std::sin(a), z);
    // The cube root spreads the points evenly through the volume: an eighth of them fall within
    // half the radius, matching that ball's share.
    pos = dir * (shapeRadius * std::cbrt(Random01()));
  } else {
    // Uniform over the cap of directions within the half angle around +z.
    const float cosMax = std::cos(glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f)));
    // Taking z evenly between cosMax and 1 covers the cap evenly. A half angle of 60 degrees gives
    // z from 0.5 to 1; 0 degrees gives straight ahead only.
    const float z = 1 - Random01() * (1 - cosMax), a = Random01() * kTau, s = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = vec3(s * std::cos(a), s * std::sin(a), z);
    // The square root does the same for a flat disc, where half the radius holds a quarter of the
    // area.
    const float r = shapeRadius * std::sqrt(Random01()), b = Random01() * kTau;
    pos = vec3(r * std::cos(b), r * std::sin(b), 0);
  }
  Particle p;
  const float speed = range(startSpeed);
  if (simulationSpace == SimulationSpace::World) {
    const Transform& t = transform();
    p.position = t.TransformPoint(pos);
    // Only the rotation is applied, so the object's scale does not change the speed.
    p.velocity = t.rotation() * dir * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  // The floor keeps the divisions by lifetime in SizeOf and ColorOf away from zero.
  p.lifetime = std::max(range(startLifetime), 1e-4f);
  p.size = range(startSize);
  p.color = startColor;
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  // Written this way round so that a NaN step is refused along with zero and negative ones.
  if (!(dt > 0)) return;
  vec3 gravity(0, -kGravity * gravityModifier, 0);
  // Local particles move in the object's frame, so world down is turned into that frame; otherwise
  // a tilted object would tilt its gravity.
  if (simulationSpace == SimulationSpace::Local) gravity = glm::inverse(transform().rotation()) * gravity;
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last particle fills the gap, which avoids shifting the rest but does not keep their
      // order. `i` stays put, because the one moved in still needs its own step.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }

  // Emission follows the motion loop, so new particles start at age 0 and first move on the next
  // step.
  if (emitting_) {
    const float length = std::max(duration, 1e-3f);
    float from = time_, to = time_ + dt;
    for (int cycle = 0; cycle < kMaxCyclesPerStep; ++cycle) {
      // Each pass covers the part of the step inside one cycle, start included and end excluded,
      // so a burst on a boundary fires once. With a length of 5, time 4.9 and a step of 0.2, the
      // passes are 4.9 to 5 and then 0 to 0.1.
      const float end = std::min(to, length);
      for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < end) Emit(b.count);
      // Never more owed than the system can hold, so the count always fits an int.
      emitDebt_ = std::min(emitDebt_ + std::max(emissionRate, 0.0f) * (end - from),
                           static_cast<float>(std::max(maxParticles, 0)) + 1.0f);
      // Whole particles are emitted and the fraction is carried over. At 10 a second and 60 steps
      // a second the debt grows by about 0.17, so one appears roughly every sixth step.
      const int n = static_cast<int>(emitDebt_);
      emitDebt_ -= float(n);
      Emit(n);
      if (to < length) {
        time_ = to;
        break;
      }
      if (!looping) {
        time_ = length;
        emitting_ = false;
        break;
      }
      to -= length;  // the next cycle, bursts armed again
      from = 0;
      time_ = to;
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

float ParticleSystem::SizeOf(const Particle& p) const {
  const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // A sizeOverLifetime of (1, 0) gives half the starting size at half the lifetime.
  return p.size * (sizeOverLifetime.x + (sizeOverLifetime.y - sizeOverLifetime.x) * t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  return p.color * Color::Lerp(colorOverLifetimeStart, colorOverLifetimeEnd, p.age / p.lifetime);
}

}  // namespace engine
