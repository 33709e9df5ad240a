// The cloth solver: position-based substeps (predict, hold, project stitches and
// constraints in chain order, tethers, collide, derive velocities) over every actor,
// stitcher and attachment at once.
#include "platform/cloth/cloth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace engine {
namespace {
// Grows `v`'s room to twice `n` when it has less than `n`: a train that keeps growing
// reallocates now and then, not each time.
template <class V>
void Room(V& v, std::size_t n) {
  if (v.capacity() < n) v.reserve(2 * n);
}


using cloth_detail::Shape;

template <class T>
void Unlist(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);  // keeps order, so stepping order stays stable
}

bool InRange(int i, int count) { return i >= 0 && i < count; }

// Moves a and b along their join towards `rest`, each by its share of the weight;
// `softness` is the constraint's compliance over the substep squared (0: rigid).
inline __attribute__((always_inline)) void ProjectDistance(vec3& a, vec3& b, float wa, float wb, float rest,
                                                           float softness) {
  const float wsum = wa + wb;
  if (wsum <= 0.0f) return;
  const vec3 d = b - a;
  const float len = std::sqrt(glm::dot(d, d));
  if (len < 1e-7f) return;
  const vec3 corr = d * ((len - rest) / (len * (wsum + softness)));  // one division: it sits on the critical path
  a += corr * wa;
  b -= corr * wb;
}

float ComplianceOf(float stiffness) {
  const float s = std::clamp(stiffness, 0.0f, 1.0f);
  if (s >= 1.0f) return 0.0f;
  return s > 0.0f ? ClothActor::kSoftCompliance * (1.0f / s - 1.0f) : 1e9f;
}

ClothActor::Constraint MakeConstraint(int a, int b, float rest, float stiffness) {
  return {a, b, rest, stiffness, ComplianceOf(stiffness)};
}

// How far a particle may travel in a step and still meet a shared shape it started clear of.
constexpr float kSharedShapeReach = 1.0f;

bool ReadShape(const Collider& c, Shape& out) {
  if (c.isTrigger || !c.isActiveAndEnabled()) return false;
  const Transform& t = c.transform();
  const vec3 scale = glm::abs(t.lossyScale());
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
    out.kind = Shape::kSphere;
    out.a = t.TransformPoint(s->center);
    out.radius = s->radius * std::max({scale.x, scale.y, scale.z});
    return true;
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    const int axis = std::clamp(cap->direction, 0, 2);
    vec3 dir(0.0f);
    dir[axis] = 1.0f;
    const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    out.kind = Shape::kCapsule;
    out.radius = cap->radius * across;
    const float half = std::max(0.5f * cap->height * scale[axis] - out.radius, 0.0f);
    const vec3 centre = t.TransformPoint(cap->center);
    const vec3 worldDir = t.rotation() * dir;
    out.a = centre - worldDir * half;
    out.b = centre + worldDir * half;
    return true;
  }
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    out.kind = Shape::kBox;
    out.a = t.TransformPoint(box->center);
    out.rotation = t.rotation();
    out.inverse = glm::inverse(out.rotation);
    out.halfExtents = 0.5f * glm::abs(box->size) * scale;
    out.aligned = out.rotation == quat(1, 0, 0, 0);
    return true;
  }
  return false;
}

// Pushes p out of the shape grown by `skin`; the outward normal when it was inside.
inline bool PushOut(const Shape& s, float skin, vec3& p, vec3& normal) {
  if (s.kind == Shape::kBox && s.aligned) {
    // The track's pieces: the same push as a turned box's, in world axes.
    const vec3 reach = s.halfExtents + vec3(skin);
    const vec3 off = p - s.a;
    const vec3 depth = reach - glm::abs(off);
    if (depth.x <= 0 || depth.y <= 0 || depth.z <= 0) return false;
    int axis = 0;
    if (depth.y < depth[axis]) axis = 1;
    if (depth.z < depth[axis]) axis = 2;
    vec3 local = off;
    const float side = local[axis] < 0 ? -1.0f : 1.0f;
    local[axis] = side * reach[axis];
    p = s.a + local;
    normal = vec3(0.0f);
    normal[axis] = side;
    return true;
  }
  if (s.kind == Shape::kBox) {
    const vec3 reach = s.halfExtents + vec3(skin);
    // Beyond the sphere round the box, nothing to turn into the box's frame.
    const vec3 off = p - s.a;
    if (glm::dot(off, off) > 1.0001f * glm::dot(reach, reach)) return false;
    vec3 local = s.inverse * off;
    const vec3 depth = reach - glm::abs(local);
    if (depth.x <= 0 || depth.y <= 0 || depth.z <= 0) return false;
    int axis = 0;
    if (depth.y < depth[axis]) axis = 1;
    if (depth.z < depth[axis]) axis = 2;
    const float side = local[axis] < 0 ? -1.0f : 1.0f;
    local[axis] = side * reach[axis];
    vec3 n(0.0f);
    n[axis] = side;
    p = s.a + s.rotation * local;
    normal = s.rotation * n;
    return true;
  }
  vec3 centre = s.a;
  if (s.kind == Shape::kCapsule) {
    const vec3 ab = s.b - s.a;
    const float len2 = glm::dot(ab, ab);
    const float u = len2 > 0 ? std::clamp(glm::dot(p - s.a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    centre = s.a + ab * u;
  }
  const float reach = s.radius + skin;
  const vec3 d = p - centre;
  const float dist2 = glm::dot(d, d);
  if (dist2 >= reach * reach) return false;
  const float dist = std::sqrt(dist2);
  normal = dist > 1e-6f ? d / dist : kUp;
  p = centre + normal * reach;
  return true;
}

// Four particles side by side in vector lanes: the same operations as the one-particle
// loop of ClothSystem::Collide against the ground and boxes square to the world (the
// track), each particle's result picked by masks rather than branches. Whether a particle
// touches comes and goes too often to guess, and a wrong guess costs more than doing both.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline Lanes Sqrt(Lanes v) {
  for (int l = 0; l < 4; ++l) v[l] = std::sqrt(v[l]);  // one instruction for the four
  return v;
}

// Returns how many particles, from the first, it has collided (a whole number of fours).
std::size_t CollideAlignedBoxes(std::span<const Shape> shapes, float skin, float mu, float floor, vec3* positions,
                                const vec3* previous, const float* weight, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    vec3* p = positions + i;
    const vec3* q = previous + i;
    const Lanes x0{p[0].x, p[1].x, p[2].x, p[3].x}, y0{p[0].y, p[1].y, p[2].y, p[3].y},
        z0{p[0].z, p[1].z, p[2].z, p[3].z};
    const Lanes w{weight[i], weight[i + 1], weight[i + 2], weight[i + 3]};
    Lanes x = x0, y = y0, z = z0;
    const Lanes zero{};
    const Lanes one = zero + 1.0f;
    const LaneMask under = y < floor;
    y = under ? floor : y;
    Lanes nx = zero, ny = under ? one : zero, nz = zero;
    LaneMask touched = under;
    for (const Shape& s : shapes) {
      const vec3 reach = s.halfExtents + vec3(skin);
      const Lanes ox = x - s.a.x, oy = y - s.a.y, oz = z - s.a.z;
      const Lanes dx = reach.x - (ox >= 0.0f ? ox : -ox), dy = reach.y - (oy >= 0.0f ? oy : -oy),
                  dz = reach.z - (oz >= 0.0f ? oz : -oz);
      const LaneMask inside = ~(dx <= 0.0f) & ~(dy <= 0.0f) & ~(dz <= 0.0f);
      const LaneMask overZ = dz < (dy < dx ? dy : dx);
      const LaneMask alongZ = overZ, alongY = (dy < dx) & ~overZ, alongX = ~alongY & ~alongZ;
      const Lanes sx = ox < 0.0f ? -one : one, sy = oy < 0.0f ? -one : one, sz = oz < 0.0f ? -one : one;
      x = inside ? s.a.x + (alongX ? sx * reach.x : ox) : x;
      y = inside ? s.a.y + (alongY ? sy * reach.y : oy) : y;
      z = inside ? s.a.z + (alongZ ? sz * reach.z : oz) : z;
      nx = inside ? (alongX ? sx : zero) : nx;
      ny = inside ? (alongY ? sy : zero) : ny;
      nz = inside ? (alongZ ? sz : zero) : nz;
      touched |= inside;
    }
    if (!(touched[0] | touched[1] | touched[2] | touched[3])) continue;  // none of the four moved
    if (mu > 0) {
      // Coulomb friction, as the one-particle loop has it.
      const Lanes mx = x - Lanes{q[0].x, q[1].x, q[2].x, q[3].x}, my = y - Lanes{q[0].y, q[1].y, q[2].y, q[3].y},
                  mz = z - Lanes{q[0].z, q[1].z, q[2].z, q[3].z};
      const Lanes normalPart = mx * nx + my * ny + mz * nz;
      const Lanes ax = mx - nx * normalPart, ay = my - ny * normalPart, az = mz - nz * normalPart;
      const Lanes slide2 = ax * ax + ay * ay + az * az;
      const Lanes px = x - x0, py = y - y0, pz = z - z0;
      const Lanes grip = mu * Sqrt(px * px + py * py + pz * pz);
      const Lanes cut = slide2 <= grip * grip ? one : grip / Sqrt(slide2);
      x = touched ? x - ax * cut : x;
      y = touched ? y - ay * cut : y;
      z = touched ? z - az * cut : z;
    }
    const LaneMask moves = ~(w <= 0.0f);
    x = moves ? x : x0;
    y = moves ? y : y0;
    z = moves ? z : z0;
    for (int l = 0; l < 4; ++l) p[l] = vec3(x[l], y[l], z[l]);
  }
  return i;
}

