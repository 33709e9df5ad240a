#pragma once
// Rotation tweens (private to platform/tween): the start and end kept in a
// slot's values, and the rotation at a point of the tween.
#include "platform/tween/slot.h"

namespace engine::tween_detail {

// Sets up a rotation tween from the rotation `from`, its end read from `h.b`
// as Euler angles; returns the angle to turn, in degrees.
float StartRotation(Hot& h, const quat& from);
// The rotation at eased `progress` into the current loop, after `loops`
// whole incremental loops.
quat RotationAt(const Hot& h, float progress, float loops);

}  // namespace engine::tween_detail
