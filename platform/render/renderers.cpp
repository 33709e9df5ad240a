// Mesh renderers, skinned mesh renderers, and how components join the renderer's lists.
#include <algorithm>

#include "platform/render/render.h"

namespace engine {

// A slot of 0 or more means the item is already in a list, so a second call adds no duplicate. The
// slot is the item's index, which lets RemoveFrom work without a search.
template <class T>
void Renderer::AddTo(std::vector<T*>& list, T* item, int& slot) {
  if (slot >= 0) return;
  slot = static_cast<int>(list.size());
  list.push_back(item);
}

// Fills the gap with the last item, so removal takes constant time but does not keep the list's
// order. Removing A from [A, B, C] gives [C, B], with C's slot now 0 and A's slot -1. An item that
// is not at its recorded slot is left alone.
template <class T>
void Renderer::RemoveFrom(std::vector<T*>& list, T* item, int& slot) {
  if (slot < 0 || slot >= static_cast<int>(list.size()) || list[slot] != item) return;
  list[slot] = list.back();
  list[slot]->slot_ = slot;
  list.pop_back();
  // This must come last: when the item is itself the last entry, the line that updates the moved
  // item writes to this same slot.
  slot = -1;
}

void RenderComponent::OnEnable() {
  Renderer& r = engine().System<Renderer>();
  Renderer::AddTo(r.renderers_, this, slot_);
}
void RenderComponent::OnDisable() {
  if (Renderer* r = engine().FindSystem<Renderer>()) Renderer::RemoveFrom(r->renderers_, this, slot_);
}

void ParticleSystem::OnEnable() {
  Renderer& r = engine().System<Renderer>();
  Renderer::AddTo(r.particles_, this, slot_);
  if (playOnAwake) {
    playing_ = false;
    Play();
  }
}
void ParticleSystem::OnDisable() {
  Stop();
  Clear();
  if (Renderer* r = engine().FindSystem<Renderer>()) Renderer::RemoveFrom(r->particles_, this, slot_);
}

void TextLabel3D::OnEnable() {
  Renderer& r = engine().System<Renderer>();
  Renderer::AddTo(r.labels_, this, slot_);
}
void TextLabel3D::OnDisable() {
  if (Renderer* r = engine().FindSystem<Renderer>()) Renderer::RemoveFrom(r->labels_, this, slot_);
}

void RenderComponent::SetMaterial(MaterialRef m) {
  if (materials.empty())
    materials.push_back(std::move(m));
  else
    materials.front() = std::move(m);
}

// Only this component's entry is replaced, so other holders of the old material keep it unchanged.
// Each call copies again, even if the material is already an instance. A bad index or an empty
// entry gives null.
MaterialRef RenderComponent::MakeMaterialUnique(int index) {
  if (index < 0 || index >= static_cast<int>(materials.size()) || !materials[index]) return nullptr;
  auto copy = std::make_shared<Material>(*materials[index]);
  copy->name += " (Instance)";
  materials[index] = copy;
  return copy;
}

MeshRef MeshRenderer::MeshForDrawing(mat4& model) {
  model = transform().localToWorldMatrix();
  return mesh;
}

Bounds MeshRenderer::bounds() const {
  if (!mesh) return {transform().position(), vec3(0.0f)};
  return mesh->bounds().Transformed(transform().localToWorldMatrix());
}

// ---------------------------------------------------------------- skinning

namespace {

// World matrix of bone i at its bind pose applied: what moves a mesh-space vertex.
mat4 BoneMatrix(const SkinnedMeshRenderer& r, const Mesh& mesh, int i) {
  const mat4& self = r.transform().localToWorldMatrix();
  // A bone that is missing, or has no bind pose, falls back to the renderer's own matrix, so its
  // vertices move rigidly with the object.
  if (i < 0 || i >= static_cast<int>(r.bones.size()) || i >= static_cast<int>(mesh.bindPoses.size())) return self;
  const Transform* bone = r.bones[i].get();
  return bone ? bone->localToWorldMatrix() * mesh.bindPoses[i] : self;
}

}  // namespace

// Stores inverse(bone) * self, so that BoneMatrix gives back exactly `self` while the bones stay
// where they are now. The poses are written into the mesh, so they affect every renderer that
// shares it. Entries for null bones keep their old value, or identity if newly added.
void SkinnedMeshRenderer::CaptureBindPoses() {
  if (!mesh) return;
  const mat4& self = transform().localToWorldMatrix();
  mesh->bindPoses.resize(bones.size(), mat4(1.0f));
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (const Transform* bone = bones[i].get()) mesh->bindPoses[i] = glm::inverse(bone->localToWorldMatrix()) * self;
}

// Writes vertices in world space. The matrices, positions and normals go through member buffers
// that are reused between calls.
void SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
  if (!mesh) {
    out.Clear();
    return;
  }
  const Mesh& src = *mesh;
  const int n = src.vertexCount();
  std::vector<mat4>& matrices = boneMatrices_;
  // At least one matrix is kept, so weights on bone 0 still work when the bone list is empty.
  matrices.resize(std::max<std::size_t>(bones.size(), 1));
  for (std::size_t i = 0; i < matrices.size(); ++i) matrices[i] = BoneMatrix(*this, src, static_cast<int>(i));
  const mat4& self = transform().localToWorldMatrix();