// Orders constraints so that neighbours in the list share no particle: each one then
// does not wait for the one before it, and a pass runs several times faster. (Ordering
// them front to back along a chain instead made passes slower and the train no stiffer.)
void OrderForSolving(std::vector<ClothActor::Constraint>& list, int particleCount) {
  std::vector<int> colour(list.size(), 0);
  std::vector<std::uint64_t> used(static_cast<std::size_t>(particleCount), 0);  // colours met, per particle
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::uint64_t taken = used[list[k].a] | used[list[k].b];
    int c = 0;
    while (c < 63 && (taken >> c & 1u)) ++c;
    colour[k] = c;
    used[list[k].a] |= std::uint64_t{1} << c;
    used[list[k].b] |= std::uint64_t{1} << c;
  }
  std::vector<std::size_t> order(list.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return colour[x] < colour[y]; });
  std::vector<ClothActor::Constraint> sorted;
  sorted.reserve(list.size());
  for (std::size_t k : order) sorted.push_back(list[k]);
  list.swap(sorted);
}

// Area-weighted normal sums of a triangle list over `positions`, into `out`.
void SumNormals(std::span<const vec3> positions, std::span<const std::uint32_t> triangles, std::vector<vec3>& out) {
  std::fill(out.begin(), out.end(), vec3(0.0f));
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const std::uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    const vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    out[a] += face;
    out[b] += face;
    out[c] += face;
  }
}

}  // namespace

// ---------------------------------------------------------------- actor

void ClothActor::ClearTopology() {
  rest_.clear();
  constraints_.clear();
  triangles_.clear();
  groups_.clear();
  built_ = true;
  placed_ = false;
}

