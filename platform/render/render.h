#pragma once
// The renderer: meshes, materials, cameras, a directional light, particles,
// 3D text labels, a 2D overlay pass for the UI (draw2d.h), and screen capture.
//
// Each frame it walks the cameras and renderers once into a draw list (draw_list.h):
// plain data, culled and sorted, that the GL backend draws. It does not own a window:
// once StartGl() has run it draws into whatever GL context is current, at the screen
// size the driver sets. Without GL it is a null renderer: no GL call at all, while
// cameras still do their maths and particles still simulate.
//
// This is the folder's one header to include; the two above are parts of it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/data/data.h"
#include "platform/reflect/reflect.h"
#include "platform/render/draw2d.h"
#include "platform/render/draw_list.h"
#include "platform/render/ids.h"

namespace engine {

// ------------------------------------------------------------------ images, textures

// RGBA, 8 bits a channel. Row 0 is the BOTTOM row, as screen pixels are.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  Image(int w, int h, const Color& fill = Color(0, 0, 0, 0));
  bool empty() const { return width <= 0 || height <= 0; }
  Color Pixel(int x, int y) const;  // clamped to the image
  void SetPixel(int x, int y, const Color& c);

  // False with a reason when the file cannot be written or read.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;
  static bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);
  // A PNG or JPEG file's bytes; false with a reason when they do not decode.
  static bool Decode(std::span<const std::uint8_t> bytes, Image& out, std::string* error = nullptr);
};

class Texture {
 public:
  explicit Texture(Image image, std::string name = {});
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  // Null with a reason when the file cannot be read.
  static std::shared_ptr<Texture> Load(const std::string& path, std::string* error = nullptr);

  std::string name;
  bool repeat = true;          // wrap, else clamp to the edge
  bool nearestFilter = false;  // crisp pixels, else smooth

  const Image& image() const { return image_; }
  void SetImage(Image image);  // the GPU copy follows on the next frame
  int width() const { return image_.width; }
  int height() const { return image_.height; }
  std::uint64_t id() const { return id_; }
  std::uint32_t version() const { return version_; }

 private:
  Image image_;
  std::uint64_t id_;
  std::uint32_t version_ = 1;
};

// ------------------------------------------------------------------ materials

enum class RenderMode { Opaque, Transparent, Additive };

// A shared look: every renderer holding the same material shows a change to it.
class Material {
 public:
  Material() = default;
  explicit Material(std::string materialName, const Color& mainColor = Color(), RenderMode mode = RenderMode::Opaque)
      : name(std::move(materialName)), color(mainColor), renderMode(mode) {}

  std::string name;
  Color color;                                  // main colour
  RenderMode renderMode = RenderMode::Opaque;   // see-through modes draw after opaques, back to front
  bool lit = true;
  bool doubleSided = false;                     // cloth and hair strips are seen from both sides
  std::shared_ptr<Texture> mainTexture;         // optional; multiplies the colour
  vec2 textureScale{1.0f};
  vec2 textureOffset{0.0f};

  // Takes every property of `other` in place (the name stays), so all holders change at once.
  void CopyPropertiesFromMaterial(const Material& other);
  // A material file's contents: {"color", "renderMode", "lit", "doubleSided", "texture",
  // "textureScale", "textureOffset"}. Errors go to `ctx`.
  static std::shared_ptr<Material> FromData(const DataValue& root, LoadContext& ctx);
  bool seeThrough() const { return renderMode != RenderMode::Opaque; }
  // Orders draws; a copy has an id of its own.
  std::uint64_t id() const { return id_.value(); }

 private:
  detail::OwnId id_;
};
using MaterialRef = std::shared_ptr<Material>;

// ------------------------------------------------------------------ meshes

