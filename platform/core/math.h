#pragma once
// Maths vocabulary: glm, plus the engine's Euler convention. The world is
// left-handed with y up and +z forward; Euler angles are degrees, applied as
// yaw about y, then pitch about x, then roll about z (q = yaw * pitch * roll).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

using glm::vec2;
using glm::vec3;
using glm::vec4;
using glm::quat;
using glm::mat4;

// Rotation from Euler angles in degrees (x = pitch, y = yaw, z = roll).
quat EulerToQuat(const vec3& eulerDegrees);
// Euler angles in degrees, each in [0, 360), from a rotation.
vec3 QuatToEuler(const quat& q);
// A rotation whose forward (+z) points along `forward` and whose up is as close to `up` as possible.
quat LookRotation(const vec3& forward, const vec3& up = vec3(0, 1, 0));
// Angle in [0, 360).
float Repeat360(float degrees);
// Signed difference b - a in (-180, 180].
float DeltaAngle(float a, float b);

constexpr vec3 kForward{0, 0, 1};
constexpr vec3 kRight{1, 0, 0};
constexpr vec3 kUp{0, 1, 0};

}  // namespace engine