void ClothActor::BuildGrid() {
  ClearTopology();
  const int r = std::max(rows, 1), c = std::max(columns, 1);
  if (r != rows || c != columns) Log::Error("ClothActor '" + gameObject().name() + "': rows and columns must be 1 or more");
  rows = r;
  columns = c;
  const auto at = [c](int row, int col) { return row * c + col; };
  std::vector<vec2> uvs;
  for (int row = 0; row < r; ++row)
    for (int col = 0; col < c; ++col) {
      rest_.push_back(gridCenter + vec3((col - 0.5f * (c - 1)) * spacing, (0.5f * (r - 1) - row) * spacing, 0.0f));
      uvs.push_back(vec2(c > 1 ? float(col) / float(c - 1) : 0.5f, r > 1 ? 1.0f - float(row) / float(r - 1) : 0.5f));
    }
  for (int row = 0; row < r; ++row)
    for (int col = 0; col < c; ++col) {
      if (col + 1 < c) constraints_.push_back(MakeConstraint(at(row, col), at(row, col + 1), spacing, 1.0f));
      if (row + 1 < r) constraints_.push_back(MakeConstraint(at(row, col), at(row + 1, col), spacing, 1.0f));
    }
  if (bendStiffness > 0)
    for (int row = 0; row < r; ++row)
      for (int col = 0; col < c; ++col) {
        if (col + 2 < c) constraints_.push_back(MakeConstraint(at(row, col), at(row, col + 2), 2 * spacing, bendStiffness));
        if (row + 2 < r) constraints_.push_back(MakeConstraint(at(row, col), at(row + 2, col), 2 * spacing, bendStiffness));
      }
  // Each cell's diagonal alternates direction, so shearing one way is no easier than the
  // other; the triangles follow it, so every triangle edge is held.
  const float diagonal = spacing * std::sqrt(2.0f);
  for (int row = 0; row + 1 < r; ++row)
    for (int col = 0; col + 1 < c; ++col) {
      const auto i0 = std::uint32_t(at(row, col)), i1 = i0 + 1, i2 = std::uint32_t(at(row + 1, col)), i3 = i2 + 1;
      if ((row + col) % 2 == 0) {
        triangles_.insert(triangles_.end(), {i0, i1, i2, i1, i3, i2});
        if (shearStiffness > 0) constraints_.push_back(MakeConstraint(int(i1), int(i2), diagonal, shearStiffness));
      } else {
        triangles_.insert(triangles_.end(), {i0, i1, i3, i0, i3, i2});
        if (shearStiffness > 0) constraints_.push_back(MakeConstraint(int(i0), int(i3), diagonal, shearStiffness));
      }
    }

  std::vector<int> line;
  const auto rowGroup = [&](int row) {
    line.clear();
    for (int col = 0; col < c; ++col) line.push_back(at(row, col));
    return line;
  };
  const auto columnGroup = [&](int col) {
    line.clear();
    for (int row = 0; row < r; ++row) line.push_back(at(row, col));
    return line;
  };
  groups_.push_back({"top", rowGroup(0)});
  groups_.push_back({"bottom", rowGroup(r - 1)});
  groups_.push_back({"left", columnGroup(0)});
  groups_.push_back({"right", columnGroup(c - 1)});
  groups_.push_back({"topCenter", {at(0, c / 2)}});
  groups_.push_back({"center", {at(r / 2, c / 2)}});
  groups_.push_back({"bottomCenter", {at(r - 1, c / 2)}});

  FinishBuild(uvs);
}

void ClothActor::BuildFromParticles(std::span<const vec3> localPositions, std::span<const std::uint32_t> triangles) {
  ClearTopology();
  rest_.assign(localPositions.begin(), localPositions.end());
  const auto n = static_cast<std::uint32_t>(rest_.size());
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const std::uint32_t t[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
    if (t[0] >= n || t[1] >= n || t[2] >= n) {
      Log::Error("ClothActor '" + gameObject().name() + "': triangle " + std::to_string(i / 3) +
                 " names a particle that does not exist; skipped");
      continue;
    }
    triangles_.insert(triangles_.end(), t, t + 3);
    for (int e = 0; e < 3; ++e) {
      const int a = int(std::min(t[e], t[(e + 1) % 3])), b = int(std::max(t[e], t[(e + 1) % 3]));
      const bool known = std::any_of(constraints_.begin(), constraints_.end(),
                                     [&](const Constraint& k) { return k.a == a && k.b == b; });
      if (!known) constraints_.push_back(MakeConstraint(a, b, glm::distance(rest_[a], rest_[b]), 1.0f));
    }
  }
  FinishBuild({});
}

// Sizes the per-particle state and the mesh for the new topology.
void ClothActor::FinishBuild(std::span<const vec2> uvs) {
  const std::size_t n = rest_.size();
  OrderForSolving(constraints_, static_cast<int>(n));
  positions_.assign(n, vec3(0.0f));
  previous_.assign(n, vec3(0.0f));
  velocities_.assign(n, vec3(0.0f));
  inverseMass_.assign(n, 1.0f);
  weight_.assign(n, 1.0f);
  meshVertices_.assign(n, vec3(0.0f));
  meshNormals_.assign(n, vec3(0.0f));
  normals_.assign(n, vec3(0.0f));
  tethers_.clear();
  TopologyChanged();
  if (!mesh_) {
    mesh_ = std::make_shared<Mesh>("Cloth");
    mesh_->MarkDynamic();
  }
  mesh_->Clear();
  mesh_->SetVertices(rest_);
  if (!uvs.empty()) mesh_->SetUVs(uvs);
  mesh_->SetTriangles(triangles_);
  if (simulated_) ResetParticles();
}

void ClothActor::AddDistanceConstraint(int a, int b, float stiffness) {
  if (!InRange(a, particleCount()) || !InRange(b, particleCount()) || a == b) {
    Log::Error("ClothActor '" + gameObject().name() + "': no constraint between particles " + std::to_string(a) +
               " and " + std::to_string(b));
    return;
  }
  const vec3 pa = placed_ ? positions_[a] : rest_[a], pb = placed_ ? positions_[b] : rest_[b];
  constraints_.push_back(MakeConstraint(a, b, glm::distance(pa, pb), std::clamp(stiffness, 0.0f, 1.0f)));
  OrderForSolving(constraints_, particleCount());
  TopologyChanged();
}

// The solver's chain and tethers follow the topology: they are rebuilt at the next step.
void ClothActor::TopologyChanged() const {
  if (auto* s = engine().FindSystem<ClothSystem>()) s->chainDirty_ = true;
}

vec3 ClothActor::GetParticlePosition(int i) const {
  return InRange(i, particleCount()) ? positions_[i] : vec3(0.0f);
}

void ClothActor::SetParticlePosition(int i, const vec3& p) {
  if (!InRange(i, particleCount())) return;
  positions_[i] = previous_[i] = p;
  velocities_[i] = vec3(0.0f);
}

vec3 ClothActor::GetParticleVelocity(int i) const {
  return InRange(i, particleCount()) ? velocities_[i] : vec3(0.0f);
}

void ClothActor::SetParticleVelocity(int i, const vec3& v) {
  if (InRange(i, particleCount()) && inverseMass_[i] > 0) velocities_[i] = v;
}

void ClothActor::SetVelocity(const vec3& v) {
  for (int i = 0; i < particleCount(); ++i) SetParticleVelocity(i, v);
}

float ClothActor::GetInverseMass(int i) const { return InRange(i, particleCount()) ? inverseMass_[i] : 0.0f; }

void ClothActor::SetInverseMass(int i, float w) {
  if (!InRange(i, particleCount())) return;
  const bool wasPinned = inverseMass_[i] <= 0;
  inverseMass_[i] = std::max(w, 0.0f);
  if (w <= 0) velocities_[i] = vec3(0.0f);
  if (wasPinned != (inverseMass_[i] <= 0)) TopologyChanged();  // pinned particles anchor tethers
}