struct Bounds {
  vec3 center{0.0f};
  vec3 extents{0.0f};  // half sizes
  vec3 min() const { return center - extents; }
  vec3 max() const { return center + extents; }
  static Bounds FromMinMax(const vec3& lo, const vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  // The box around this box moved by `m`.
  Bounds Transformed(const mat4& m) const;
};

struct BoneWeight {
  glm::ivec4 index{0};
  vec4 weight{0.0f};  // should sum to 1
};

// Vertex streams plus index lists, one per sub-mesh (a renderer gives each sub-mesh a material).
// Front faces wind clockwise as seen from the front, so a face normal is cross(b - a, c - a).
// Held through MeshRef; the GPU keeps its copy until the last holder lets go.
class Mesh : public std::enable_shared_from_this<Mesh> {
 public:
  Mesh();
  explicit Mesh(std::string meshName);
  Mesh(const Mesh& other);             // a copy is a mesh of its own
  Mesh& operator=(const Mesh& other);  // takes the data, keeps this mesh's id

  std::string name;
  // Bone i's pose at bind time: world-from-bone inverse times the renderer's world matrix.
  std::vector<mat4> bindPoses;

  // Each setter bumps its stream's version; only changed streams are uploaded again.
  void SetVertices(std::span<const vec3> positions);
  void SetNormals(std::span<const vec3> normals);
  void SetUVs(std::span<const vec2> uvs);
  void SetColors(std::span<const Color> colors);
  void SetBoneWeights(std::span<const BoneWeight> weights);
  void SetTriangles(std::span<const std::uint32_t> indices, int subMesh = 0);
  void SetSubMeshCount(int count);
  void Clear();

  // Area-weighted vertex normals from the triangles.
  void RecalculateNormals();
  // A mesh rebuilt every frame (cloth, hair): its GPU buffers are made for cheap re-uploads.
  void MarkDynamic() { dynamic_ = true; }
  bool dynamic() const { return dynamic_; }

  const std::vector<vec3>& vertices() const { return positions_; }
  const std::vector<vec3>& normals() const { return normals_; }
  const std::vector<vec2>& uvs() const { return uvs_; }
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<BoneWeight>& boneWeights() const { return weights_; }
  const std::vector<std::uint32_t>& triangles(int subMesh = 0) const;
  int subMeshCount() const { return static_cast<int>(indices_.size()); }
  int vertexCount() const { return static_cast<int>(positions_.size()); }
  const Bounds& bounds() const;  // of the vertices, in the mesh's own space

  enum Stream { kPositions, kNormals, kUVs, kColors, kIndices, kStreamCount };
  std::uint64_t id() const { return id_; }
  std::uint32_t version(Stream s) const { return versions_[s]; }

  // Shapes centred on the origin, with normals and uvs.
  static std::shared_ptr<Mesh> Box(const vec3& size = vec3(1.0f));
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  // Along y; `height` is end to end, caps included.
  static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int capRings = 8);
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
  // Base at y = 0, tip at y = height.
  static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
  // In the xz plane around y.
  static std::shared_ptr<Mesh> Torus(float radius = 0.5f, float tube = 0.2f, int segments = 32, int sides = 16);
  // In the xz plane, facing +y; cells.x by cells.y quads.
  static std::shared_ptr<Mesh> PlaneGrid(const vec2& size = vec2(10.0f), const glm::ivec2& cells = glm::ivec2(10));

 private:
  std::uint64_t id_;
  std::vector<vec3> positions_;
  std::vector<vec3> normals_;
  std::vector<vec2> uvs_;
  std::vector<Color> colors_;
  std::vector<BoneWeight> weights_;
  std::vector<std::vector<std::uint32_t>> indices_;
  std::uint32_t versions_[kStreamCount] = {1, 1, 1, 1, 1};
  mutable Bounds bounds_;
  mutable std::uint32_t boundsVersion_ = 0;
  bool dynamic_ = false;
};
using MeshRef = std::shared_ptr<Mesh>;

// ------------------------------------------------------------------ camera and light

enum class Projection { Perspective, Orthographic };

struct Ray {
  vec3 origin{0.0f};
  vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Looks along its object's +z with +x to the right and +y up (left-handed).
// Screen points are pixels from the bottom-left corner; their z is the distance
// from the camera along its forward axis.
class Camera final : public Component {
  REFLECT_TYPE(Camera);

