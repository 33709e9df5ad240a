// Cameras, lights, renderers, particles, labels, meshes and materials in data files.
#include "platform/data/data.h"
#include "platform/render/render.h"

namespace engine {

// More would only exhaust memory: a phone draws far fewer.
constexpr int kMaxParticles = 100000;

// Lets a data field of this type be written as a single number or as a pair. A plain number takes
// the first branch, so 2.5 becomes FloatRange(2.5). Everything else, wrong types included, is left
// to the vec2 codec to accept or refuse. `out` is assigned only once a value has passed, so a
// failed read leaves the caller's range as it was.
template <>
struct FieldCodec<FloatRange> {
  // A number, or [min, max].
  static bool Read(const DataValue& v, FloatRange& out, LoadContext& ctx) {
    if (v.IsNumber()) {
      // Tested before the cast because the value arrives wider than a float: 1e39 is a valid
      // number in the file but lies beyond what a float can hold.
      if (!v.IsFloat()) return ctx.Fail(v, "expected a number within ±3.4e38");
      out = FloatRange(static_cast<float>(v.AsNumber()));
      return true;
    }
    vec2 r;
    if (!FieldCodec<vec2>::Read(v, r, ctx)) return false;
    out = FloatRange(r.x, r.y);
    return true;
  }
};

// Checks run from the general to the specific, so the error points at the narrowest wrong value:
// first the whole burst, then its count, then its time. Nothing is written to `out` until all
// three have passed.
template <>
struct FieldCodec<ParticleBurst> {
  static bool Read(const DataValue& v, ParticleBurst& out, LoadContext& ctx) {
    if (!v.IsObject() || !v.Get("count").IsInteger()) return ctx.Fail(v, "expected a burst {\"time\", \"count\"}");
    // Both ends are allowed: 0 and 100000 pass, 100001 fails. The limit also keeps the count well
    // within an int for the narrowing cast below.
    if (!v.Get("count").IsIntegerIn(0, kMaxParticles))
      return ctx.Fail(v.Get("count"), "expected a count from 0 to " + std::to_string(kMaxParticles));
    // The time may be left out; it is checked only when the key is present, so -0.5 is refused but
    // a burst with just a count is not.
    if (v.Has("time") && !(v.Get("time").IsFloat() && v.Get("time").AsNumber() >= 0))
      return ctx.Fail(v.Get("time"), "expected a time in seconds, 0 or more");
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
  // Names are matched whole and with case, so "box" and "builtin:Box" both end here. No mesh is
  // read from disk by this loader.
  error = "unknown mesh '" + path + "' (built-in meshes: builtin:box, sphere, capsule, cylinder, cone, torus, plane)";
  return nullptr;
}

// A material file: {"color": ..., "renderMode": "Opaque", "lit": true, "doubleSided": false, "texture": "Textures/X"}.
std::shared_ptr<Material> LoadMaterial(const std::string& path, std::string& error) {
  std::string file = path;
  // The extension is optional: "Materials/Red" opens "Materials/Red.json", and a path already
  // ending in ".json" is kept. The length test must come first, since size() - 5 is unsigned and
  // would wrap on a shorter path, making substr throw.
  if (file.size() < 5 || file.substr(file.size() - 5) != ".json") file += ".json";
  auto doc = DataDocument::Load(file, error);
  if (!doc) return nullptr;
  PlainContext ctx(file);
  auto m = Material::FromData(doc->root(), ctx);
  // FromData returns a material even when reading failed, so the context, not the pointer, tells
  // whether the file was good. Only the first error is passed on.
  if (ctx.failed()) {
    error = ctx.FirstError();
    return nullptr;
  }
  // The name is the path as requested, without any ".json" added above.
  m->name = path;
  return m;
}

}  // namespace

// Never returns null: problems go to `ctx`, which the caller must check before using the result.
// Keys that are absent keep the defaults of a new Material.
std::shared_ptr<Material> Material::FromData(const DataValue& root, LoadContext& ctx) {
  auto m = std::make_shared<Material>();
  if (!root.IsObject()) {
    ctx.Fail(root, "expected a material {\"color\", \"renderMode\", \"lit\", ...}");
    return m;
  }
  // Walks the keys found in the file rather than a list of known ones, which is how a misspelt key
  // gets reported. A bad key does not end the loop.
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
        // An empty texError means the lookup gave no reason, so a "no texture" message is built
        // from the name. The next branch assigns and tests in one step, so a failed load reports
        // the loader's message.
        if (!entry) ctx.Fail(v, texError.empty() ? "no texture at '" + tex + "'" : texError);
        else if (!(m->mainTexture = Texture::Load(entry->file.string(), &texError))) ctx.Fail(v, texError);
      }
    } else {
      ctx.Fail(v, "unknown key '" + key + "'; expected color, renderMode, lit, doubleSided, texture, textureScale or "
                  "textureOffset");
    }
  }
  return m;
}

