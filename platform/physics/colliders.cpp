/*
 * Turns the fields of collider components into Bullet shapes and ties the components to the
 * physics system. Describe copies a component's fields into a plain ShapeParams; BuildShape reads
 * those from the ColliderState, together with the scale stored there, and fills in the offset and
 * geometry. Params and scale must therefore be set before BuildShape runs, as AddCollider and
 * SyncCollider do. Enabling and disabling a component only enters it into the system or takes it
 * out. WorldBounds goes its own way, from the fields and the transform without any Bullet shape.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/physics/physics_world.h"

namespace engine {

using namespace physics_detail;

namespace {

constexpr float kMinExtent = 1e-4f;  // shapes never shrink to nothing
constexpr btScalar kBoxMargin = 0.04f;

// Values that are not finite (bad data) read as 0; `bad` says so.
vec3 OrZero(const vec3& v, bool& bad) {
  if (Finite(v)) return v;
  bad = true;
  // Only the broken components become 0: (1, NaN, 3) reads as (1, 0, 3).
  return vec3(std::isfinite(v.x) ? v.x : 0.0f, std::isfinite(v.y) ? v.y : 0.0f, std::isfinite(v.z) ? v.z : 0.0f);
}

std::unique_ptr<btCollisionShape> MakeCapsule(int axis, float radius, float cylinder) {
  switch (axis) {
    case 0: return std::make_unique<btCapsuleShapeX>(radius, cylinder);
    case 2: return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
    default: return std::make_unique<btCapsuleShape>(radius, cylinder);
  }
}

// Triangles with every index in range; anything else is reported and skipped.
void BuildMesh(const MeshCollider& mc, const vec3& scale, Geometry& g) {
  const std::string& name = mc.gameObject().name();
  g.vertices.reserve(mc.vertices.size());
  bool bad = false;
  for (const vec3& v : mc.vertices) {
    // The scale is baked into the vertices, so a change of scale means building the mesh again.
    g.vertices.push_back(ToBt(OrZero(v, bad) * scale));
  }
  if (bad) Log::Error("MeshCollider on '" + name + "': a vertex is not a number; it is read as 0");
  if (const std::size_t rest = mc.indices.size() % 3; rest != 0)
    Log::Error("MeshCollider on '" + name + "': " + std::to_string(mc.indices.size()) +
               " indices do not make whole triangles; the last " + std::to_string(rest) + " are ignored");
  const std::size_t n = mc.vertices.size();
  std::size_t skipped = 0;
  // Written as i + 2 < size because size - 2 would wrap around for an empty list. With 8 indices
  // it takes the triangles at 0 and 3 and leaves the last two.
  for (std::size_t i = 0; i + 2 < mc.indices.size(); i += 3) {
    const std::uint32_t a = mc.indices[i], b = mc.indices[i + 1], c = mc.indices[i + 2];
    if (a >= n || b >= n || c >= n) {
      ++skipped;
      continue;
    }
    g.indices.insert(g.indices.end(), {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
  }
  if (skipped)
    Log::Error("MeshCollider on '" + name + "': skipped " + std::to_string(skipped) +
               " triangle(s) with an index past the last of " + std::to_string(n) + " vertices");
  // A mesh without a usable triangle still gets a shape, so users of g.shape need no null check.
  // Past this point there is at least one vertex too, since each kept index was below n.
  if (g.indices.empty()) {
    g.shape = std::make_unique<btEmptyShape>();
    return;
  }
  // Bullet does not copy these arrays but reads them through the pointers, so both vectors must
  // live as long as the shape. Moving a Geometry keeps their buffers in place, which lets
  // SyncCollider set the old one aside.
  g.meshArray = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(g.indices.size() / 3), g.indices.data(), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(g.vertices.size()), const_cast<btScalar*>(&g.vertices[0][0]),
      static_cast<int>(sizeof(btVector3)));
  g.shape = std::make_unique<btBvhTriangleMeshShape>(g.meshArray.get(), true);
}

}  // namespace

void physics_detail::BuildShape(const Collider& c, ColliderState& s) {
  const ShapeParams& p = s.params;
  const vec3& sc = s.scale;
  bool bad = false;
  const vec3 center = OrZero(p.center, bad);
  const vec3 size = OrZero(p.size, bad);
  if (bad) Log::Error("Collider on '" + c.gameObject().name() + "': a size or centre is not a number; it is read as 0");
  // Scaled here because the shape itself sits at its own origin: centre (0, 1, 0) at scale 2 gives
  // (0, 2, 0). Bullet's quaternion takes w last, so this is no rotation.
  s.offset = btTransform(btQuaternion(0, 0, 0, 1), ToBt(center * sc));
  Geometry& g = s.geometry;
  switch (p.kind) {
    case ShapeParams::Box: {
      const vec3 half = glm::max(glm::abs(size * sc) * 0.5f, vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin sits inside the box; a thin box gets a thinner one.
      box->setMargin(std::min<btScalar>(kBoxMargin, std::min({half.x, half.y, half.z})));
      g.shape = std::move(box);
      break;
    }
    case ShapeParams::Sphere: {
      // A sphere cannot be stretched, so the largest scale counts: radius 0.5 at scale (1, 3, 2)
      // becomes 1.5.
      const float r = std::max(std::abs(size.x) * std::max({sc.x, sc.y, sc.z}), kMinExtent);
      g.shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ShapeParams::Capsule: {
      const int axis = std::clamp(p.axis, 0, 2);
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // The radius follows the larger scale across the axis, the height the scale along it. Bullet
      // wants the cylinder without its caps: radius 0.5 and height 2 at scale (1, 2, 1) along y
      // give a total of 4 and a cylinder of 3. A height below the diameter leaves a plain sphere.
      const float r = std::max(std::abs(size.x) * std::max(sc[u], sc[v]), kMinExtent);
      const float total = std::abs(size.y) * sc[axis];
      g.shape = MakeCapsule(axis, r, std::max(total - 2.0f * r, 0.0f));
      break;
    }
    case ShapeParams::Mesh: BuildMesh(static_cast<const MeshCollider&>(c), sc, g); break;
  }
}

// ---------------------------------------------------------------- components

Collider::Collider() = default;
Collider::~Collider() = default;

void Collider::OnEnable() { engine().System<PhysicsSystem>().AddCollider(*this); }

void Collider::OnDisable() {
  // The system is looked up and may be absent, in which case there is nothing to leave.
  if (auto* s = engine().FindSystem<PhysicsSystem>()) s->RemoveCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  // Parts know their body. Triggers and meshes are never parts, so for them the answer is an
  // active Rigidbody on the same object, if there is one.
  if (state_ && state_->body) return state_->body;
  Rigidbody* rb = GetComponent<Rigidbody>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

void Collider::WorldBounds(vec3& min, vec3& max) const {
  ShapeParams p;
  Describe(p);
  vec3 lo(0), hi(0);
  switch (p.kind) {
    case ShapeParams::Box: lo = p.center - p.size * 0.5f; hi = p.center + p.size * 0.5f; break;
    case ShapeParams::Sphere: lo = p.center - vec3(p.size.x); hi = p.center + vec3(p.size.x); break;
    case ShapeParams::Capsule: {
      vec3 e(p.size.x);
      const int axis = std::clamp(p.axis, 0, 2);
      // The height includes the caps, and a capsule is never shorter than its sphere, as in
      // BuildShape.
      e[axis] = std::max(p.size.x, p.size.y * 0.5f);
      lo = p.center - e;
      hi = p.center + e;
      break;
    }
    case ShapeParams::Mesh: {
      const auto& v = static_cast<const MeshCollider&>(*this).vertices;
      // Starting from the first vertex keeps the pivot out of the bounds of a mesh that lies away
      // from it; an empty mesh collapses to the pivot.
      if (!v.empty()) lo = hi = v.front();
      for (const vec3& q : v) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
      }
      break;
    }
  }
  const mat4 m = transform().localToWorldMatrix();
  const vec3 c = vec3(m * vec4((lo + hi) * 0.5f, 1.0f));
  const vec3 h = (hi - lo) * 0.5f;
  // The box's half-extents through the absolute matrix: tight for boxes at any rotation.
  vec3 r(0);
  // glm stores columns first, so m[j][i] is row i, column j. A box with half-extents 0.5 turned 45
  // degrees about z gets 0.707 * 0.5 + 0.707 * 0.5 = 0.707 along x.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += std::abs(m[j][i]) * h[j];
  min = c - r;
  max = c + r;
}

void BoxCollider::Describe(ShapeParams& out) const {
  out.kind = ShapeParams::Box;
  out.center = center;
  out.size = size;
}

void SphereCollider::Describe(ShapeParams& out) const {
  out.kind = ShapeParams::Sphere;
  out.center = center;
  out.size = vec3(radius, 0, 0);
}

void CapsuleCollider::Describe(ShapeParams& out) const {
  out.kind = ShapeParams::Capsule;
  out.axis = direction;
  out.center = center;
  out.size = vec3(radius, height, 0);
}

void MeshCollider::Describe(ShapeParams& out) const {
  out.kind = ShapeParams::Mesh;
  // Stands in for comparing whole arrays. Only SetMesh raises the counter, so editing the vectors
  // directly does not change it.
  out.meshVersion = meshVersion_;
}

void MeshCollider::SetMesh(std::vector<vec3> newVertices, std::vector<std::uint32_t> newIndices) {
  vertices = std::move(newVertices);
  indices = std::move(newIndices);
  ++meshVersion_;
}

void CharacterController::Describe(ShapeParams& out) const {
  out.kind = ShapeParams::Capsule;
  // This flag keeps the collider from being a trigger, counts it as mobile and holds its capsule
  // upright. The skin width is left out here; Move adds it to its own sweep shape.
  out.controller = true;
  out.axis = 1;
  out.center = center;
  out.size = vec3(radius, height, 0);
}

}  // namespace engine
