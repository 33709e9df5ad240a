// Cameras, lights, renderers, particles, labels, meshes and materials in data files.
#include "platform/data/data.h"
#include "platform/render/render.h"

namespace engine {

template <>
struct FieldCodec<FloatRange> {
  // A number, or [min, max].
  static bool Read(const DataValue& v, FloatRange& out, LoadContext& ctx) {
    if (v.IsNumber()) {
      out = FloatRange(static_cast<float>(v.AsNumber()));
      return true;
    }
    vec2 r;
    if (!FieldCodec<vec2>::Read(v, r, ctx)) return false;
    out = FloatRange(r.x, r.y);
    return true;
  }
};

template <>
struct FieldCodec<ParticleBurst> {
  static bool Read(const DataValue& v, ParticleBurst& out, LoadContext& ctx) {
    if (!v.IsObject() || !v.Get("count").IsInteger()) return ctx.Fail(v, "expected a burst {\"time\", \"count\"}");
    out.time = static_cast<float>(v.Get("time").AsNumber());
    out.count = static_cast<int>(v.Get("count").AsInteger());
    return true;
  }
};

namespace {

// Built-in meshes by name: "builtin:box", "builtin:sphere", "builtin:capsule", "builtin:cylinder",
// "builtin:cone", "builtin:torus", "builtin:plane".
std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string& error) {
  if (path == "builtin:box") return Mesh::Box();
  if (path == "builtin:sphere") return Mesh::Sphere();
  if (path == "builtin:capsule") return Mesh::Capsule();
  if (path == "builtin:cylinder") return Mesh::Cylinder();
  if (path == "builtin:cone") return Mesh::Cone();
  if (path == "builtin:torus") return Mesh::Torus();
  if (path == "builtin:plane") return Mesh::PlaneGrid();
  error = "unknown mesh '" + path + "' (built-in meshes: builtin:box, sphere, capsule, cylinder, cone, torus, plane)";
  return nullptr;
}

// A material file: {"color": ..., "renderMode": "Opaque", "lit": true, "doubleSided": false, "texture": "Textures/X"}.
std::shared_ptr<Material> LoadMaterial(const std::string& path, std::string& error) {
  std::string file = path;
  if (file.size() < 5 || file.substr(file.size() - 5) != ".json") file += ".json";
  auto doc = DataDocument::Load(file, error);
  if (!doc) return nullptr;
  PlainContext ctx(file);
  const DataValue root = doc->root();
  auto m = std::make_shared<Material>();
  m->name = path;
  for (const std::string& key : root.Keys()) {
    const DataValue v = root.Get(key);
    if (key == "color") FieldCodec<Color>::Read(v, m->color, ctx);
    else if (key == "renderMode") FieldCodec<RenderMode>::Read(v, m->renderMode, ctx);
    else if (key == "lit") FieldCodec<bool>::Read(v, m->lit, ctx);
    else if (key == "doubleSided") FieldCodec<bool>::Read(v, m->doubleSided, ctx);
    else if (key == "textureScale") FieldCodec<vec2>::Read(v, m->textureScale, ctx);
    else if (key == "textureOffset") FieldCodec<vec2>::Read(v, m->textureOffset, ctx);
    else if (key == "texture") {
      std::string tex;
      if (FieldCodec<std::string>::Read(v, tex, ctx)) {
        std::string texError;
        auto entry = Resources::Find(tex, {".png"}, texError);
        if (!entry) ctx.Fail(v, texError.empty() ? "no texture at '" + tex + "'" : texError);
        else if (!(m->mainTexture = Texture::Load(entry->file.string(), &texError))) ctx.Fail(v, texError);
      }
    } else {
      ctx.Fail(v, "unknown key '" + key + "'; expected color, renderMode, lit, doubleSided, texture, textureScale or "
                  "textureOffset");
    }
  }
  if (ctx.failed()) {
    error = ctx.FirstError();
    return nullptr;
  }
  return m;
}

template <class T>
TypeBuilder<T>& RendererFields(TypeBuilder<T>& b) {
  return b.Field("materials", &T::materials)
      .Field("castsBlobShadow", &T::castsBlobShadow)
      .Field("blobShadowSize", &T::blobShadowSize)
      .Field("blobShadowOpacity", &T::blobShadowOpacity)
      .Field("blobShadowGroundHeight", &T::blobShadowGroundHeight)
      .Field("blobShadowFadeHeight", &T::blobShadowFadeHeight);
}

}  // namespace

void RegisterRenderTypes() {
  Types::RegisterEnum<Projection>("Projection", {{"Perspective", 0}, {"Orthographic", 1}});
  Types::RegisterEnum<ClearFlags>("ClearFlags", {{"Sky", 0}, {"SolidColor", 1}, {"DepthOnly", 2}, {"Nothing", 3}});
  Types::RegisterEnum<RenderMode>("RenderMode", {{"Opaque", 0}, {"Transparent", 1}, {"Additive", 2}});
  Types::RegisterEnum<ParticleShape>("ParticleShape", {{"Cone", 0}, {"Sphere", 1}});
  Types::RegisterEnum<SimulationSpace>("SimulationSpace", {{"World", 0}, {"Local", 1}});
  Types::RegisterEnum<TextAlignment>("TextAlignment", {{"Left", 0}, {"Center", 1}, {"Right", 2}});
  Types::RegisterEnum<TextVerticalAlignment>("TextVerticalAlignment", {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}});
  AssetLoaders::Register<Mesh>("mesh", LoadMesh);
  AssetLoaders::Register<Material>("material", LoadMaterial);

  Types::Register<Camera>("Camera")
      .Field("projection", &Camera::projection)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("skyTopColor", &Camera::skyTopColor)
      .Field("skyBottomColor", &Camera::skyBottomColor)
      .Field("fog", &Camera::fog)
      .Field("fogColor", &Camera::fogColor)
      .Field("fogStart", &Camera::fogStart)
      .Field("fogEnd", &Camera::fogEnd)
      .Field("fogAmount", &Camera::fogAmount);
  Types::Register<Light>("Light")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("ambientColor", &Light::ambientColor);
  auto mesh = Types::Register<MeshRenderer>("MeshRenderer");
  RendererFields(mesh).Field("mesh", &MeshRenderer::mesh);
  auto skinned = Types::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  RendererFields(skinned).Field("mesh", &SkinnedMeshRenderer::mesh).Field("bones", &SkinnedMeshRenderer::bones);
  Types::Register<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("emissionRate", &ParticleSystem::emissionRate)
      .Field("bursts", &ParticleSystem::bursts)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
      .Field("colorOverLifetimeStart", &ParticleSystem::colorOverLifetimeStart)
      .Field("colorOverLifetimeEnd", &ParticleSystem::colorOverLifetimeEnd)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("material", &ParticleSystem::material)
      .Field("randomSeed", &ParticleSystem::randomSeed)
      .Method("Play", &ParticleSystem::Play)
      .Method("Stop", &ParticleSystem::Stop);
  Types::Register<TextLabel3D>("TextLabel3D")
      .Field("text", &TextLabel3D::text)
      .Field("size", &TextLabel3D::size)
      .Field("color", &TextLabel3D::color)
      .Field("alignment", &TextLabel3D::alignment)
      .Field("verticalAlignment", &TextLabel3D::verticalAlignment)
      .Field("lineSpacing", &TextLabel3D::lineSpacing)
      .Field("faceCamera", &TextLabel3D::faceCamera);
}

}  // namespace engine