void ClothActor::ResetParticles() {
  const mat4& world = transform().localToWorldMatrix();
  for (std::size_t i = 0; i < rest_.size(); ++i) {
    positions_[i] = previous_[i] = vec3(world * vec4(rest_[i], 1.0f));
    velocities_[i] = vec3(0.0f);
  }
  placed_ = true;
  RefreshMesh();
}

const ParticleGroup* ClothActor::group(int index) const {
  return InRange(index, static_cast<int>(groups_.size())) ? &groups_[index] : nullptr;
}

int ClothActor::FindGroup(std::string_view name) const {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == name) return static_cast<int>(i);
  return -1;
}

int ClothActor::AddGroup(std::string name, std::vector<int> particles) {
  const int n = particleCount();
  const auto bad = std::remove_if(particles.begin(), particles.end(), [n](int i) { return !InRange(i, n); });
  if (bad != particles.end()) {
    Log::Error("ClothActor '" + gameObject().name() + "': group '" + name + "' names particles that do not exist");
    particles.erase(bad, particles.end());
  }
  groups_.push_back({std::move(name), std::move(particles)});
  return static_cast<int>(groups_.size()) - 1;
}

void ClothActor::PinGroup(int groupIndex) {
  if (const ParticleGroup* g = group(groupIndex))
    for (int i : g->particles) SetInverseMass(i, 0.0f);
}

void ClothActor::Awake() {
  if (!built_) BuildGrid();
}

void ClothActor::OnEnable() {
  if (!built_) BuildGrid();
  if (renderMesh) {
    auto* renderer = GetComponent<MeshRenderer>();
    if (!renderer) renderer = gameObject().AddComponent<MeshRenderer>();
    if (!renderer->material()) renderer->SetMaterial(std::make_shared<Material>("Cloth"));
    renderer->material()->doubleSided = true;
    renderer->mesh = mesh_;
  }
  simulated_ = true;
  ResetParticles();
  auto& system = engine().System<ClothSystem>();
  Room(shapes_, colliders.size() + system.sharedColliders_.size());
  if (tethers) tethers_.reserve(static_cast<std::size_t>(particleCount()));
  std::size_t largestGroup = 0;
  for (const ParticleGroup& g : groups_) largestGroup = std::max(largestGroup, g.particles.size());
  system.KeepHoldRoom(largestGroup);
  system.actors_.push_back(this);
  system.ReserveChain();
  system.chainDirty_ = true;
}

void ClothActor::OnDisable() {
  simulated_ = false;
  tethers_.clear();
  if (auto* s = engine().FindSystem<ClothSystem>()) {
    Unlist(s->actors_, this);
    s->chainDirty_ = true;
  }
}

void ClothActor::RefreshMesh() {
  if (!renderMesh || !mesh_ || positions_.empty()) return;
  AccumulateNormals();
  WriteMesh();
}

void ClothActor::AccumulateNormals() { SumNormals(positions_, triangles_, normals_); }

// Writes the particles and their world-space normal sums into the mesh, in the object's space.
void ClothActor::WriteMesh() {
  const mat4 toLocal = transform().worldToLocalMatrix();
  // Normals go back through the transpose of the world matrix's linear part.
  const glm::mat3 normalToLocal = glm::transpose(glm::mat3(transform().localToWorldMatrix()));
  // Both products spelled out term for term as glm sums them, so they stay in the loop
  // rather than being a call per particle.
  const vec3 c0(toLocal[0]), c1(toLocal[1]), c2(toLocal[2]), c3(toLocal[3]);
  const vec3 n0 = normalToLocal[0], n1 = normalToLocal[1], n2 = normalToLocal[2];
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    const vec3 p = positions_[i];
    meshVertices_[i] = (c0 * p.x + c1 * p.y) + (c2 * p.z + c3);
    const vec3 sum = normals_[i];
    const vec3 n = n0 * sum.x + n1 * sum.y + n2 * sum.z;
    const float len = std::sqrt(glm::dot(n, n));
    meshNormals_[i] = len > 1e-12f ? n / len : vec3(0, 1, 0);
  }
  mesh_->SetVertices(meshVertices_);
  mesh_->SetNormals(meshNormals_);
}

// ---------------------------------------------------------------- stitcher

bool ClothStitcher::StitchGroups(int group1, int group2) {
  ClothActor* a = actor1.get();
  ClothActor* b = actor2.get();
  const ParticleGroup* g1 = a ? a->group(group1) : nullptr;
  const ParticleGroup* g2 = b ? b->group(group2) : nullptr;
  if (!g1 || !g2) {
    Log::Error("ClothStitcher '" + gameObject().name() + "': " +
               (!a || !b ? std::string("both actors are needed") :
                           "no particle group " + std::to_string(g1 ? group2 : group1)));
    return false;
  }
  const std::size_t n = std::min(g1->particles.size(), g2->particles.size());
  for (std::size_t i = 0; i < n; ++i) AddStitch(g1->particles[i], g2->particles[i]);
  return true;
}

bool ClothStitcher::StitchGroups(std::string_view group1, std::string_view group2) {
  const int g1 = actor1 ? actor1->FindGroup(group1) : -1;
  const int g2 = actor2 ? actor2->FindGroup(group2) : -1;
  if (actor1 && actor2 && (g1 < 0 || g2 < 0)) {
    Log::Error("ClothStitcher '" + gameObject().name() + "': no particle group '" +
               std::string(g1 < 0 ? group1 : group2) + "'");
    return false;
  }
  return StitchGroups(g1, g2);
}

void ClothStitcher::PushToSolver() {
  ClothActor* a = actor1.get();
  ClothActor* b = actor2.get();
  if (!a || !b) {
    Log::Error("ClothStitcher '" + gameObject().name() + "': both actors are needed to stitch");
    return;
  }
  active_.clear();
  int dropped = 0;
  for (const Stitch& s : stitches) {
    if (InRange(s.particle1, a->particleCount()) && InRange(s.particle2, b->particleCount()))
      active_.push_back(s);
    else
      ++dropped;
  }
  if (dropped)
    Log::Error("ClothStitcher '" + gameObject().name() + "': " + std::to_string(dropped) +
               " stitches name particles that do not exist; skipped");
  if (auto* s = engine().FindSystem<ClothSystem>()) s->chainDirty_ = true;
}

void ClothStitcher::Reserve(std::size_t count) {
  stitches.reserve(count);
  active_.reserve(count);
}

void ClothStitcher::Clear() {
  stitches.clear();
  active_.clear();
  if (auto* s = engine().FindSystem<ClothSystem>()) s->chainDirty_ = true;
}

void ClothStitcher::OnEnable() {
  auto& system = engine().System<ClothSystem>();
  system.stitchers_.push_back(this);
  system.chainDirty_ = true;
}

