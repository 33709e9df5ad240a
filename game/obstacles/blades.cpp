/*
 * Moves a blade back and forth along one axis by stepping its position and reversing past the
 * bounds. The live move and the forecast in AxisPath run the same Advance, the forecast on a local
 * copy, so asking for a path leaves the blade untouched.
 */
#include "game/obstacles/blades.h"

namespace game {
using namespace engine;

void BladePath::Start() {
  // Replaces whatever a data file set for both fields: with a positive speed the blade first heads
  // for the upper bound.
  isPositive = false;
  rightDirection = 1;
}

void BladePath::Advance(Motion& m, float dt) const {
  // Both tests look at where the step starts, so a blade overshoots each bound by less than a step.
  if (m.c < clamp.x && m.positive) {
    // The flag is false on the way up and true on the way down, so a blade turns once per bound
    // even if its next step still starts outside.
    m.positive = false;
    m.direction = -m.direction;
    if (bothTests_ && m.c > clamp.y && !m.positive) {
      m.positive = true;
      m.direction = -m.direction;
    }
  } else if (m.c > clamp.y && !m.positive) {
    m.positive = true;
    m.direction = -m.direction;
  }
  m.c += (dt * static_cast<float>(m.direction)) * speed;
}

void BladePath::move() {
  vec3 p = transform().localPosition();
  Motion m{p[axis_], rightDirection, isPositive};
  Advance(m, Time::deltaTime());
  rightDirection = m.direction;
  isPositive = m.positive;
  p[axis_] = m.c;
  transform().SetLocalPosition(p);
}

void BladePath::AxisPath(float step, std::span<float> out) const {
  Motion m{transform().localPosition()[axis_], rightDirection, isPositive};
  for (float& c : out) {
    c = m.c;
    Advance(m, step);
  }
}

void SawPathController::Bind(TypeBuilder<SawPathController>& b) {
  b.Field(REFLECT(clamp));
  b.Field(REFLECT(speed));
  b.Field(REFLECT(rightDirection));
  b.Field(REFLECT(isPositive));
}

void GuillotinePathController::Bind(TypeBuilder<GuillotinePathController>& b) {
  b.Field(REFLECT(clamp));
  b.Field(REFLECT(speed));
  b.Field(REFLECT(rightDirection));
  b.Field(REFLECT(isPositive));
}

void SawRotationController::FixedUpdate() { transform().Rotate(rotationAxis, Space::Self); }

void SawRotationController::Bind(TypeBuilder<SawRotationController>& b) { b.Field(REFLECT(rotationAxis)); }

}  // namespace game