 public:
  Projection projection = Projection::Perspective;
  float fieldOfView = 60.0f;     // vertical, degrees
  float orthographicSize = 5.0f; // half the view's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;            // cameras draw in increasing depth
  LayerMask cullingMask = LayerMask::All();  // layers drawn

  ClearFlags clearFlags = ClearFlags::Sky;
  Color backgroundColor = Color::FromBytes(49, 77, 121);
  Color skyTopColor = Color::FromBytes(92, 170, 240);
  Color skyBottomColor = Color::FromBytes(214, 236, 250);
  bool fog = true;
  Color fogColor = Color::FromBytes(214, 236, 250);
  float fogStart = 25.0f;
  float fogEnd = 140.0f;
  float fogAmount = 0.55f;       // how much of the colour the fog takes at fogEnd and beyond

  // The enabled camera on an object tagged "MainCamera" (the first one enabled), or null.
  static Camera* main();

  float aspect() const;          // width / height of the engine's screen
  int pixelWidth() const;
  int pixelHeight() const;

  mat4 worldToCameraMatrix() const;  // the view matrix
  mat4 projectionMatrix() const;     // left-handed, depth -1..1

  vec3 ScreenToWorldPoint(const vec3& screen) const;
  vec3 WorldToScreenPoint(const vec3& world) const;
  vec3 ViewportToWorldPoint(const vec3& viewport) const;  // x, y in 0..1
  vec3 WorldToViewportPoint(const vec3& world) const;
  Ray ScreenPointToRay(const vec3& screen) const;

  void OnEnable() override;
  void OnDisable() override;
};

// A directional light shining along its object's +z, with the scene's ambient light.
class Light final : public Component {
  REFLECT_TYPE(Light);

 public:
  Color color = Color::FromBytes(255, 246, 232);
  float intensity = 0.8f;
  Color ambientColor = Color::FromBytes(104, 110, 128);

  vec3 direction() const { return transform().forward(); }

  void OnEnable() override;
  void OnDisable() override;
};

// ------------------------------------------------------------------ renderers

// What mesh renderers share: materials (one per sub-mesh) and the blob shadow.
class RenderComponent : public Component {
  REFLECT_TYPE(RenderComponent);

 public:
  std::vector<MaterialRef> materials;

  // A soft round shadow on the ground plane below the object.
  bool castsBlobShadow = false;
  float blobShadowSize = 0.0f;        // diameter; 0 takes it from the object's bounds
  float blobShadowOpacity = 0.35f;
  float blobShadowGroundHeight = 0.0f;
  float blobShadowFadeHeight = 4.0f;  // gone at this height above the ground

  MaterialRef material() const { return materials.empty() ? nullptr : materials.front(); }
  // Replaces the first material (or sets the only one).
  void SetMaterial(MaterialRef m);
  // Gives this renderer its own copy of material `index`, so changes to it stay here.
  MaterialRef MakeMaterialUnique(int index = 0);

  virtual Bounds bounds() const = 0;  // in world space
  // What the renderer draws this frame, and its model matrix.
  virtual MeshRef MeshForDrawing(mat4& model) = 0;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Renderer;
  int slot_ = -1;
};

class MeshRenderer final : public RenderComponent {
  REFLECT_TYPE(MeshRenderer);

 public:
  MeshRef mesh;
  Bounds bounds() const override;
  MeshRef MeshForDrawing(mat4& model) override;
};

// A mesh bent by bones. Vertices without weights follow the renderer's own transform.
// Skinned on the CPU each frame it is drawn.
class SkinnedMeshRenderer final : public RenderComponent {
  REFLECT_TYPE(SkinnedMeshRenderer);

 public:
  MeshRef mesh;
  std::vector<Ref<Transform>> bones;  // bone i moves the vertices weighted to index i