void ClothStitcher::OnDisable() {
  if (auto* s = engine().FindSystem<ClothSystem>()) {
    Unlist(s->stitchers_, this);
    s->chainDirty_ = true;
  }
}

// ---------------------------------------------------------------- attachment

ClothActor* ParticleAttachment::ResolveActor() const {
  if (ClothActor* a = actor.get()) return a;
  return GetComponent<ClothActor>();
}

bool ParticleAttachment::SetParticleGroup(std::string_view name) {
  const ClothActor* a = ResolveActor();
  const int index = a ? a->FindGroup(name) : -1;
  if (index < 0) return false;
  particleGroup = index;
  return true;
}

void ParticleAttachment::OnEnable() {
  heldBy_ = nullptr;  // offsets are taken afresh at the next step
  auto& system = engine().System<ClothSystem>();
  system.attachments_.push_back(this);
  system.chainDirty_ = true;
}

void ParticleAttachment::OnDisable() {
  heldBy_ = nullptr;
  if (auto* s = engine().FindSystem<ClothSystem>()) {
    Unlist(s->attachments_, this);
    s->chainDirty_ = true;
  }
}

// ---------------------------------------------------------------- system


void ClothSystem::AddCollider(Collider* collider) {
  if (collider && std::find(sharedColliders_.begin(), sharedColliders_.end(), collider) == sharedColliders_.end())
    sharedColliders_.push_back(collider);
  Room(sharedShapes_, sharedColliders_.size());  // now, while the level loads, not at the first step
}

void ClothSystem::RemoveCollider(Collider* collider) {
  std::erase_if(sharedColliders_, [collider](const Ref<Collider>& c) { return !c || c == collider; });
}

// Holds made since the last frame begin before anything moves their targets this frame.
void ClothSystem::FrameStart() { BeginNewHolds(); }

void ClothSystem::FixedStep(float dt) {
  if (stepWithPhysics) Simulate(dt);
}

void ClothSystem::AfterLateUpdate() {
  if (!stepWithPhysics) Simulate(static_cast<float>(Engine::Current().time().frameDeltaTime));
  SnapHolds();
  RefreshMeshes();
}

void ClothSystem::Simulate(float seconds) {
  if (seconds <= 0 || actors_.empty()) return;
  int steps = stepSeconds > 0 ? static_cast<int>(std::ceil(seconds / stepSeconds - 1e-4f)) : 1;
  steps = std::max(steps, 1);
  if (steps > maxStepsPerFrame && maxStepsPerFrame > 0) {
    steps = maxStepsPerFrame;
    seconds = steps * stepSeconds;
  }
  GatherShapes();
  for (ClothActor* a : actors_)
    std::copy(a->inverseMass_.begin(), a->inverseMass_.end(), a->weight_.begin());
  BeginHolds();
  if (chainDirty_ || ChainChanged()) RebuildChain();
  for (int i = 0; i < steps; ++i) Step(seconds / static_cast<float>(steps), i, steps);
}

void ClothSystem::RefreshMeshes() {
  for (ClothActor* a : actors_)
    if (a->renderMesh && a->mesh_ && !a->positions_.empty()) a->AccumulateNormals();
  // Particles stitched at zero length are one point of one surface: they share a normal,
  // so no seam shows between the actors.
  for (ClothStitcher* s : stitchers_) {
    ClothActor* a = s->actor1.get();
    ClothActor* b = s->actor2.get();
    if (!a || !b || !a->simulated_ || !b->simulated_ || s->restLength > 1e-4f) continue;
    if (!a->renderMesh || !b->renderMesh || !a->mesh_ || !b->mesh_) continue;
    const int na = a->particleCount(), nb = b->particleCount();
    for (const Stitch& st : s->active_) {
      if (!InRange(st.particle1, na) || !InRange(st.particle2, nb)) continue;
      vec3& n1 = a->normals_[st.particle1];
      vec3& n2 = b->normals_[st.particle2];
      const float side = glm::dot(n1, n2) < 0 ? -1.0f : 1.0f;  // an actor may face the other way
      const vec3 sum = n1 + side * n2;
      n1 = sum;
      n2 = side * sum;
    }
  }
  for (ClothActor* a : actors_)
    if (a->renderMesh && a->mesh_ && !a->positions_.empty()) a->WriteMesh();
}

void ClothSystem::GatherShapes() {
  Shape shape;
  sharedShapes_.clear();
  Room(sharedShapes_, sharedColliders_.size());
  for (const Ref<Collider>& ref : sharedColliders_)
    if (const Collider* c = ref.get(); c && ReadShape(*c, shape)) {
      SharedShape& s = sharedShapes_.emplace_back();
      s.shape = shape;
      c->WorldBounds(s.lo, s.hi);
    }
  for (ClothActor* a : actors_) {
    a->shapes_.clear();
    Room(a->shapes_, a->colliders.size() + sharedShapes_.size());  // room once, not as it moves on
    for (const Ref<Collider>& ref : a->colliders)
      if (const Collider* c = ref.get(); c && ReadShape(*c, shape)) a->shapes_.push_back(shape);
    if (sharedShapes_.empty() || a->positions_.empty()) continue;
    // A long track is many boxes; a segment of train lies on one or two of them.
    vec3 lo = a->positions_.front(), hi = lo;
    for (const vec3& p : a->positions_) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    const vec3 reach(kSharedShapeReach + a->thickness);
    lo -= reach;
    hi += reach;
    for (const SharedShape& s : sharedShapes_)
      if (s.lo.x <= hi.x && s.hi.x >= lo.x && s.lo.y <= hi.y && s.hi.y >= lo.y && s.lo.z <= hi.z && s.hi.z >= lo.z)
        a->shapes_.push_back(s.shape);
  }
}

// ---------------------------------------------------------------- ClothCollider

void ClothCollider::OnEnable() {
  registered_ = GetComponent<Collider>();
  if (Collider* c = registered_.get()) engine().System<ClothSystem>().AddCollider(c);
}

void ClothCollider::OnDisable() {
  if (auto* s = engine().FindSystem<ClothSystem>(); s && registered_) s->RemoveCollider(registered_.get());
  registered_ = nullptr;
}

namespace {
constexpr std::size_t kSpareHolds = 8;  // holds a finish takes up at once, and then some
constexpr std::size_t kHoldBuffers = 3;  // offsets, from, to
}  // namespace

