#pragma once
// The draw list: what one frame draws, as plain data, between the renderer that builds
// it and a backend that draws it. Part of the renderer's public header: include
// platform/render/render.h.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/draw2d.h"

namespace engine {

class Camera;
class Material;
class Mesh;
class Renderer;

// How a view starts: the camera chooses, the backend does it.
enum class ClearFlags { Sky, SolidColor, DepthOnly, Nothing };

struct RenderStats {
  int drawCalls = 0;
  int objectsDrawn = 0;   // mesh renderers and labels after culling, over all cameras
  int particlesDrawn = 0;
  int blobShadows = 0;
};

// What a view's draw item is; see-through passes share one far-to-near order.
enum class DrawPass : std::uint8_t {
  Opaque,       // instances of one mesh's sub-mesh in one material
  BlobShadow,   // the view's ground shadows, quads lying flat
  Transparent,  // one instance of a see-through (or additive) material
  Particles,    // one system's camera-facing quads, far to near unless additive
  Text3D,       // one label's glyph triangles
};

struct DrawInstance {
  mat4 world;
  glm::mat3 normal;  // inverse transpose of the world matrix's rotation and scale
};

// A square of `centerSize.w` around `centerSize.xyz`, along the view's axes (particles)
// or the ground's (shadows).
struct DrawQuad {
  vec4 centerSize;
  vec4 color;
};

struct DrawGlyphVertex {
  vec3 position;  // world space
  vec2 uv;        // in the font atlas
  vec4 color;
};

struct DrawLight {
  vec3 toLight{0.0f, 1.0f, 0.0f};  // unit, towards the light
  vec3 color{1.0f};                // times the intensity
  vec3 ambient{0.0f};
};

struct DrawItem {
  DrawPass pass = DrawPass::Opaque;
  // Meshes: never null (a renderer without one draws the default look). Particles: null
  // draws soft round dots. Text: null.
  const Material* material = nullptr;
  const Mesh* mesh = nullptr;  // Opaque and Transparent
  int subMesh = 0;
  // A range of the list's instances (meshes), quads (shadows, particles) or glyphs (text).
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  float distance = 0;  // camera to the thing's centre; see-through items draw far to near
  // A view's items are in increasing key: opaques by material, then mesh and sub-mesh;
  // then the shadows; then the see-through passes far to near, ties in the order gathered.
  std::uint64_t sortKey = 0;
};

// One camera's share of the frame.
struct DrawView {
  const Camera* camera = nullptr;
  mat4 view{1.0f};
  mat4 projection{1.0f};
  mat4 viewProjection{1.0f};
  vec3 position{0.0f};
  vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};  // what camera-facing quads and labels turn to
  ClearFlags clearFlags = ClearFlags::Sky;
  Color backgroundColor, skyTopColor, skyBottomColor;
  Color fogColor;
  float fogStart = 0, fogEnd = 1;
  float fogAmount = 0;  // 0..1 at fogEnd and beyond; 0 when the camera has fog off
  std::uint32_t firstItem = 0;
  std::uint32_t itemCount = 0;
};

// What one frame draws, as plain data: every camera culled and sorted, and the UI on top.
// Building it makes no GL call, so any backend (desktop GL, GLES 3 on a phone) draws the
// same list and tests can read it without a GPU. Its storage is kept from frame to frame;
// the camera, material and mesh pointers in it hold while the scene stays as it was built.
class DrawList {
 public:
  glm::ivec2 screenSize{0};
  std::vector<DrawView> views;  // in increasing camera depth, ties in the order enabled
  std::vector<DrawItem> items;
  std::vector<DrawInstance> instances;
  std::vector<DrawQuad> quads;
  std::vector<DrawGlyphVertex> glyphs;
  std::vector<DrawLight> lights;       // in the order enabled; the first one lights the scene
  const detail::Font* font = nullptr;  // the atlas Text3D glyphs read
  Draw2D overlay{vec2(0.0f)};          // over every view, in screen pixels
  RenderStats counts;                  // objects, particles and shadows; draw calls are the backend's

  std::span<const DrawItem> ItemsOf(const DrawView& view) const {
    return std::span<const DrawItem>(items).subspan(view.firstItem, view.itemCount);
  }
  // The first light, or a soft default from above when the scene has none.
  DrawLight KeyLight() const;

  // Walks the renderer's cameras, renderers, labels, particles and overlays once.
  void Build(const Renderer& renderer);
  void Clear();

 private:
  struct OpaqueEntry {
    std::uint64_t key;
    const Material* material;
    const Mesh* mesh;
    int subMesh;
    std::uint32_t instance;  // into gathered_
  };
  void AddView(const Renderer& renderer, const Camera& camera);
  void GatherMeshes(const Renderer& renderer, const Camera& camera, const DrawView& view);
  void GatherLabels(const Renderer& renderer, const Camera& camera, const DrawView& view);
  void GatherParticles(const Renderer& renderer, const Camera& camera, const DrawView& view);

  // Working storage, kept so that a steady frame allocates nothing.
  std::vector<const Camera*> cameraOrder_;
  std::vector<DrawInstance> gathered_;
  std::vector<OpaqueEntry> opaque_;
  std::vector<DrawItem> seeThrough_;
  std::vector<std::uint32_t> particleOrder_;
  std::vector<float> particleDepth_;
};

}  // namespace engine