  // Takes the current bone poses as the bind pose (into mesh->bindPoses).
  void CaptureBindPoses();
  // The mesh as posed now, in world space, into `out`.
  void BakeMesh(Mesh& out) const;
  Bounds bounds() const override;
  MeshRef MeshForDrawing(mat4& model) override;  // skinned now, in world space

 private:
  // Kept between frames so skinning an animated mesh allocates nothing once warm.
  mutable std::vector<mat4> boneMatrices_;
  mutable std::vector<vec3> skinnedPositions_, skinnedNormals_;
  MeshRef baked_;
  mutable std::uint64_t bakedFrom_ = 0;
  mutable std::uint32_t bakedVersions_[3] = {};
};

// ------------------------------------------------------------------ models

// A model from a glTF 2.0 binary file (.glb) in the assets folder: "Models/Girl" reads
// assets/Models/Girl.glb, once, and every user shares it.
//
// Coordinates are converted on load. glTF is right-handed, +Y up, and an asset faces +Z
// with its right side along -X; our world is left-handed, +y up, +z forward, +x right.
// Mirroring x turns one into the other and keeps the asset facing +z with its right on +x:
// points and directions x -> -x, rotations (x, y, z, w) -> (x, -y, -z, w), matrices
// M -> S M S with S = diag(-1, 1, 1), and every triangle's winding reversed (a mirror turns
// the glTF's counter-clockwise fronts into our clockwise ones). Texture rows are stored
// bottom row first like every Image, so v becomes 1 - v.
//
// Placed (Build, or {"model": ...} in a scene), it makes a root object named after the file
// and, below it, an object per node of the glTF scene, named after the node (a sibling of
// the same name gets " (2)", " (3)"...; '/' becomes '_'). A node with a mesh gets a
// MeshRenderer, or a SkinnedMeshRenderer bound to the objects of its skin's joints. Meshes,
// materials (by their glTF names) and textures are shared by every copy of the model.
class Model final : public ModelTemplate {
 public:
  struct Node {
    std::string name;
    std::string path;  // from the model's root object ("Armature/Hips"); empty when not in the scene
    int parent = -1;
    std::vector<int> children;
    vec3 position{0.0f};
    quat rotation{1, 0, 0, 0};
    vec3 scale{1.0f};
    int part = -1;  // what it draws: an index into parts
  };
  // A glTF mesh as a node draws it: with a skin the mesh holds that skin's bind poses.
  struct Part {
    MeshRef mesh;                        // a sub-mesh per glTF primitive
    std::vector<MaterialRef> materials;  // one per sub-mesh
    std::vector<int> joints;             // the nodes of the bones, by the vertices' bone index; empty: rigid
    bool skinned() const { return !joints.empty(); }
  };
  enum class Property : std::uint8_t { Translation, Rotation, Scale };
  enum class Interpolation : std::uint8_t { Linear, Step, CubicSpline };
  // One channel of a glTF animation: a node's translation, rotation or scale over time.
  struct Track {
    int node = 0;
    Property property = Property::Translation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;  // seconds, ascending
    // A key's value: x, y, z or a rotation's (x, y, z, w). CubicSpline keys take three
    // entries each: in-tangent, value, out-tangent.
    std::vector<vec4> values;
  };
  struct Animation {
    std::string name;
    float length = 0;  // the last key's time
    std::vector<Track> tracks;
  };

  std::vector<Node> nodes;
  std::vector<int> roots;  // the nodes of the glTF scene directly below the root object
  std::vector<Part> parts;
  std::vector<MaterialRef> materials;              // by glTF material index
  std::vector<std::shared_ptr<Texture>> textures;  // by glTF texture index
  std::vector<Animation> animations;

  const std::string& name() const override { return name_; }  // the file's name, without ".glb"
  const std::string& path() const { return path_; }            // as loaded, without ".glb"
  const Animation* FindAnimation(std::string_view animationName) const;
  MaterialRef FindMaterial(std::string_view materialName) const;
  int FindNode(std::string_view nodePath) const;  // -1 when absent