void ClothSystem::KeepHoldRoom(std::size_t particles) {
  if (particles <= holdRoomSize_) return;  // a set taken is not made again: holds are few
  holdRoomSize_ = particles;
  holdRoom_.resize(kSpareHolds * kHoldBuffers);
  for (auto& buffer : holdRoom_) buffer.reserve(holdRoomSize_);
}

void ClothSystem::TakeHoldRoom(ParticleAttachment& att, std::size_t particles) {
  if (att.offsets_.capacity() >= particles || particles > holdRoomSize_ || holdRoom_.size() < kHoldBuffers) return;
  for (std::vector<vec3>* buffer : {&att.offsets_, &att.from_, &att.to_}) {
    buffer->swap(holdRoom_.back());
    holdRoom_.pop_back();
  }
}

// The group an attachment holds, or null when it holds nothing now. A hold begins here:
// each particle keeps where it stands relative to the target.
const ParticleGroup* ClothSystem::Grip(ParticleAttachment& att, ClothActor*& actor) {
  actor = att.ResolveActor();
  const Transform* target = att.target.get();
  const ParticleGroup* g = actor ? actor->group(att.particleGroup) : nullptr;
  if (!target || !g || !actor->simulated_) {
    if (att.heldBy_) chainDirty_ = true;  // the hold ended: tethers lose their anchor
    att.heldBy_ = nullptr;
    return nullptr;
  }
  if (att.heldBy_ != target || att.heldActor_ != actor || att.heldGroup_ != att.particleGroup ||
      att.offsets_.size() != g->particles.size()) {
    TakeHoldRoom(att, g->particles.size());
    const mat4 toTarget = target->worldToLocalMatrix();
    att.offsets_.clear();
    for (int i : g->particles) att.offsets_.push_back(vec3(toTarget * vec4(actor->positions_[i], 1.0f)));
    att.from_.resize(g->particles.size());
    att.to_.resize(g->particles.size());
    att.heldBy_ = target;
    att.heldActor_ = actor;
    att.heldGroup_ = att.particleGroup;
    chainDirty_ = true;
  }
  return g;
}

// Where each held particle starts and where its target wants it at the end of the span
// the next steps cover.
void ClothSystem::BeginHolds() {
  for (ParticleAttachment* att : attachments_) {
    ClothActor* actor = nullptr;
    const ParticleGroup* g = Grip(*att, actor);
    if (!g) continue;
    const mat4& toWorld = att->heldBy_->localToWorldMatrix();
    for (std::size_t k = 0; k < g->particles.size(); ++k) {
      const int i = g->particles[k];
      att->from_[k] = actor->positions_[i];
      att->to_[k] = vec3(toWorld * vec4(att->offsets_[k], 1.0f));
      if (att->compliance <= 0) actor->weight_[i] = 0.0f;
    }
  }
}

// Moves held particles `along` (0..1) the way from their start to their target: exact holds
// put them there, soft ones pull them like a spring of the attachment's compliance.
void ClothSystem::ApplyHolds(float along, float invH2) {
  for (ParticleAttachment* att : attachments_) {
    if (!att->heldBy_) continue;
    ClothActor* actor = att->ResolveActor();
    const ParticleGroup* g = actor ? actor->group(att->heldGroup_) : nullptr;
    if (!g || g->particles.size() != att->to_.size()) continue;
    const float softness = att->compliance * invH2;
    for (std::size_t k = 0; k < g->particles.size(); ++k) {
      const int i = g->particles[k];
      const vec3 goal = att->from_[k] + (att->to_[k] - att->from_[k]) * along;
      if (att->compliance <= 0) {
        actor->positions_[i] = goal;
      } else if (const float w = actor->weight_[i]; w > 0) {
        actor->positions_[i] += (goal - actor->positions_[i]) * (w / (w + softness));
      }
    }
  }
}

void ClothSystem::BeginNewHolds() {
  ClothActor* actor = nullptr;
  for (ParticleAttachment* att : attachments_) Grip(*att, actor);
}

// Between steps, exactly held particles follow a target that moved on, so what is drawn
// holds on to it; a hold made during the frame begins here, before its target moves on.
void ClothSystem::SnapHolds() {
  for (ParticleAttachment* att : attachments_) {
    ClothActor* actor = nullptr;
    const ParticleGroup* g = Grip(*att, actor);
    if (!g || att->compliance > 0) continue;
    const mat4& toWorld = att->heldBy_->localToWorldMatrix();
    for (std::size_t k = 0; k < g->particles.size(); ++k)
      actor->positions_[g->particles[k]] = vec3(toWorld * vec4(att->offsets_[k], 1.0f));
  }
}

// Whether a stitcher now joins other actors than the chain was built with. An actor that
// starts or stops being simulated marks the chain dirty itself; a stitcher still naming
// one that stopped needs no new chain each step.
bool ClothSystem::ChainChanged() const {
  for (const ClothStitcher* s : stitchers_)
    if (s->actor1.get() != s->joined1_ || s->actor2.get() != s->joined2_) return true;
  return false;
}

// Orders the actors from the held ones outwards through their stitches, each stitcher
// solved with the later of its two actors, and tethers every particle to its nearest
// held particle along the cloth.
// Room in the chain's buffers for every actor simulated now, so the chain of a train at
// that length, or shorter, is rebuilt without the heap.
void ClothSystem::ReserveChain() {
  std::size_t particles = 0, edges = 0;
  for (const ClothActor* a : actors_) {
    particles += static_cast<std::size_t>(a->particleCount());
    edges += 2 * a->constraints_.size() + 2 * static_cast<std::size_t>(a->particleCount());  // and its stitches
  }
  const std::size_t actors = actors_.size();
  ChainScratch& w = scratch_;
  Room(w.base, actors + 1);
  Room(w.joins, actors);
  Room(w.edgeStart, particles + 1);
  Room(w.edgeFill, particles + 1);
  Room(w.edges, edges);
  Room(w.distance, particles);
  Room(w.source, particles);
  Room(w.open, particles + edges);
  Room(w.order, actors);
  Room(w.rank, actors);
  Room(w.placed, actors);
  Room(chain_, actors);
  Room(orderedStitchers_, actors);
}