  std::vector<vec3>& pos = skinnedPositions_;
  std::vector<vec3>& nrm = skinnedNormals_;
  pos.resize(static_cast<std::size_t>(n));
  nrm.resize(static_cast<std::size_t>(n));
  const auto& weights = src.boneWeights();
  const bool hasNormals = static_cast<int>(src.normals().size()) == n;
  for (int v = 0; v < n; ++v) {
    mat4 m(0.0f);
    if (static_cast<int>(weights.size()) == n) {
      const BoneWeight& w = weights[v];
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        if (w.weight[k] <= 0) continue;
        const int bi = w.index[k];
        m += (bi >= 0 && bi < static_cast<int>(matrices.size()) ? matrices[bi] : self) * w.weight[k];
        sum += w.weight[k];
      }
      // Weights need not add up to 1: 0.5 and 0.3 sum to 0.8, so the blend is scaled by 1.25. A
      // vertex with no usable weight follows the renderer.
      m = sum > 1e-6f ? m * (1.0f / sum) : self;
    } else {
      m = self;
    }
    pos[v] = vec3(m * vec4(src.vertices()[v], 1.0f));
    const vec3 sn = hasNormals ? src.normals()[v] : vec3(0, 1, 0);
    const vec3 wn = glm::mat3(m) * sn;
    const float len = glm::length(wn);
    nrm[v] = len > 1e-12f ? wn / len : vec3(0, 1, 0);
  }
  out.SetVertices(pos);
  out.SetNormals(nrm);
  // The rest only follows when the source changed (always for a caller's own mesh).
  const std::uint32_t seen[3] = {src.version(Mesh::kUVs), src.version(Mesh::kColors), src.version(Mesh::kIndices)};
  const bool fresh = &out == baked_.get() && bakedFrom_ == src.id() && std::equal(seen, seen + 3, bakedVersions_);
  if (!fresh) {
    out.SetUVs(src.uvs());
    out.SetColors(src.colors());
    out.SetSubMeshCount(src.subMeshCount());
    for (int s = 0; s < src.subMeshCount(); ++s) out.SetTriangles(src.triangles(s), s);
    if (&out == baked_.get()) {
      bakedFrom_ = src.id();
      std::copy(seen, seen + 3, bakedVersions_);
    }
  }
}

MeshRef SkinnedMeshRenderer::MeshForDrawing(mat4& model) {
  // The baked vertices are already in world space, so a real model matrix would apply the
  // transform twice.
  model = mat4(1.0f);
  if (!mesh) return nullptr;
  if (!baked_) {
    baked_ = std::make_shared<Mesh>("Skinned");
    baked_->MarkDynamic();
  }
  BakeMesh(*baked_);
  return baked_;
}

// Joins the mesh's box as moved by each bone. A skinned vertex is a weighted average of its
// bone-moved positions, so with valid bone indices it stays inside this box, which can be larger
// than the pose needs.
Bounds SkinnedMeshRenderer::bounds() const {
  if (!mesh) return {transform().position(), vec3(0.0f)};
  const Bounds local = mesh->bounds();
  const std::size_t count = std::max<std::size_t>(bones.size(), 1);
  vec3 lo(0.0f), hi(0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const Bounds b = local.Transformed(BoneMatrix(*this, *mesh, static_cast<int>(i)));
    lo = i == 0 ? b.min() : glm::min(lo, b.min());
    hi = i == 0 ? b.max() : glm::max(hi, b.max());
  }
  return Bounds::FromMinMax(lo, hi);
}

}  // namespace engine