  GameObject* Build(Engine& engine, Transform* parent) const override;
  const TemplateOutline& outline() const override { return outline_; }

  // Read once per file and shared; null with `error` naming the file and the fault
  // ("Models/Girl.glb: truncated: ..."). ".glb" is added to a path without it.
  static std::shared_ptr<const Model> Load(const std::string& path, std::string& error);
  // Drops the models (and the faults remembered) of `changed` (FileUse keys, sorted), or
  // all, so the next load reads the file again.
  static void ForgetFiles(const std::vector<std::string>& changed);
  static void ForgetAll();
  // From a .glb file's bytes; `fileName` (with ".glb") names it in errors.
  static std::shared_ptr<Model> Parse(std::span<const std::uint8_t> bytes, const std::string& fileName,
                                      std::string& error);

 private:
  void Finish();  // paths and the outline, once the nodes are known

  std::string name_;
  std::string path_;
  TemplateOutline outline_;
};

// ------------------------------------------------------------------ particles

struct FloatRange {
  float min = 0;
  float max = 0;
  constexpr FloatRange() = default;
  constexpr FloatRange(float value) : min(value), max(value) {}  // NOLINT: a constant is a range of one
  constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
};

struct ParticleBurst {
  float time = 0;  // seconds into each cycle
  int count = 10;
};

enum class ParticleShape { Cone, Sphere };
enum class SimulationSpace { World, Local };

// Emits camera-facing quads. Simulated once a frame, on game time, after the frame's updates.
class ParticleSystem final : public Component {
  REFLECT_TYPE(ParticleSystem);

 public:
  float duration = 5.0f;
  bool looping = true;
  bool playOnAwake = true;   // plays whenever the component becomes enabled
  int maxParticles = 1000;
  FloatRange startLifetime{5.0f};
  FloatRange startSpeed{5.0f};
  FloatRange startSize{1.0f};
  Color startColor;
  float gravityModifier = 0.0f;  // times 9.81 down
  float emissionRate = 10.0f;    // particles a second while emitting
  std::vector<ParticleBurst> bursts;
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25.0f;      // cone half angle, degrees, around the object's +z
  float shapeRadius = 1.0f;      // spawn radius
  vec2 sizeOverLifetime{1.0f, 1.0f};       // size multiplier at birth and at death
  Color colorOverLifetimeStart;             // colour multiplier at birth ...
  Color colorOverLifetimeEnd;               // ... and at death
  SimulationSpace simulationSpace = SimulationSpace::World;
  MaterialRef material;          // null: a soft round dot, alpha blended
  std::uint32_t randomSeed = 0;  // 0: a seed of its own per system

  struct Particle {
    vec3 position{0.0f};
    vec3 velocity{0.0f};
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color;
  };

  void Play();               // from the start, unless already playing
  void Stop();               // stops emitting; living particles finish their lives
  void Clear();              // removes every particle
  void Emit(int count);
  void Reserve();  // room for maxParticles, made before the first play needs it
  // Advances by `dt` seconds (the renderer calls it each frame).
  void Simulate(float dt);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // A living particle's current size and colour, after the over-lifetime changes.
  float SizeOf(const Particle& p) const;
  Color ColorOf(const Particle& p) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Renderer;
  void Spawn();
  float Random01();

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float time_ = 0;
  float emitDebt_ = 0;
  RandomGenerator rng_;
  int slot_ = -1;
};

// ------------------------------------------------------------------ text

enum class TextVerticalAlignment { Top, Middle, Bottom };

// Text in the world, read along the object's +x with +y up, seen from its -z side.
class TextLabel3D final : public Component {
  REFLECT_TYPE(TextLabel3D);

 public:
  std::string text;
  float size = 1.0f;  // em height in world units
  Color color;
  TextAlignment alignment = TextAlignment::Center;
  TextVerticalAlignment verticalAlignment = TextVerticalAlignment::Middle;
  float lineSpacing = 1.0f;
  bool faceCamera = false;  // turn towards the camera drawing it