void ClothSystem::RebuildChain() {
  chainDirty_ = false;
  chain_.clear();
  orderedStitchers_.clear();
  ChainScratch& w = scratch_;
  const int actorCount = static_cast<int>(actors_.size());
  std::vector<int>& base = w.base;
  Room(base, static_cast<std::size_t>(actorCount) + 1);
  base.assign(static_cast<std::size_t>(actorCount) + 1, 0);
  for (int k = 0; k < actorCount; ++k) base[k + 1] = base[k] + actors_[k]->particleCount();
  const int total = base[actorCount];
  const auto indexOf = [&](const ClothActor* a) {
    const auto it = std::find(actors_.begin(), actors_.end(), a);
    return it == actors_.end() ? -1 : static_cast<int>(it - actors_.begin());
  };

  // The stitchers that join two simulated actors.
  std::vector<ChainJoin>& joins = w.joins;
  joins.clear();
  Room(joins, stitchers_.size());
  for (ClothStitcher* s : stitchers_) {
    s->joined1_ = s->actor1.get();
    s->joined2_ = s->actor2.get();
    const int a = indexOf(s->joined1_), b = indexOf(s->joined2_);
    if (a >= 0 && b >= 0) joins.push_back({s, a, b});
  }

  // Shortest rest distances along the cloth from the held particles (Dijkstra from all of them).
  // The neighbours are laid out flat: one pass counts them, a second places them.
  const auto eachEdge = [&](auto&& join) {
    for (int k = 0; k < actorCount; ++k)
      for (const ClothActor::Constraint& c : actors_[k]->constraints_) join(base[k] + c.a, base[k] + c.b, c.rest);
    for (const ChainJoin& j : joins) {
      const int na = actors_[j.a]->particleCount(), nb = actors_[j.b]->particleCount();
      for (const Stitch& st : j.stitcher->active_)
        if (InRange(st.particle1, na) && InRange(st.particle2, nb))
          join(base[j.a] + st.particle1, base[j.b] + st.particle2, std::max(j.stitcher->restLength, 0.0f));
    }
  };
  std::vector<int>& edgeStart = w.edgeStart;
  std::vector<int>& edgeFill = w.edgeFill;
  Room(edgeStart, static_cast<std::size_t>(total) + 1);
  Room(edgeFill, static_cast<std::size_t>(total) + 1);
  edgeStart.assign(static_cast<std::size_t>(total) + 1, 0);
  eachEdge([&](int u, int v, float) {
    ++edgeStart[u + 1];
    ++edgeStart[v + 1];
  });
  for (int i = 0; i < total; ++i) edgeStart[i + 1] += edgeStart[i];
  edgeFill.assign(edgeStart.begin(), edgeStart.end() - 1);
  std::vector<std::pair<int, float>>& edges = w.edges;
  Room(edges, static_cast<std::size_t>(edgeStart[total]));
  edges.resize(static_cast<std::size_t>(edgeStart[total]));
  eachEdge([&](int u, int v, float length) {
    edges[edgeFill[u]++] = {v, length};
    edges[edgeFill[v]++] = {u, length};
  });
  constexpr float kFar = std::numeric_limits<float>::infinity();
  std::vector<float>& distance = w.distance;
  std::vector<int>& source = w.source;
  Room(distance, static_cast<std::size_t>(total));
  Room(source, static_cast<std::size_t>(total));
  distance.assign(static_cast<std::size_t>(total), kFar);
  source.assign(static_cast<std::size_t>(total), -1);
  using Entry = std::pair<float, int>;
  std::vector<Entry>& open = w.open;
  open.clear();
  Room(open, static_cast<std::size_t>(total) + edges.size());  // each node once held, once per edge relaxed
  const auto push = [&](Entry e) {
    open.push_back(e);
    std::push_heap(open.begin(), open.end(), std::greater<Entry>());
  };
  const auto hold = [&](int node) {
    distance[node] = 0;
    source[node] = node;
    push({0.0f, node});
  };
  for (int k = 0; k < actorCount; ++k)
    for (int i = 0; i < actors_[k]->particleCount(); ++i)
      if (actors_[k]->inverseMass_[i] <= 0) hold(base[k] + i);
  for (const ParticleAttachment* att : attachments_) {
    if (!att->heldBy_) continue;
    const int k = indexOf(att->heldActor_);
    const ParticleGroup* g = k >= 0 ? actors_[k]->group(att->heldGroup_) : nullptr;
    if (g)
      for (int i : g->particles) hold(base[k] + i);
  }
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
    const auto [d, u] = open.back();
    open.pop_back();
    if (d > distance[u]) continue;
    for (int e = edgeStart[u]; e < edgeStart[u + 1]; ++e) {
      const auto [v, length] = edges[e];
      if (d + length < distance[v]) {
        distance[v] = d + length;
        source[v] = source[u];
        push({distance[v], v});
      }
    }
  }

  // Actors in order: breadth first from those holding a held particle, then the rest.
  std::vector<int>& order = w.order;
  std::vector<char>& placed = w.placed;
  order.clear();
  Room(order, static_cast<std::size_t>(actorCount));
  Room(placed, static_cast<std::size_t>(actorCount));
  Room(w.rank, static_cast<std::size_t>(actorCount));
  Room(chain_, static_cast<std::size_t>(actorCount));
  Room(orderedStitchers_, joins.size());
  placed.assign(static_cast<std::size_t>(actorCount), 0);
  for (int k = 0; k < actorCount; ++k)
    for (int i = base[k]; i < base[k + 1]; ++i)
      if (distance[i] == 0) {
        order.push_back(k);
        placed[k] = 1;
        break;
      }
  for (std::size_t head = 0;; ++head) {
    if (head == order.size()) {
      const auto loose = std::find(placed.begin(), placed.end(), 0);
      if (loose == placed.end()) break;
      *loose = 1;
      order.push_back(static_cast<int>(loose - placed.begin()));
    }
    const int k = order[head];
    for (const ChainJoin& j : joins) {
      const int other = j.a == k ? j.b : j.b == k ? j.a : -1;
      if (other >= 0 && !placed[other]) {
        placed[other] = 1;
        order.push_back(other);
      }
    }
  }
  std::vector<int>& rank = w.rank;
  rank.assign(static_cast<std::size_t>(actorCount), 0);
  for (int r = 0; r < actorCount; ++r) rank[order[r]] = r;
  for (int r = 0; r < actorCount; ++r) {
    const int k = order[r];
    Link link{actors_[k], static_cast<int>(orderedStitchers_.size()), 0};
    for (const ChainJoin& j : joins)
      if (std::max(rank[j.a], rank[j.b]) == r) {
        orderedStitchers_.push_back(j.stitcher);
        ++link.stitcherCount;
      }
    chain_.push_back(link);
  }

  for (int k = 0; k < actorCount; ++k) {
    ClothActor& a = *actors_[k];
    a.tethers_.clear();
    if (!a.tethers) continue;
    a.tethers_.reserve(static_cast<std::size_t>(a.particleCount()));  // once per actor: a tether a particle at most
    for (int i = 0; i < a.particleCount(); ++i) {
      const int node = base[k] + i;
      if (source[node] < 0 || source[node] == node) continue;
      const int sk = static_cast<int>(std::upper_bound(base.begin(), base.end(), source[node]) - base.begin()) - 1;
      a.tethers_.push_back({i, &actors_[sk]->positions_[source[node] - base[sk]], distance[node]});
    }
  }
}

