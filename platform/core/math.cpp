#include "platform/core/math.h"

#include <cmath>

namespace engine {

float Repeat360(float d) {
  float r = std::fmod(d, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;  // fmod of a tiny negative can round up to 360
  return r;
}

float DeltaAngle(float a, float b) {
  float d = Repeat360(b - a);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

quat EulerToQuat(const vec3& e) {
  const vec3 r = glm::radians(e);
  return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

vec3 QuatToEuler(const quat& q) {
  // R = Ry(yaw) Rx(pitch) Rz(roll); glm matrices are m[column][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float r12 = m[2][1];
  const float sx = glm::clamp(-r12, -1.0f, 1.0f);
  float pitch = std::asin(sx);
  float yaw, roll;
  if (std::abs(sx) < 0.99999f) {
    yaw = std::atan2(m[2][0], m[2][2]);
    roll = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold the roll into the yaw.
    roll = 0.0f;
    yaw = std::atan2(-m[0][2], m[0][0]);
  }
  return {Repeat360(glm::degrees(pitch)), Repeat360(glm::degrees(yaw)), Repeat360(glm::degrees(roll))};
}

quat LookRotation(const vec3& forward, const vec3& upHint) {
  const float len = glm::length(forward);
  if (len < 1e-12f) return quat(1, 0, 0, 0);
  const vec3 f = forward / len;
  vec3 up = upHint;
  if (glm::length(glm::cross(up, f)) < 1e-6f) {
    // Looking straight along the up hint: any perpendicular up will do, pick a stable one.
    up = std::abs(f.z) < 0.9f ? kForward : kRight;
  }
  const vec3 r = glm::normalize(glm::cross(up, f));
  const vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

}  // namespace engine