void Camera::Bind(TypeBuilder<Camera>& b) {
  b.Field(REFLECT(projection));
  // Both ends are excluded: a perspective projection divides by the tangent of half the angle,
  // which is zero at 0 and unbounded at 180.
  b.Field(REFLECT(fieldOfView), NumberRange::Open(0, 180));
  b.Field(REFLECT(orthographicSize), NumberRange::Above(0));
  // Zero is refused because a perspective projection with its near plane at 0 gives every point
  // the same depth.
  b.Field(REFLECT(nearClipPlane), NumberRange::Above(0));
  b.Field(REFLECT(farClipPlane), NumberRange::Above(0));
  b.Field(REFLECT(depth));
  b.Field(REFLECT(cullingMask));
  b.Field(REFLECT(clearFlags));
  b.Field(REFLECT(backgroundColor));
  b.Field(REFLECT(skyTopColor));
  b.Field(REFLECT(skyBottomColor));
  b.Field(REFLECT(fog));
  b.Field(REFLECT(fogColor));
  b.Field(REFLECT(fogStart));
  b.Field(REFLECT(fogEnd));
  b.Field(REFLECT(fogAmount));
}

void Light::Bind(TypeBuilder<Light>& b) {
  b.Field(REFLECT(color));
  b.Field(REFLECT(intensity));
  b.Field(REFLECT(ambientColor));
}

// Holds the fields shared by both mesh renderers, which pull them in through Inherit. A field
// added here becomes available to both.
void RenderComponent::Bind(TypeBuilder<RenderComponent>& b) {
  b.Field(REFLECT(materials));
  b.Field(REFLECT(castsBlobShadow));
  b.Field(REFLECT(blobShadowSize));
  b.Field(REFLECT(blobShadowOpacity));
  b.Field(REFLECT(blobShadowGroundHeight));
  b.Field(REFLECT(blobShadowFadeHeight));
}

void MeshRenderer::Bind(TypeBuilder<MeshRenderer>& b) {
  b.Inherit<RenderComponent>();
  b.Field(REFLECT(mesh));
}

void SkinnedMeshRenderer::Bind(TypeBuilder<SkinnedMeshRenderer>& b) {
  b.Inherit<RenderComponent>();
  b.Field(REFLECT(mesh));
  b.Field(REFLECT(bones));
}

void ParticleSystem::Bind(TypeBuilder<ParticleSystem>& b) {
  b.Field(REFLECT(duration));
  b.Field(REFLECT(looping));
  b.Field(REFLECT(playOnAwake));
  // Shares its upper limit with a burst's count, so the two stay in step when the constant
  // changes.
  b.Field(REFLECT(maxParticles), NumberRange::Between(0, kMaxParticles));
  b.Field(REFLECT(startLifetime));
  b.Field(REFLECT(startSpeed));
  b.Field(REFLECT(startSize));
  b.Field(REFLECT(startColor));
  b.Field(REFLECT(gravityModifier));
  b.Field(REFLECT(emissionRate));
  b.Field(REFLECT(bursts));
  b.Field(REFLECT(shape));
  b.Field(REFLECT(shapeAngle));
  b.Field(REFLECT(shapeRadius));
  b.Field(REFLECT(sizeOverLifetime));
  b.Field(REFLECT(colorOverLifetimeStart));
  b.Field(REFLECT(colorOverLifetimeEnd));
  b.Field(REFLECT(simulationSpace));
  b.Field(REFLECT(material));
  b.Field(REFLECT(randomSeed));
  // Besides its fields, this type binds two methods by name.
  b.Method(REFLECT(Play));
  b.Method(REFLECT(Stop));
}

void TextLabel3D::Bind(TypeBuilder<TextLabel3D>& b) {
  b.Field(REFLECT(text));
  b.Field(REFLECT(size));
  b.Field(REFLECT(color));
  b.Field(REFLECT(alignment));
  b.Field(REFLECT(verticalAlignment));
  b.Field(REFLECT(lineSpacing));
  b.Field(REFLECT(faceCamera));
}

// The two loader functions above are private to this file, so this registration is the only way to
// them.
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
  // The lambda hands the result of Model::Load back as a pointer to const ModelTemplate, so code
  // using the reader need not know Model.
  ModelTemplate::SetReader([](const std::string& path, std::string& error) -> std::shared_ptr<const ModelTemplate> {
    return Model::Load(path, error);
  });
  // RenderComponent is not registered by itself; its fields come in with the two renderers that
  // inherit them.
  Types::Register<Camera>();
  Types::Register<Light>();
  Types::Register<MeshRenderer>();
  Types::Register<SkinnedMeshRenderer>();
  Types::Register<ParticleSystem>();
  Types::Register<TextLabel3D>();
}

}  // namespace engine