// Step `index` of `count` that together cover the span BeginHolds set the holds up for.
void ClothSystem::Step(float dt, int index, int count) {
  int substeps = 1;
  for (const ClothActor* a : actors_) substeps = std::max(substeps, a->solverIterations);
  const float h = dt / static_cast<float>(substeps);
  const float invH = 1.0f / h, invH2 = invH * invH;
  for (int sub = 0; sub < substeps; ++sub) {
    for (ClothActor* a : actors_) {
      const float keep = std::max(0.0f, 1.0f - a->damping * h);
      const vec3 fall = a->gravity * h;
      vec3* p = a->positions_.data();
      vec3* prev = a->previous_.data();
      vec3* vel = a->velocities_.data();
      const float* w = a->weight_.data();
      for (std::size_t i = 0, n = a->positions_.size(); i < n; ++i) {
        prev[i] = p[i];
        if (w[i] <= 0) continue;
        vel[i] = (vel[i] + fall) * keep;
        p[i] += vel[i] * h;
      }
    }
    ApplyHolds(static_cast<float>(index * substeps + sub + 1) / static_cast<float>(count * substeps), invH2);

    // Each stitcher is solved with the later actor it joins: before it, so the pull comes
    // through the seam in the same pass, and after it, so the seam ends the pass closed.
    const auto stitch = [&](const Link& link) {
      for (int k = link.firstStitcher; k < link.firstStitcher + link.stitcherCount; ++k) {
        const ClothStitcher* s = orderedStitchers_[k];
        ClothActor* a = s->joined1_;
        ClothActor* b = s->joined2_;
        const int na = a->particleCount(), nb = b->particleCount();
        const float softness = ComplianceOf(s->stiffness) * invH2;
        for (const Stitch& st : s->active_)
          if (InRange(st.particle1, na) && InRange(st.particle2, nb))
            ProjectDistance(a->positions_[st.particle1], b->positions_[st.particle2], a->weight_[st.particle1],
                            b->weight_[st.particle2], s->restLength, softness);
      }
    };
    for (const Link& link : chain_) {
      stitch(link);
      ClothActor* a = link.actor;
      // An actor asking for fewer passes than the chain's substeps skips some, spread evenly.
      const int passes = std::clamp(a->solverIterations, 1, substeps);
      if (passes == substeps || (sub + 1) * passes / substeps != sub * passes / substeps) {
        vec3* p = a->positions_.data();
        const float* w = a->weight_.data();
        for (const ClothActor::Constraint& c : a->constraints_)
          ProjectDistance(p[c.a], p[c.b], w[c.a], w[c.b], c.rest, c.compliance * invH2);
      }
      if (link.stitcherCount > 0) stitch(link);
    }

    for (ClothActor* a : actors_) {
      // Tethers only ever pull in: a particle may come closer to its anchor, never go farther.
      vec3* p = a->positions_.data();
      const float* w = a->weight_.data();
      for (const ClothActor::Tether& t : a->tethers_) {
        if (w[t.particle] <= 0) continue;
        const vec3 d = p[t.particle] - *t.anchor;
        const float len2 = glm::dot(d, d);
        if (len2 > t.length * t.length) p[t.particle] = *t.anchor + d * (t.length / std::sqrt(len2));
      }
      Collide(*a);
      vec3* vel = a->velocities_.data();
      const vec3* prev = a->previous_.data();
      const float* inverseMass = a->inverseMass_.data();
      for (std::size_t i = 0, n = a->positions_.size(); i < n; ++i)
        vel[i] = inverseMass[i] > 0 ? (p[i] - prev[i]) * invH : vec3(0.0f);
    }
  }
}

void ClothSystem::Collide(ClothActor& a) {
  const float skin = std::max(a.thickness, 0.0f);
  const float mu = std::max(a.friction, 0.0f);
  const float floor = a.collideWithGround ? a.groundHeight + skin : -std::numeric_limits<float>::infinity();
  const bool shapes = !a.shapes_.empty();
  if (!shapes && !a.collideWithGround) return;
  vec3* positions = a.positions_.data();
  const vec3* previous = a.previous_.data();
  const float* weight = a.weight_.data();
  const std::size_t count = a.positions_.size();
  if (!shapes) {
    // The ground alone, without branches: the contacts come and go too often to guess.
    for (std::size_t i = 0; i < count; ++i) {
      vec3& p = positions[i];
      const float push = weight[i] > 0 ? std::max(floor - p.y, 0.0f) : 0.0f;
      p.y += push;
      const float dx = p.x - previous[i].x, dz = p.z - previous[i].z;
      const float cut = std::min(1.0f, mu * push / std::sqrt(dx * dx + dz * dz + 1e-18f));
      p.x -= dx * cut;
      p.z -= dz * cut;
    }
    return;
  }
  std::size_t i = 0;
  if (std::all_of(a.shapes_.begin(), a.shapes_.end(), [](const Shape& s) { return s.kind == Shape::kBox && s.aligned; }))
    i = CollideAlignedBoxes(a.shapes_, skin, mu, floor, positions, previous, weight, count);
  for (; i < count; ++i) {
    vec3& p = positions[i];
    if (weight[i] <= 0) continue;
    const vec3 before = p;
    vec3 normal(0.0f);
    bool touched = false;
    if (p.y < floor) {
      p.y = floor;
      normal = kUp;
      touched = true;
    }
    vec3 n;
    for (const Shape& s : a.shapes_)
      if (PushOut(s, skin, p, n)) {
        normal = n;
        touched = true;
      }
    if (touched && mu > 0) {
      // Coulomb friction: the sliding this substep is cut by at most mu times the push out,
      // and stops when it is less than that, whatever the number of substeps.
      const vec3 moved = p - previous[i];
      const vec3 along = moved - normal * glm::dot(moved, normal);
      const float slide2 = glm::dot(along, along);
      const vec3 push = p - before;
      const float grip = mu * std::sqrt(glm::dot(push, push));
      if (slide2 <= grip * grip)
        p -= along;
      else
        p -= along * (grip / std::sqrt(slide2));
    }
  }
}

}  // namespace engine
