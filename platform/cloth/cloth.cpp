// The cloth solver: position-based steps (predict, hold, project constraints,
// collide, derive velocities) over every actor, stitcher and attachment at once.
#include "platform/cloth/cloth.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

using cloth_detail::Shape;

template <class T>
void Unlist(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);  // keeps order, so stepping order stays stable
}

bool InRange(int i, int count) { return i >= 0 && i < count; }

// Moves a and b along their join towards `rest`, each by its share of the weight.
inline __attribute__((always_inline)) void ProjectDistance(vec3& a, vec3& b, float wa, float wb, float rest, float stiffness) {
  const float wsum = wa + wb;
  if (wsum <= 0.0f) return;
  const vec3 d = b - a;
  const float len = std::sqrt(glm::dot(d, d));
  if (len < 1e-7f) return;
  const vec3 corr = d * ((len - rest) * stiffness / (len * wsum));  // one division: it sits on the critical path
  a += corr * wa;
  b -= corr * wb;
}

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
    out.halfExtents = 0.5f * glm::abs(box->size) * scale;
    return true;
  }
  return false;
}

// Pushes p out of the shape grown by `skin`; the outward normal when it was inside.
bool PushOut(const Shape& s, float skin, vec3& p, vec3& normal) {
  if (s.kind == Shape::kBox) {
    const quat inv = glm::inverse(s.rotation);
    vec3 local = inv * (p - s.a);
    const vec3 reach = s.halfExtents + vec3(skin);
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

// Orders constraints so that neighbours in the list share no particle: each one then
// does not wait for the one before it, and a step runs several times faster.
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
      if (col + 1 < c) constraints_.push_back({at(row, col), at(row, col + 1), spacing, 1.0f});
      if (row + 1 < r) constraints_.push_back({at(row, col), at(row + 1, col), spacing, 1.0f});
    }
  if (bendStiffness > 0)
    for (int row = 0; row < r; ++row)
      for (int col = 0; col < c; ++col) {
        if (col + 2 < c) constraints_.push_back({at(row, col), at(row, col + 2), 2 * spacing, bendStiffness});
        if (row + 2 < r) constraints_.push_back({at(row, col), at(row + 2, col), 2 * spacing, bendStiffness});
      }
  for (int row = 0; row + 1 < r; ++row)
    for (int col = 0; col + 1 < c; ++col) {
      const auto i0 = std::uint32_t(at(row, col)), i1 = i0 + 1, i2 = std::uint32_t(at(row + 1, col)), i3 = i2 + 1;
      triangles_.insert(triangles_.end(), {i0, i1, i2, i1, i3, i2});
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
      if (!known) constraints_.push_back({a, b, glm::distance(rest_[a], rest_[b]), 1.0f});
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
  constraints_.push_back({a, b, glm::distance(pa, pb), std::clamp(stiffness, 0.0f, 1.0f)});
  OrderForSolving(constraints_, particleCount());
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

float ClothActor::GetInverseMass(int i) const { return InRange(i, particleCount()) ? inverseMass_[i] : 0.0f; }

void ClothActor::SetInverseMass(int i, float w) {
  if (!InRange(i, particleCount())) return;
  inverseMass_[i] = std::max(w, 0.0f);
  if (w <= 0) velocities_[i] = vec3(0.0f);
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
  engine().System<ClothSystem>().actors_.push_back(this);
}

void ClothActor::OnDisable() {
  simulated_ = false;
  if (auto* s = engine().FindSystem<ClothSystem>()) Unlist(s->actors_, this);
}

void ClothActor::RefreshMesh() {
  if (!renderMesh || !mesh_ || positions_.empty()) return;
  const mat4 toLocal = transform().worldToLocalMatrix();
  for (std::size_t i = 0; i < positions_.size(); ++i) meshVertices_[i] = vec3(toLocal * vec4(positions_[i], 1.0f));
  mesh_->SetVertices(meshVertices_);
  mesh_->RecalculateNormals();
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
}

void ClothStitcher::Clear() {
  stitches.clear();
  active_.clear();
}

void ClothStitcher::OnEnable() { engine().System<ClothSystem>().stitchers_.push_back(this); }

void ClothStitcher::OnDisable() {
  if (auto* s = engine().FindSystem<ClothSystem>()) Unlist(s->stitchers_, this);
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
  engine().System<ClothSystem>().attachments_.push_back(this);
}

void ParticleAttachment::OnDisable() {
  if (auto* s = engine().FindSystem<ClothSystem>()) Unlist(s->attachments_, this);
}

// ---------------------------------------------------------------- system


void ClothSystem::AddCollider(Collider* collider) {
  if (collider && std::find(sharedColliders_.begin(), sharedColliders_.end(), collider) == sharedColliders_.end())
    sharedColliders_.push_back(collider);
}

void ClothSystem::RemoveCollider(Collider* collider) {
  std::erase_if(sharedColliders_, [collider](const Ref<Collider>& c) { return !c || c == collider; });
}

void ClothSystem::AfterLateUpdate() {
  Simulate(static_cast<float>(Engine::Current().time().frameDeltaTime));
  for (ClothActor* a : actors_) a->RefreshMesh();
}

void ClothSystem::Simulate(float seconds) {
  if (seconds <= 0 || stepSeconds <= 0 || actors_.empty()) return;
  accumulator_ += seconds;
  GatherShapes();
  int steps = 0;
  while (accumulator_ + 1e-9 >= stepSeconds && steps < maxStepsPerFrame) {
    accumulator_ -= stepSeconds;
    Step(stepSeconds);
    ++steps;
  }
  if (accumulator_ >= stepSeconds) accumulator_ = std::fmod(accumulator_, double(stepSeconds));
}

void ClothSystem::GatherShapes() {
  Shape shape;
  for (ClothActor* a : actors_) {
    a->shapes_.clear();
    for (const auto* list : {&sharedColliders_, &a->colliders})
      for (const Ref<Collider>& ref : *list)
        if (const Collider* c = ref.get(); c && ReadShape(*c, shape)) a->shapes_.push_back(shape);
  }
}

void ClothSystem::ApplyAttachments() {
  for (ParticleAttachment* att : attachments_) {
    ClothActor* actor = att->ResolveActor();
    const Transform* target = att->target.get();
    const ParticleGroup* g = actor ? actor->group(att->particleGroup) : nullptr;
    if (!target || !g || !actor->simulated_) continue;
    if (att->heldBy_ != target || att->heldActor_ != actor || att->heldGroup_ != att->particleGroup) {
      // The hold begins: keep each particle where it stands relative to the target.
      const mat4 toTarget = target->worldToLocalMatrix();
      att->offsets_.clear();
      for (int i : g->particles) att->offsets_.push_back(vec3(toTarget * vec4(actor->previous_[i], 1.0f)));
      att->heldBy_ = target;
      att->heldActor_ = actor;
      att->heldGroup_ = att->particleGroup;
    }
    const mat4& toWorld = target->localToWorldMatrix();
    const std::size_t n = std::min(g->particles.size(), att->offsets_.size());
    for (std::size_t k = 0; k < n; ++k) {
      const int i = g->particles[k];
      actor->positions_[i] = vec3(toWorld * vec4(att->offsets_[k], 1.0f));
      actor->weight_[i] = 0.0f;
    }
  }
}

void ClothSystem::Step(float dt) {
  for (ClothActor* a : actors_) {
    const float keep = std::max(0.0f, 1.0f - a->damping * dt);
    for (std::size_t i = 0; i < a->positions_.size(); ++i) {
      a->previous_[i] = a->positions_[i];
      a->weight_[i] = a->inverseMass_[i];
      if (a->inverseMass_[i] <= 0) continue;
      vec3& v = a->velocities_[i];
      v = (v + a->gravity * dt) * keep;
      a->positions_[i] += v * dt;
    }
  }
  ApplyAttachments();

  int iterations = 1;
  for (const ClothActor* a : actors_) iterations = std::max(iterations, a->solverIterations);
  for (int it = 0; it < iterations; ++it) {
    for (ClothActor* a : actors_) {
      if (it >= a->solverIterations) continue;
      vec3* p = a->positions_.data();
      const float* w = a->weight_.data();
      for (const ClothActor::Constraint& k : a->constraints_)
        ProjectDistance(p[k.a], p[k.b], w[k.a], w[k.b], k.rest, k.stiffness);
    }
    for (ClothStitcher* s : stitchers_) {
      ClothActor* a = s->actor1.get();
      ClothActor* b = s->actor2.get();
      if (!a || !b || !a->simulated_ || !b->simulated_) continue;
      const int na = a->particleCount(), nb = b->particleCount();
      for (const Stitch& st : s->active_)
        if (InRange(st.particle1, na) && InRange(st.particle2, nb))
          ProjectDistance(a->positions_[st.particle1], b->positions_[st.particle2], a->weight_[st.particle1],
                          b->weight_[st.particle2], s->restLength, s->stiffness);
    }
  }

  for (ClothActor* a : actors_) {
    Collide(*a);
    const float inv = 1.0f / dt;
    for (std::size_t i = 0; i < a->positions_.size(); ++i)
      a->velocities_[i] = a->inverseMass_[i] > 0 ? (a->positions_[i] - a->previous_[i]) * inv : vec3(0.0f);
  }
}

void ClothSystem::Collide(ClothActor& a) {
  const float skin = std::max(a.thickness, 0.0f);
  const float slide = 1.0f - std::clamp(a.friction, 0.0f, 1.0f);
  for (std::size_t i = 0; i < a.positions_.size(); ++i) {
    if (a.weight_[i] <= 0) continue;
    vec3& p = a.positions_[i];
    vec3 normal(0.0f);
    bool touched = false;
    if (a.collideWithGround && p.y < a.groundHeight + skin) {
      p.y = a.groundHeight + skin;
      normal = kUp;
      touched = true;
    }
    vec3 n;
    for (const Shape& s : a.shapes_)
      if (PushOut(s, skin, p, n)) {
        normal = n;
        touched = true;
      }
    if (touched) {
      // Friction: keep only part of the sliding along the surface.
      const vec3 moved = p - a.previous_[i];
      const vec3 along = moved - normal * glm::dot(moved, normal);
      p -= along * (1.0f - slide);
    }
  }
}

}  // namespace engine
