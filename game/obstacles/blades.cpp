#include "game/obstacles/blades.h"

namespace game {
using namespace engine;

void BladePath::Start() {
  isPositive = false;
  rightDirection = 1;
}

void BladePath::move() {
  const float dt = Time::deltaTime();
  vec3 p = transform().localPosition();
  const float c = p[axis_];
  // Both tests look at where the step starts, so a blade overshoots each bound by less than a step.
  if (c < clamp.x && isPositive) {
    isPositive = false;
    rightDirection = -rightDirection;
    if (bothTests_ && c > clamp.y && !isPositive) {
      isPositive = true;
      rightDirection = -rightDirection;
    }
  } else if (c > clamp.y && !isPositive) {
    isPositive = true;
    rightDirection = -rightDirection;
  }
  p[axis_] += (dt * static_cast<float>(rightDirection)) * speed;
  transform().SetLocalPosition(p);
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
