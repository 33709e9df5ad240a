#include "platform/tween/rotation.h"

namespace engine::tween_detail {

namespace {

constexpr vec3 kAxes[3] = {kRight, kUp, kForward};  // the Euler angles' axes: x pitch, y yaw, z roll

vec4 FromQuat(const quat& q) { return {q.x, q.y, q.z, q.w}; }
quat ToQuat(const vec4& v) { return quat(v.w, v.x, v.y, v.z); }

// The one axis whose angle changes, or -1.
int OnlyAxis(const vec3& change) {
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (change[i] == 0) continue;
    if (axis >= 0) return -1;
    axis = i;
  }
  return axis;
}

quat Turn(int axis, float degrees) { return glm::angleAxis(glm::radians(degrees), kAxes[axis]); }

// A turn about one axis between fixed factors a and b (kept in h.a and h.b).
// Factors that are the identity are marked so updates leave them out.
void SetSpin(Hot& h, int axis, const quat& a, const quat& b, float from, float by) {
  const quat identity(1, 0, 0, 0);
  h.a = FromQuat(a);
  h.b = FromQuat(b);
  h.axis = static_cast<std::uint8_t>(axis);
  h.spinFrom = from;
  h.spinBy = by;
  h.flags |= kSpin;
  if (a != identity) h.flags |= kSpinBefore;
  if (b != identity) h.flags |= kSpinAfter;
}

}  // namespace

// Sets up a rotation from `from`; returns the angle to turn, in degrees. Turns
// about one axis keep their fixed parts, so each update needs one sine.
float StartRotation(Hot& h, const quat& from) {
  const vec3 end(h.b);
  const bool relative = h.flags & kRelative;
  h.a = FromQuat(from);
  switch (h.rotateMode) {
    case RotateMode::Fast: {
      quat to = EulerToQuat(relative ? QuatToEuler(from) + end : end);
      if (glm::dot(from, to) < 0) to = -to;  // the short way
      h.b = FromQuat(to);
      return glm::degrees(glm::angle(to * glm::inverse(from)));
    }
    case RotateMode::FastBeyond360: {
      const vec3 start = QuatToEuler(from);
      const vec3 target = relative ? start + end : end;
      h.a = vec4(start, 0);
      h.b = vec4(target, 0);
      if (const int axis = OnlyAxis(target - start); axis >= 0) {
        // rotation = yaw * pitch * roll: the factors before and after the turning one stay.
        const quat yaw = Turn(1, start.y), pitch = Turn(0, start.x), roll = Turn(2, start.z);
        const quat identity(1, 0, 0, 0);
        SetSpin(h, axis, axis == 1 ? identity : axis == 0 ? yaw : yaw * pitch,
                axis == 1 ? pitch * roll : axis == 0 ? roll : identity, start[axis], target[axis] - start[axis]);
      }
      return glm::length(target - start);
    }
    case RotateMode::WorldAxisAdd:
    case RotateMode::LocalAxisAdd:
      if (const int axis = OnlyAxis(end); axis >= 0) {
        const bool world = h.rotateMode == RotateMode::WorldAxisAdd;
        const quat identity(1, 0, 0, 0);
        SetSpin(h, axis, world ? identity : from, world ? from : identity, 0, end[axis]);
      }
      return glm::length(end);
  }
  return 0;
}

quat RotationAt(const Hot& h, float progress, float loops) {
  const float f = progress + loops;
  if (h.flags & kSpin) {
    quat q = Turn(h.axis, h.spinFrom + h.spinBy * f);
    if (h.flags & kSpinBefore) q = ToQuat(h.a) * q;
    if (h.flags & kSpinAfter) q = q * ToQuat(h.b);
    return q;
  }
  switch (h.rotateMode) {
    case RotateMode::Fast: {
      const quat from = ToQuat(h.a);
      const quat to = ToQuat(h.b);
      quat q = glm::slerp(from, to, progress);
      if (loops != 0) {  // incremental loops: the whole turn again per loop
        const quat turn = to * glm::inverse(from);
        const float angle = glm::angle(turn);
        if (angle > 1e-6f) q = glm::angleAxis(angle * loops, glm::axis(turn)) * q;
      }
      return q;
    }
    case RotateMode::FastBeyond360:
      return EulerToQuat(vec3(h.a) + (vec3(h.b) - vec3(h.a)) * f);
    case RotateMode::WorldAxisAdd:
      return EulerToQuat(vec3(h.b) * f) * ToQuat(h.a);
    case RotateMode::LocalAxisAdd:
      return ToQuat(h.a) * EulerToQuat(vec3(h.b) * f);
  }
  return ToQuat(h.a);
}

}  // namespace engine::tween_detail
