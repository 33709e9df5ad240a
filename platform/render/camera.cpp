// Cameras (projection maths, the main camera) and the light.
#include <algorithm>
#include <cmath>

#include "platform/render/render.h"

namespace engine {

namespace {

// The camera's pose without scale: a camera is a point and a rotation.
struct Pose {
  vec3 position;
  quat rotation;
};
// The rotation must have unit length: the view maths below uses its conjugate as its inverse,
// which holds only then.
Pose PoseOf(const Transform& t) { return {t.position(), glm::normalize(t.rotation())}; }

}  // namespace

// Takes the first tagged camera in the order they were enabled; `depth` plays no part. Null
// without an engine, a renderer or a tagged camera.
Camera* Camera::main() {
  Engine* e = Engine::CurrentOrNull();
  Renderer* r = e ? e->FindSystem<Renderer>() : nullptr;
  if (!r) return nullptr;
  for (Camera* c : r->cameras())
    if (c->gameObject().CompareTag("MainCamera")) return c;
  return nullptr;
}

int Camera::pixelWidth() const { return engine().screen().width; }
int Camera::pixelHeight() const { return engine().screen().height; }

float Camera::aspect() const {
  const ScreenState& s = engine().screen();
  // A window of no height gets a square aspect instead of a division by zero.
  return s.height > 0 ? float(s.width) / float(s.height) : 1.0f;
}

mat4 Camera::worldToCameraMatrix() const {
  const Pose p = PoseOf(transform());
  // The inverse of the pose, read right to left: move the camera to the origin, then undo its
  // rotation.
  return glm::mat4_cast(glm::conjugate(p.rotation)) * glm::translate(mat4(1.0f), -p.position);
}

mat4 Camera::projectionMatrix() const {
  const float a = aspect();
  // Both projections divide by far minus near, and perspective depth needs a near plane above
  // zero. Near 0 and far 0 become 0.0001 and 0.0011.
  const float n = std::max(nearClipPlane, 1e-4f);
  const float f = std::max(farClipPlane, n + 1e-3f);
  if (projection == Projection::Orthographic) {
    // The size is half the height of the view: 5 shows 10 units from bottom to top.
    const float h = orthographicSize;
    return glm::orthoLH_NO(-h * a, h * a, -h, h, n, f);
  }
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)), a, n, f);
}

vec3 Camera::ViewportToWorldPoint(const vec3& viewport) const {
  const vec2 ndc = vec2(viewport) * 2.0f - 1.0f;
  // z is the distance along the camera's forward axis, not a depth buffer value. With a 90 degree
  // view, aspect 2 and z 10, viewport (1, 0.5) gives local (20, 0, 10).
  const float d = viewport.z;
  vec3 local;
  if (projection == Projection::Orthographic) {
    local = vec3(ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, d);
  } else {
    // At depth 0 every pixel is the camera's own position.
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    local = vec3(ndc.x * t * aspect() * d, ndc.y * t * d, d);
  }
  const Pose p = PoseOf(transform());
  return p.position + p.rotation * local;
}

vec3 Camera::WorldToViewportPoint(const vec3& world) const {
  const Pose p = PoseOf(transform());
  const vec3 local = glm::conjugate(p.rotation) * (world - p.position);
  vec2 ndc;
  if (projection == Projection::Orthographic) {
    ndc = vec2(local.x / (orthographicSize * aspect()), local.y / orthographicSize);
  } else {
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    // Avoids dividing by zero in the camera's own plane. Points behind keep their negative z and
    // come out mirrored, so callers must look at the returned z, which is the unchanged distance.
    const float z = std::abs(local.z) > 1e-7f ? local.z : 1e-7f;
    ndc = vec2(local.x / (z * t * aspect()), local.y / (z * t));
  }
  return vec3(ndc * 0.5f + 0.5f, local.z);
}

vec3 Camera::ScreenToWorldPoint(const vec3& screen) const {
  const float w = float(std::max(pixelWidth(), 1)), h = float(std::max(pixelHeight(), 1));
  return ViewportToWorldPoint(vec3(screen.x / w, screen.y / h, screen.z));
}

vec3 Camera::WorldToScreenPoint(const vec3& world) const {
  const vec3 v = WorldToViewportPoint(world);
  return vec3(v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z);
}

Ray Camera::ScreenPointToRay(const vec3& screen) const {
  const vec3 start = ScreenToWorldPoint(vec3(screen.x, screen.y, nearClipPlane));
  if (projection == Projection::Orthographic) return {start, transform().forward()};
  // A second point one unit deeper gives the direction, which works even when the near plane is 0
  // and `start` is the camera itself.
  const vec3 far = ScreenToWorldPoint(vec3(screen.x, screen.y, nearClipPlane + 1.0f));
  return {start, glm::normalize(far - start)};
}

void Camera::OnEnable() {
  auto& list = engine().System<Renderer>().cameras_;
  // Appending keeps the list in enabling order, which main() and the draw list's tie between equal
  // depths rely on.
  list.push_back(this);
}
void Camera::OnDisable() {
  if (Renderer* r = engine().FindSystem<Renderer>()) std::erase(r->cameras_, this);
}

// The order matters here too: the draw list's KeyLight takes the first light.
void Light::OnEnable() { engine().System<Renderer>().lights_.push_back(this); }
void Light::OnDisable() {
  if (Renderer* r = engine().FindSystem<Renderer>()) std::erase(r->lights_, this);
}

}  // namespace engine