  // Width and height of the text block in world units (before the transform's scale).
  vec2 Measure() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ------------------------------------------------------------------ the renderer

class Renderer final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 900;  // draws what every other system has moved
  explicit Renderer(Engine& engine);
  ~Renderer() override;

  // The engine's renderer, added in null mode on first use.

  // From now on draws with GL into the context current on this thread. False with a
  // reason when the context lacks what is needed (GL 3.3 core or GLES 3.0); then it stays null.
  bool StartGl(std::string* error = nullptr);
  // Frees the GL objects; call while the context is still current, before it goes.
  void StopGl();
  bool glActive() const;
  std::string glDescription() const;  // version and renderer, empty in null mode

  // The engine's screen (the drawable size the driver sets), in pixels.
  glm::ivec2 screenSize() const;

  // Saves the screen as a PNG at `superSize` times the screen size, once this frame's
  // rendering is done. Without GL it logs that the capture was skipped. `done` hears the
  // outcome: an empty text when the file was written, else why not.
  using CaptureDone = std::function<void(const std::string& error)>;
  void CaptureScreenshot(const std::string& path, int superSize = 1, CaptureDone done = {});
  // Draws the scene now into an offscreen target `superSize` times the screen size.
  bool RenderToImage(Image& out, int superSize = 1, std::string* error = nullptr);
  const Image& lastCapture() const { return lastCapture_; }
  int capturesWritten() const { return capturesWritten_; }

  // Overlays draw after every camera, in increasing order, into a Draw2D of screen pixels.
  using OverlayDraw = std::function<void(Draw2D&)>;
  int AddOverlay(OverlayDraw draw, int order = 0);
  void RemoveOverlay(int id);
  // Runs the overlays into `out` (what the GL pass draws); also usable without GL.
  void RecordOverlays(Draw2D& out) const;

  // What the frame draws. With GL each frame builds it before drawing; without GL only
  // this call does, so headless runs skip the work.
  const DrawList& BuildDrawList();
  const DrawList& drawList() const { return drawList_; }

  // The TrueType font for labels and overlay text; read on first use.
  static void SetFontFile(const std::string& path);
  static const std::string& FontFile();

  const RenderStats& stats() const { return stats_; }
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Light*>& lights() const { return lights_; }
  const std::vector<RenderComponent*>& renderers() const { return renderers_; }
  const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
  const std::vector<TextLabel3D*>& labels() const { return labels_; }

  void AfterLateUpdate() override;
  void Draw() override;
  void AfterSceneLoad() override;

 private:
  friend class Camera;
  friend class Light;
  friend class RenderComponent;
  friend class ParticleSystem;
  friend class TextLabel3D;
  class Backend;

  template <class T>
  static void AddTo(std::vector<T*>& list, T* item, int& slot);
  template <class T>
  static void RemoveFrom(std::vector<T*>& list, T* item, int& slot);

  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<RenderComponent*> renderers_;
  std::vector<ParticleSystem*> particles_;
  std::vector<TextLabel3D*> labels_;
  struct Overlay {
    int id;
    int order;
    OverlayDraw draw;
  };
  std::vector<Overlay> overlays_;
  mutable std::vector<int> overlayOrder_;  // ids of one pass, so overlays may come and go while it runs
  int nextOverlayId_ = 1;
  struct CaptureRequest {
    std::string path;
    int factor = 1;
    CaptureDone done;
  };
  std::vector<CaptureRequest> captures_;
  Image lastCapture_;
  int capturesWritten_ = 0;
  Engine& engine_;
  RenderStats stats_;
  DrawList drawList_;
  std::uint32_t nextSeed_ = 1;
  std::unique_ptr<Backend> backend_;
};

// By the name the game's capture component uses.
class ScreenCapture {
 public:
  static void CaptureScreenshot(const std::string& path, int superSize = 1);
};

// Registers cameras, lights, renderers, particles and labels, the mesh and material
// loaders ("builtin:box"..., "Materials/Name" files) and the model reader, for data files.
void RegisterRenderTypes();

}  // namespace engine
