// The draw list: what each camera sees this frame, culled and put in drawing order.
// Nothing here knows GL; a backend only walks the result.
#include <algorithm>
#include <bit>

#include "platform/render/font.h"
#include "platform/render/render.h"

namespace engine {

namespace {

// Frustum planes (a x + b y + c z + d >= 0 inside) from a view-projection matrix.
struct Frustum {
  // Left, right, bottom, top, near, far. The normals point inward and are not of unit length,
  // which is enough since only the sign of a distance is used.
  vec4 planes[6];
  explicit Frustum(const mat4& m) {
    // glm indexes the column first, so row i is picked from all four columns.
    auto row = [&](int i) { return vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A clip-space point is inside when each of x, y and z lies between -w and w; x + w >= 0 is
    // row 3 plus row 0. The near plane assumes that same range for z, matching the camera's _NO
    // projections.
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
  }
  bool Sees(const Bounds& b) const {
    for (const vec4& p : planes) {
      const vec3 n(p);
      // Tests the corner farthest along the normal; if even that is outside, the whole box is. For
      // x + 10 >= 0 and a centre at x = -12, half width 3 gives 1 and stays, half width 1 gives -1
      // and is culled. A box beyond a frustum corner may still pass, which only costs a draw.
      if (glm::dot(n, b.center) + p.w + glm::dot(b.extents, glm::abs(n)) < 0) return false;
    }
    return true;
  }
};

// Static because draw items keep its address after Build returns.
const Material& DefaultMaterial() {
  static const Material m("Default", Color::FromBytes(230, 230, 230));
  return m;
}

// The top two bits of a key are the phase of the view; the rest orders within it.
constexpr std::uint64_t kShadowPhase = 1ull << 62;
// Opaque keys leave both bits zero, so the order is opaque, blob shadows, see-through.
constexpr std::uint64_t kSeeThroughPhase = 2ull << 62;

// Grouped by material (fewest state changes), then mesh and sub-mesh. 24 bits of each id
// keep groups apart in any real scene; were two to clash, they would only reorder.
std::uint64_t OpaqueKey(const Material& material, const Mesh& mesh, int subMesh) {
  // Material in bits 38 to 61, mesh in 14 to 37, sub-mesh in 0 to 13. A wider field would spill
  // into its neighbour or into the phase.
  return (material.id() & 0xFFFFFF) << 38 | (mesh.id() & 0xFFFFFF) << 14 |
         (static_cast<std::uint64_t>(subMesh) & 0x3FFF);
}

// Far to near, then in the order gathered. A distance's bits order like the distance.
std::uint64_t SeeThroughKey(float distance, std::uint32_t sequence) {
  const float d = distance > 0 ? distance : 0.0f;  // also NaN
  // Subtracting turns far into small: distance 1 has bits 0x3F800000 and gives 0xC07FFFFF,
  // distance 2 has 0x40000000 and gives 0xBFFFFFFF, so 2 is drawn first.
  const std::uint64_t nearness = 0xFFFFFFFFu - std::bit_cast<std::uint32_t>(d);
  return kSeeThroughPhase | nearness << 30 | (sequence & 0x3FFFFFFF);
}

bool Visible(const Camera& camera, const Component& c) { return camera.cullingMask.Contains(c.gameObject().layer()); }

}  // namespace

// Without an enabled light a fixed one from above stands in, so the scene is not black.
DrawLight DrawList::KeyLight() const {
  if (!lights.empty()) return lights.front();
  return {glm::normalize(vec3(-0.35f, 0.85f, -0.4f)), vec3(0.8f), vec3(0.42f)};
}

void DrawList::Clear() {
  // Clearing a vector keeps its memory, so later frames seldom allocate.
  views.clear();
  items.clear();
  instances.clear();
  quads.clear();
  glyphs.clear();
  lights.clear();
  font = nullptr;
  overlay.Clear();
  counts = {};
}

void DrawList::Build(const Renderer& r) {
  Clear();
  screenSize = r.screenSize();
  // Negated, so a DrawLight's direction points towards the light.
  for (const Light* l : r.lights())
    lights.push_back({-glm::normalize(l->direction()), vec3(l->color.r, l->color.g, l->color.b) * l->intensity,
                      vec3(l->ambientColor.r, l->ambientColor.g, l->ambientColor.b)});

  // In depth order; equal depths keep the order they were enabled in.
  const auto& enabled = r.cameras();
  // A copy is sorted, because the renderer's own list has to stay in enabling order.
  cameraOrder_.assign(enabled.begin(), enabled.end());
  std::sort(cameraOrder_.begin(), cameraOrder_.end(), [&](const Camera* a, const Camera* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    return std::find(enabled.begin(), enabled.end(), a) < std::find(enabled.begin(), enabled.end(), b);
  });
  // Must be set before the views are added: GatherLabels draws nothing while it is null.
  font = r.labels().empty() ? nullptr : detail::Font::Get();
  for (const Camera* cam : cameraOrder_) AddView(r, *cam);

  // The overlay is recorded once a frame at the full screen size, not once for each camera.
  overlay.Reset(vec2(screenSize));
  r.RecordOverlays(overlay);
}

void DrawList::AddView(const Renderer& r, const Camera& cam) {
  DrawView v;
  v.camera = &cam;
  v.view = cam.worldToCameraMatrix();
  v.projection = cam.projectionMatrix();
  v.viewProjection = v.projection * v.view;
  v.position = cam.transform().position();
  const quat rotation = glm::normalize(cam.transform().rotation());
  v.right = rotation * kRight;
  v.up = rotation * kUp;
  v.forward = rotation * kForward;
  v.clearFlags = cam.clearFlags;
  v.backgroundColor = cam.backgroundColor;
  v.skyTopColor = cam.skyTopColor;
  v.skyBottomColor = cam.skyBottomColor;
  v.fogColor = cam.fogColor;
  v.fogStart = cam.fogStart;
  v.fogEnd = cam.fogEnd;
  // Switched-off fog becomes amount 0, so the view needs no separate flag.
  v.fogAmount = cam.fog ? std::clamp(cam.fogAmount, 0.0f, 1.0f) : 0.0f;
  // Taken before gathering: a view owns the unbroken run of `itemCount` items from here, so
  // nothing of another view may be added in between.
  v.firstItem = static_cast<std::uint32_t>(items.size());

  // All three gatherers append to this list, so it is emptied here and not in any of them.
  seeThrough_.clear();
  GatherMeshes(r, cam, v);
  GatherLabels(r, cam, v);
  GatherParticles(r, cam, v);

  // See-through meshes take their instances after the opaque groups.
  for (std::size_t i = 0; i < seeThrough_.size(); ++i) {
    DrawItem& item = seeThrough_[i];
    item.sortKey = SeeThroughKey(item.distance, static_cast<std::uint32_t>(i));
    // Until now `first` was an index into `gathered_`, which the next camera overwrites; it
    // becomes an index into `instances`. Text and particles already point at their final glyphs
    // and quads.
    if (item.pass == DrawPass::Transparent) {
      instances.push_back(gathered_[item.first]);
      item.first = static_cast<std::uint32_t>(instances.size() - 1);
    }
  }
  // The sequence in the key settles equal distances, so the result is the same each time although
  // std::sort is not stable.
  std::sort(seeThrough_.begin(), seeThrough_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
  // Opaque items and the shadow item were added earlier in rising key order, so the view's whole
  // run is now sorted.
  items.insert(items.end(), seeThrough_.begin(), seeThrough_.end());

  v.itemCount = static_cast<std::uint32_t>(items.size()) - v.firstItem;
  views.push_back(v);
}

void DrawList::GatherMeshes(const Renderer& r, const Camera& cam, const DrawView& v) {
  const Frustum frustum(v.viewProjection);
  gathered_.clear();
  opaque_.clear();
  const auto shadowsFirst = static_cast<std::uint32_t>(quads.size());
  for (RenderComponent* rc : r.renderers()) {
    if (!Visible(cam, *rc)) continue;
    mat4 model;
    // Also fills in `model`, which is not set before this call.
    const MeshRef mesh = rc->MeshForDrawing(model);
    if (!mesh || mesh->vertexCount() == 0) continue;
    const Bounds world = mesh->bounds().Transformed(model);
    // A shadow shows even when its caster is out of view, as long as the ground is in it.
    if (rc->castsBlobShadow) {
      const float ground = rc->blobShadowGroundHeight;
      // An object reaching below the ground counts as height 0. With a fade height of 4, a height
      // of 1 leaves 0.75 of the opacity.
      const float height = std::max(world.min().y - ground, 0.0f);
      const float fade = 1.0f - std::clamp(height / std::max(rc->blobShadowFadeHeight, 1e-3f), 0.0f, 1.0f);
      // Without a set size it follows the larger horizontal half extent: 1 and 0.5 give 2.2.
      const float size = rc->blobShadowSize > 0 ? rc->blobShadowSize
                                                : 2.2f * std::max(world.extents.x, world.extents.z);
      // Fully faded shadows are skipped. The small lift above the ground keeps the quad from
      // flickering against it.
      if (fade > 0 && size > 0)
        quads.push_back({vec4(world.center.x, ground + 0.01f, world.center.z, size),
                         vec4(0, 0, 0, std::clamp(rc->blobShadowOpacity, 0.0f, 1.0f) * fade)});
    }
    if (!frustum.Sees(world)) continue;
    ++counts.objectsDrawn;
    const auto instance = static_cast<std::uint32_t>(gathered_.size());
    // Normals take the inverse transpose, as the model matrix itself would tilt them under uneven
    // scale.
    gathered_.push_back({model, glm::transpose(glm::inverse(glm::mat3(model)))});
    // One distance for the whole mesh: its see-through sub-meshes tie and keep their sub-mesh
    // order.
    const float distance = glm::distance(world.center, v.position);
    for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
      if (mesh->triangles(sub).empty()) continue;
      const Material* m = nullptr;
      // The last material serves all further sub-meshes: with two materials, sub-mesh 3 uses index
      // 1. An empty slot falls back to the default.
      if (!rc->materials.empty()) m = rc->materials[std::min<std::size_t>(sub, rc->materials.size() - 1)].get();
      if (!m) m = &DefaultMaterial();
      if (m->seeThrough()) {
        DrawItem item;
        item.pass = DrawPass::Transparent;
        item.material = m;
        item.mesh = mesh.get();
        item.subMesh = sub;
        item.first = instance;
        item.count = 1;
        item.distance = distance;
        seeThrough_.push_back(item);
      } else {
        opaque_.push_back({OpaqueKey(*m, *mesh, sub), m, mesh.get(), sub, instance});
      }
    }
  }

  // Opaques: one item per run of the same material, mesh and sub-mesh, its instances
  // laid out one after another so a backend can draw the run at once.
  std::sort(opaque_.begin(), opaque_.end(), [](const OpaqueEntry& a, const OpaqueEntry& b) {
    // The instance breaks ties, so instances of a run stay in the order gathered.
    return a.key != b.key ? a.key < b.key : a.instance < b.instance;
  });
  for (std::size_t i = 0; i < opaque_.size();) {
    const OpaqueEntry& head = opaque_[i];
    DrawItem item;
    item.material = head.material;
    item.mesh = head.mesh;
    item.subMesh = head.subMesh;
    item.first = static_cast<std::uint32_t>(instances.size());
    item.sortKey = head.key;
    std::size_t j = i;
    // Compares the pointers and not the keys, since ids that clash in 24 bits share a key but must
    // not share a draw. Three objects with the same mesh and material become one item with count
    // 3.
    for (; j < opaque_.size() && opaque_[j].material == head.material && opaque_[j].mesh == head.mesh &&
           opaque_[j].subMesh == head.subMesh;
         ++j)
      instances.push_back(gathered_[opaque_[j].instance]);
    item.count = static_cast<std::uint32_t>(j - i);
    items.push_back(item);
    i = j;
  }

  // No other quads are added during this call, so all shadows of the view are one unbroken range
  // and one item.
  const auto shadows = static_cast<std::uint32_t>(quads.size()) - shadowsFirst;
  if (shadows) {
    DrawItem item;
    item.pass = DrawPass::BlobShadow;
    item.first = shadowsFirst;
    item.count = shadows;
    item.sortKey = kShadowPhase;
    items.push_back(item);
    counts.blobShadows += static_cast<int>(shadows);
  }
}

void DrawList::GatherLabels(const Renderer& r, const Camera& cam, const DrawView& v) {
  if (!font) return;
  for (const TextLabel3D* label : r.labels()) {
    if (!Visible(cam, *label) || label->text.empty()) continue;
    const Transform& t = label->transform();
    mat4 basis = t.localToWorldMatrix();
    // Facing labels take the camera's axes and keep only their own scale and position.
    if (label->faceCamera) {
      const vec3 s = t.lossyScale();
      basis = mat4(vec4(v.right * s.x, 0), vec4(v.up * s.y, 0), vec4(v.forward * s.z, 0), vec4(t.position(), 1));
    }
    // Measured before scaling; `size` is applied to the glyph corners further down.
    const vec2 block = font->Measure(label->text, label->lineSpacing);
    float top = 0;  // where the first line's baseline sits below the block's top
    switch (label->verticalAlignment) {
      case TextVerticalAlignment::Top: top = 0; break;
      // The label's position is the middle of the block: for a height of 2 the top lies 1 above
      // it, and the first baseline one ascent lower.
      case TextVerticalAlignment::Middle: top = block.y * 0.5f; break;
      case TextVerticalAlignment::Bottom: top = block.y; break;
    }
    const float baseline = top - font->ascent();
    const float size = label->size;
    const vec4 color = label->color.rgba();
    const auto first = static_cast<std::uint32_t>(glyphs.size());
    font->Layout(label->text, label->alignment, label->lineSpacing, [&](const detail::Glyph& g, float x, float y) {
      const vec2 lo = (vec2(x, y + baseline) + g.min) * size, hi = (vec2(x, y + baseline) + g.max) * size;
      const vec3 c[4] = {vec3(basis * vec4(lo.x, lo.y, 0, 1)), vec3(basis * vec4(hi.x, lo.y, 0, 1)),
                         vec3(basis * vec4(hi.x, hi.y, 0, 1)), vec3(basis * vec4(lo.x, hi.y, 0, 1))};
      const vec2 uv[4] = {g.uvMin, vec2(g.uvMax.x, g.uvMin.y), g.uvMax, vec2(g.uvMin.x, g.uvMax.y)};
      // Two triangles sharing the diagonal from bottom-left to top-right.
      for (int k : {0, 1, 2, 0, 2, 3}) glyphs.push_back({c[k], uv[k], color});
    });
    const auto count = static_cast<std::uint32_t>(glyphs.size()) - first;
    // Text may lay out to no glyphs at all; an empty item is not worth a draw.
    if (!count) continue;
    DrawItem item;
    item.pass = DrawPass::Text3D;
    item.first = first;
    item.count = count;
    item.distance = glm::distance(t.position(), v.position);
    seeThrough_.push_back(item);
    ++counts.objectsDrawn;
  }
}

void DrawList::GatherParticles(const Renderer& r, const Camera& cam, const DrawView& v) {
  for (const ParticleSystem* ps : r.particleSystems()) {
    if (!Visible(cam, *ps) || ps->particleCount() == 0) continue;
    const bool local = ps->simulationSpace == SimulationSpace::Local;
    // World-space particles already hold world positions, so the object's transform must not be
    // applied to them again.
    const mat4 toWorld = local ? ps->transform().localToWorldMatrix() : mat4(1.0f);
    const auto& list = ps->particles();
    particleOrder_.resize(list.size());
    particleDepth_.resize(list.size());
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      particleOrder_[i] = i;
      const vec3 p = local ? vec3(toWorld * vec4(list[i].position, 1)) : list[i].position;
      // Depth along the view direction, not distance from the camera; negative behind it.
      particleDepth_[i] = glm::dot(p - v.position, v.forward);
    }
    // Added light looks the same in any order; blended particles go far to near.
    const Material* m = ps->material.get();
    // A system without a material is sorted as if blended.
    if (!m || m->renderMode != RenderMode::Additive)
      std::sort(particleOrder_.begin(), particleOrder_.end(),
                [&](std::uint32_t a, std::uint32_t b) { return particleDepth_[a] > particleDepth_[b]; });
    const auto first = static_cast<std::uint32_t>(quads.size());
    // Quads are written in sorted order, because the item is drawn as one range and cannot be
    // reordered later.
    for (std::uint32_t i : particleOrder_) {
      const auto& p = list[i];
      const vec3 pos = local ? vec3(toWorld * vec4(p.position, 1)) : p.position;
      quads.push_back({vec4(pos, ps->SizeOf(p)), ps->ColorOf(p).rgba()});
    }
    counts.particlesDrawn += ps->particleCount();
    DrawItem item;
    item.pass = DrawPass::Particles;
    item.material = m;
    item.first = first;
    item.count = static_cast<std::uint32_t>(list.size());
    // The system takes its place among see-through items as a whole, by its object's position; its
    // particles do not interleave with other items.
    item.distance = glm::distance(ps->transform().position(), v.position);
    seeThrough_.push_back(item);
  }
}

}  // namespace engine
