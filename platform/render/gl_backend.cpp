// Drawing with OpenGL 3.3 core / OpenGL ES 3.0. Shaders stay inside the GLSL ES 3.00
// subset; only the first line differs between the two.
#include "platform/render/gl_backend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/render/font.h"

namespace engine {

namespace {

// ---------------------------------------------------------------- shaders

#ifdef HEMLINE_GLES
constexpr bool kPreferEs = true;
#else
constexpr bool kPreferEs = false;
#endif

constexpr const char* kFogGlsl = R"(
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, amount
uniform int uAdditive;
vec3 ApplyFog(vec3 rgb, vec3 world) {
  float f = clamp((distance(world, uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0) * uFog.z;
  // Added light fades out in fog instead of turning fog-coloured.
  return uAdditive == 1 ? rgb * (1.0 - f) : mix(rgb, uFogColor, f);
}
)";

constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
layout(location = 8) in vec3 aNormal0;
layout(location = 9) in vec3 aNormal1;
layout(location = 10) in vec3 aNormal2;
uniform mat4 uViewProj;
uniform vec4 uTexST;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
  vUV = aUV * uTexST.xy + uTexST.zw;
  vColor = aColor;
  gl_Position = uViewProj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
uniform vec4 uColor;
uniform int uLit;
uniform int uHasTexture;
uniform sampler2D uTexture;
uniform vec3 uLightDir;   // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 albedo = uColor * vColor;
  if (uHasTexture == 1) albedo *= texture(uTexture, vUV);
  vec3 rgb = albedo.rgb;
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    // Wrapped (half-Lambert) light: no face goes fully dark; the sky side of the ambient is brighter.
    float wrap = dot(n, uLightDir) * 0.5 + 0.5;
    wrap *= wrap;
    vec3 ambient = uAmbient * (0.85 + 0.25 * n.y);
    vec3 toEye = normalize(uCameraPos - vWorld);
    float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * 0.18;
    rgb = rgb * (ambient + uLightColor * wrap) + vec3(rim) * uLightColor;
  }
  fragColor = vec4(ApplyFog(rgb, vWorld), albedo.a);
}
)";

constexpr const char* kSkyVs = R"(
out float vHeight;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vHeight = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in float vHeight;
uniform vec4 uTop;
uniform vec4 uBottom;
layout(location = 0) out vec4 fragColor;
void main() {
  float t = smoothstep(0.0, 1.0, clamp(vHeight, 0.0, 1.0));
  fragColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
}
)";

// Camera-facing particles and ground-lying blob shadows: one quad per instance.
constexpr const char* kQuadVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentreSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uAxisX;
uniform vec3 uAxisY;
out vec2 vLocal;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec3 world = aCentreSize.xyz + (uAxisX * aCorner.x + uAxisY * aCorner.y) * aCentreSize.w;
  vLocal = aCorner * 2.0;
  vColor = aColor;
  vWorld = world;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

constexpr const char* kQuadFs = R"(
in vec2 vLocal;
in vec4 vColor;
in vec3 vWorld;
uniform int uShape;  // 0 soft dot, 1 texture, 2 blob shadow
uniform vec4 uColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c = vColor * uColor;
  float r = length(vLocal);
  if (uShape == 0) {
    float a = clamp(1.0 - r, 0.0, 1.0);
    c.a *= a * a * (3.0 - 2.0 * a);
  } else if (uShape == 1) {
    c *= texture(uTexture, vLocal * 0.5 + 0.5);
  } else {
    c.a *= 1.0 - smoothstep(0.3, 1.0, r);
  }
  if (c.a <= 0.002) discard;
  fragColor = vec4(ApplyFog(c.rgb, vWorld), c.a);
}
)";

// Textured, coloured triangles: 3D labels and the 2D overlay. Mode 1 reads a glyph distance field.
constexpr const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vUV = aUV;
  vColor = aColor;
  vWorld = aPosition;
  gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

constexpr const char* kSpriteFs = R"(
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform int uMode;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c;
  if (uMode == 1) {
    float d = texture(uTexture, vUV).r;
    float w = clamp(fwidth(d) * 0.75, 1.0 / 255.0, 0.5);
    c = vec4(vColor.rgb, vColor.a * smoothstep(0.5 - w, 0.5 + w, d));
  } else {
    c = vColor * texture(uTexture, vUV);
  }
  if (c.a <= 0.002) discard;
  fragColor = vec4(ApplyFog(c.rgb, vWorld), c.a);
}
)";

GLuint CompileShader(GLenum type, const std::string& source, std::string* error) {
  const GLuint id = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(id, 1, &text, nullptr);
  glCompileShader(id);
  GLint ok = 0;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(id, sizeof log, nullptr, log);
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(id);
    return 0;
  }
  return id;
}

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> uniforms;
  GLint operator[](const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    return uniforms[name] = glGetUniformLocation(id, name);
  }
};

bool BuildProgram(Program& p, bool es, const char* vs, const char* fs, bool fog, std::string* error) {
  const std::string head = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  const GLuint v = CompileShader(GL_VERTEX_SHADER, head + vs, error);
  if (!v) return false;
  const GLuint f = CompileShader(GL_FRAGMENT_SHADER, head + (fog ? kFogGlsl : "") + fs, error);
  if (!f) {
    glDeleteShader(v);
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    if (error) *error = std::string("shader link: ") + log;
    glDeleteProgram(p.id);
    p.id = 0;
    return false;
  }
  glUseProgram(p.id);
  glUniform1i(p["uTexture"], 0);
  return true;
}

// ---------------------------------------------------------------- GPU copies

constexpr int kVertexStreams = 4;  // positions, normals, uvs, colours
static_assert(sizeof(Color) == 4 * sizeof(float), "colours upload as four floats");

struct GpuMesh {
  std::weak_ptr<const Mesh> owner;
  GLuint vao = 0;
  GLuint vbo[kVertexStreams] = {};
  GLuint ibo = 0;
  std::uint32_t versions[Mesh::kStreamCount] = {};
  std::size_t bytes[kVertexStreams] = {};
  std::size_t indexBytes = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subs;  // first index, count
};

struct GpuTexture {
  std::weak_ptr<const Texture> owner;
  GLuint id = 0;
  std::uint32_t version = 0;
  bool mipmapped = false;
};

struct MeshInstance {
  mat4 model;
  glm::mat3 normal;
};
static_assert(sizeof(MeshInstance) == 25 * sizeof(float), "instance attributes are tightly packed");

struct QuadInstance {
  vec4 centreSize;
  vec4 color;
};

struct SpriteVertex {
  vec3 position;
  vec2 uv;
  vec4 color;
};

struct Light3 {
  vec3 toLight;
  vec3 color;
  vec3 ambient;
};

// Uploads into a buffer, growing it (and orphaning the old storage) as needed.
void Stream(GLuint buffer, GLenum target, const void* data, std::size_t bytes, std::size_t& capacity,
            GLenum usage = GL_STREAM_DRAW) {
  glBindBuffer(target, buffer);
  if (bytes > capacity || usage == GL_STREAM_DRAW) {
    capacity = std::max(bytes, capacity);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, usage);
  }
  if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Frustum planes (a x + b y + c z + d >= 0 inside) from a view-projection matrix.
struct Frustum {
  vec4 planes[6];
  explicit Frustum(const mat4& m) {
    auto row = [&](int i) { return vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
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
      if (glm::dot(n, b.center) + p.w + glm::dot(b.extents, glm::abs(n)) < 0) return false;
    }
    return true;
  }
};

const Material& DefaultMaterial() {
  static const Material m("Default", Color::FromBytes(230, 230, 230));
  return m;
}

}  // namespace

// ---------------------------------------------------------------- state

struct Renderer::Backend::State {
  bool es = false;
  std::string description;
  Program mesh, sky, quad, sprite;
  GLuint emptyVao = 0;
  GLuint instanceVbo = 0, quadVbo = 0, cornerVbo = 0, spriteVbo = 0, overlayVbo = 0;
  std::size_t instanceCap = 0, quadCap = 0, spriteCap = 0, overlayCap = 0;
  GLuint quadVao = 0, spriteVao = 0, overlayVao = 0;
  GLuint white = 0;
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  std::unordered_map<std::uint64_t, GpuTexture> textures;
  std::unordered_map<const detail::Font*, GLuint> fonts;
  GLint maxSamples = 0, maxRenderbuffer = 0;
  // Offscreen target for captures: multisampled, then resolved for reading.
  GLuint msFbo = 0, msColor = 0, msDepth = 0, resolveFbo = 0, resolveColor = 0;
  glm::ivec2 offscreenSize{0};
  std::uint64_t frame = 0;
  int glErrorsLogged = 0;

  // Scratch, kept between frames so a steady scene allocates nothing.
  std::vector<MeshInstance> instances, grouped;
  struct Opaque {
    const Material* material;
    GpuMesh* mesh;
    int sub;
    std::uint32_t instance;
  };
  std::vector<Opaque> opaques;
  struct SeeThrough {
    float distance;
    int kind;  // 0 mesh, 1 label, 2 particles
    const Material* material;
    GpuMesh* mesh;
    int sub;
    std::uint32_t first, count;
    std::uint32_t sequence = 0;  // ties keep the order gathered
  };
  std::vector<SeeThrough> seeThrough;
  std::vector<Camera*> cams;
  std::vector<QuadInstance> quads;
  std::vector<SpriteVertex> sprites;
  std::vector<std::uint32_t> order;
  std::vector<float> depthKeys;
  Draw2D canvas{vec2(0.0f)};

  GpuMesh* Upload(const MeshRef& m);
  GLuint TextureId(const std::shared_ptr<Texture>& t);
  GLuint FontTexture(const detail::Font* f);
  void Draw(const Renderer& r, glm::ivec2 size, RenderStats& stats);
  void DrawCamera(const Renderer& r, Camera& cam, const Light3& light, RenderStats& stats);
  void DrawOverlays(const Renderer& r, glm::ivec2 size, RenderStats& stats);
  void UseMaterial(const Material& m);
  void SetFog(Program& p, const Camera& cam, const vec3& camPos, bool additive);
  bool EnsureOffscreen(glm::ivec2 size, std::string* error);
  void FreeOffscreen();
  void CheckErrors(const char* where);
};

void Renderer::Backend::State::CheckErrors(const char* where) {
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    if (glErrorsLogged < 8) {
      ++glErrorsLogged;
      Log::Error(std::string("GL error ") + std::to_string(e) + " in " + where);
    }
}

GpuMesh* Renderer::Backend::State::Upload(const MeshRef& m) {
  if (!m || m->vertexCount() == 0) return nullptr;
  auto [it, fresh] = meshes.try_emplace(m->id());
  GpuMesh& g = it->second;
  if (fresh) {
    g.owner = m;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(kVertexStreams, g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    for (int loc = 4; loc <= 10; ++loc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribDivisor(loc, 1);
    }
  }
  glBindVertexArray(g.vao);
  const GLenum usage = m->dynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const std::size_t n = static_cast<std::size_t>(m->vertexCount());
  const void* data[kVertexStreams] = {m->vertices().data(), m->normals().data(), m->uvs().data(),
                                      m->colors().data()};
  const std::size_t sizes[kVertexStreams] = {m->vertices().size(), m->normals().size(), m->uvs().size(),
                                             m->colors().size()};
  const int comps[kVertexStreams] = {3, 3, 2, 4};
  for (int s = 0; s < kVertexStreams; ++s) {
    if (g.versions[s] == m->version(static_cast<Mesh::Stream>(s))) continue;
    g.versions[s] = m->version(static_cast<Mesh::Stream>(s));
    // A stream that does not match the vertex count is left out; the attribute's constant stands in.
    if (sizes[s] != n) {
      glDisableVertexAttribArray(s);
      continue;
    }
    const std::size_t bytes = n * comps[s] * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo[s]);
    if (bytes != g.bytes[s]) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data[s], usage);
      g.bytes[s] = bytes;
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data[s]);
    }
    glVertexAttribPointer(s, comps[s], GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(s);
  }
  if (g.versions[Mesh::kIndices] != m->version(Mesh::kIndices) || fresh) {
    g.versions[Mesh::kIndices] = m->version(Mesh::kIndices);
    g.subs.clear();
    std::vector<std::uint32_t> all;
    for (int s = 0; s < m->subMeshCount(); ++s) {
      const auto& list = m->triangles(s);
      g.subs.emplace_back(static_cast<std::uint32_t>(all.size()), static_cast<std::uint32_t>(list.size()));
      for (std::uint32_t i : list) all.push_back(i < n ? i : 0);  // a bad index must not read past the buffers
    }
    const std::size_t bytes = all.size() * sizeof(std::uint32_t);
    if (bytes != g.indexBytes) {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), all.data(), usage);
      g.indexBytes = bytes;
    } else if (bytes) {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), all.data());
    }
  }
  return &g;
}

GLuint Renderer::Backend::State::TextureId(const std::shared_ptr<Texture>& t) {
  if (!t || t->image().empty()) return white;
  auto [it, fresh] = textures.try_emplace(t->id());
  GpuTexture& g = it->second;
  if (fresh) {
    g.owner = t;
    glGenTextures(1, &g.id);
  }
  glBindTexture(GL_TEXTURE_2D, g.id);
  if (g.version != t->version()) {
    g.version = t->version();
    const Image& img = t->image();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    g.mipmapped = false;
  }
  if (!t->nearestFilter && !g.mipmapped) {
    glGenerateMipmap(GL_TEXTURE_2D);
    g.mipmapped = true;
  }
  // Settings are plain fields, so they are applied at every bind.
  const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->nearestFilter ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->nearestFilter ? GL_NEAREST : GL_LINEAR);
  return g.id;
}

GLuint Renderer::Backend::State::FontTexture(const detail::Font* f) {
  if (!f) return white;
  auto [it, fresh] = fonts.try_emplace(f, 0);
  if (fresh) {
    glGenTextures(1, &it->second);
    glBindTexture(GL_TEXTURE_2D, it->second);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, f->atlasWidth(), f->atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 f->atlas().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  return it->second;
}

void Renderer::Backend::State::UseMaterial(const Material& m) {
  glUniform4f(mesh["uColor"], m.color.r, m.color.g, m.color.b, m.color.a);
  glUniform1i(mesh["uLit"], m.lit ? 1 : 0);
  glUniform1i(mesh["uHasTexture"], m.mainTexture ? 1 : 0);
  glUniform1i(mesh["uAdditive"], m.renderMode == RenderMode::Additive ? 1 : 0);
  glUniform4f(mesh["uTexST"], m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureId(m.mainTexture));
  if (m.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  if (m.renderMode == RenderMode::Additive)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void Renderer::Backend::State::SetFog(Program& p, const Camera& cam, const vec3& camPos, bool additive) {
  glUniform3f(p["uCameraPos"], camPos.x, camPos.y, camPos.z);
  glUniform3f(p["uFogColor"], cam.fogColor.r, cam.fogColor.g, cam.fogColor.b);
  glUniform3f(p["uFog"], cam.fogStart, cam.fogEnd, cam.fog ? std::clamp(cam.fogAmount, 0.0f, 1.0f) : 0.0f);
  glUniform1i(p["uAdditive"], additive ? 1 : 0);
}

// ---------------------------------------------------------------- one camera

void Renderer::Backend::State::DrawCamera(const Renderer& r, Camera& cam, const Light3& light, RenderStats& stats) {
  const mat4 view = cam.worldToCameraMatrix();
  const mat4 viewProj = cam.projectionMatrix() * view;
  const Frustum frustum(viewProj);
  const vec3 camPos = cam.transform().position();
  const quat camRot = glm::normalize(cam.transform().rotation());
  const vec3 camRight = camRot * kRight, camUp = camRot * kUp, camFwd = camRot * kForward;
  auto viewDepth = [&](const vec3& p) { return glm::dot(p - camPos, camFwd); };
  auto visibleLayer = [&](const GameObject& go) { return cam.cullingMask.Contains(go.layer()); };

  switch (cam.clearFlags) {
    case ClearFlags::Sky:
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glUseProgram(sky.id);
      glUniform4f(sky["uTop"], cam.skyTopColor.r, cam.skyTopColor.g, cam.skyTopColor.b, 1);
      glUniform4f(sky["uBottom"], cam.skyBottomColor.r, cam.skyBottomColor.g, cam.skyBottomColor.b, 1);
      glBindVertexArray(emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
      break;
    case ClearFlags::SolidColor:
      glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case ClearFlags::DepthOnly:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case ClearFlags::Nothing:
      break;
  }

  // --- gather
  instances.clear();
  opaques.clear();
  seeThrough.clear();
  quads.clear();
  sprites.clear();
  std::size_t blobCount = 0;
  for (RenderComponent* rc : r.renderers()) {
    if (!visibleLayer(rc->gameObject())) continue;
    mat4 model;
    const MeshRef meshRef = rc->MeshForDrawing(model);
    if (!meshRef || meshRef->vertexCount() == 0) continue;
    const Bounds world = meshRef->bounds().Transformed(model);
    if (rc->castsBlobShadow) {
      const float ground = rc->blobShadowGroundHeight;
      const float height = std::max(world.min().y - ground, 0.0f);
      const float fade = 1.0f - std::clamp(height / std::max(rc->blobShadowFadeHeight, 1e-3f), 0.0f, 1.0f);
      const float size = rc->blobShadowSize > 0 ? rc->blobShadowSize
                                                : 2.2f * std::max(world.extents.x, world.extents.z);
      if (fade > 0 && size > 0) {
        quads.push_back({vec4(world.center.x, ground + 0.01f, world.center.z, size),
                         vec4(0, 0, 0, std::clamp(rc->blobShadowOpacity, 0.0f, 1.0f) * fade)});
        ++blobCount;
      }
    }
    if (!frustum.Sees(world)) continue;
    GpuMesh* g = Upload(meshRef);
    if (!g) continue;
    ++stats.objectsDrawn;
    const auto index = static_cast<std::uint32_t>(instances.size());
    instances.push_back({model, glm::transpose(glm::inverse(glm::mat3(model)))});
    const float distance = glm::distance(world.center, camPos);
    for (int sub = 0; sub < static_cast<int>(g->subs.size()); ++sub) {
      if (g->subs[sub].second == 0) continue;
      const Material* m = nullptr;
      if (!rc->materials.empty()) m = rc->materials[std::min<std::size_t>(sub, rc->materials.size() - 1)].get();
      if (!m) m = &DefaultMaterial();
      if (m->seeThrough())
        seeThrough.push_back({distance, 0, m, g, sub, index, 1});
      else
        opaques.push_back({m, g, sub, index});
    }
  }
  stats.blobShadows += static_cast<int>(blobCount);

  // Labels: their glyph quads in world space.
  const detail::Font* font = r.labels().empty() ? nullptr : detail::Font::Get();
  if (font) {
    for (TextLabel3D* label : r.labels()) {
      if (!visibleLayer(label->gameObject()) || label->text.empty()) continue;
      const Transform& t = label->transform();
      mat4 basis = t.localToWorldMatrix();
      if (label->faceCamera) {
        const vec3 s = t.lossyScale();
        basis = mat4(vec4(camRight * s.x, 0), vec4(camUp * s.y, 0), vec4(camFwd * s.z, 0), vec4(t.position(), 1));
      }
      const vec2 block = font->Measure(label->text, label->lineSpacing);
      float top = 0;  // where the first line's baseline sits below the block's top
      switch (label->verticalAlignment) {
        case TextVerticalAlignment::Top: top = 0; break;
        case TextVerticalAlignment::Middle: top = block.y * 0.5f; break;
        case TextVerticalAlignment::Bottom: top = block.y; break;
      }
      const float baseline = top - font->ascent();
      const float size = label->size;
      const vec4 color = label->color.rgba();
      const auto first = static_cast<std::uint32_t>(sprites.size());
      font->Layout(label->text, label->alignment, label->lineSpacing, [&](const detail::Glyph& g, float x, float y) {
        const vec2 lo = (vec2(x, y + baseline) + g.min) * size, hi = (vec2(x, y + baseline) + g.max) * size;
        const vec3 c[4] = {vec3(basis * vec4(lo.x, lo.y, 0, 1)), vec3(basis * vec4(hi.x, lo.y, 0, 1)),
                           vec3(basis * vec4(hi.x, hi.y, 0, 1)), vec3(basis * vec4(lo.x, hi.y, 0, 1))};
        const vec2 uv[4] = {g.uvMin, vec2(g.uvMax.x, g.uvMin.y), g.uvMax, vec2(g.uvMin.x, g.uvMax.y)};
        for (int k : {0, 1, 2, 0, 2, 3}) sprites.push_back({c[k], uv[k], color});
      });
      const auto count = static_cast<std::uint32_t>(sprites.size()) - first;
      if (count) {
        seeThrough.push_back({glm::distance(t.position(), camPos), 1, nullptr, nullptr, 0, first, count});
        ++stats.objectsDrawn;
      }
    }
  }

  // Particles: one quad each, far to near within a blended system.
  for (ParticleSystem* ps : r.particleSystems()) {
    if (!visibleLayer(ps->gameObject()) || ps->particleCount() == 0) continue;
    const bool local = ps->simulationSpace == SimulationSpace::Local;
    const mat4 toWorld = local ? ps->transform().localToWorldMatrix() : mat4(1.0f);
    const auto& list = ps->particles();
    order.resize(list.size());
    depthKeys.resize(list.size());
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      order[i] = i;
      const vec3 p = local ? vec3(toWorld * vec4(list[i].position, 1)) : list[i].position;
      depthKeys[i] = viewDepth(p);
    }
    const Material* m = ps->material.get();
    if (!m || m->renderMode != RenderMode::Additive)
      std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return depthKeys[a] > depthKeys[b]; });
    const auto first = static_cast<std::uint32_t>(quads.size());
    for (std::uint32_t i : order) {
      const auto& p = list[i];
      const vec3 pos = local ? vec3(toWorld * vec4(p.position, 1)) : p.position;
      quads.push_back({vec4(pos, ps->SizeOf(p)), ps->ColorOf(p).rgba()});
    }
    stats.particlesDrawn += ps->particleCount();
    seeThrough.push_back({glm::distance(ps->transform().position(), camPos), 2, m, nullptr, 0, first,
                          static_cast<std::uint32_t>(list.size())});
  }

  // --- upload once per camera (mesh instances after grouping, below)
  Stream(quadVbo, GL_ARRAY_BUFFER, quads.data(), quads.size() * sizeof(QuadInstance), quadCap);
  Stream(spriteVbo, GL_ARRAY_BUFFER, sprites.data(), sprites.size() * sizeof(SpriteVertex), spriteCap);

  auto drawMesh = [&](GpuMesh& g, int sub, std::uint32_t firstInstance, std::uint32_t count) {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const auto stride = static_cast<GLsizei>(sizeof(MeshInstance));
    const std::size_t base = firstInstance * sizeof(MeshInstance);
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + c * sizeof(vec4)));
    for (int c = 0; c < 3; ++c)
      glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + sizeof(mat4) + c * sizeof(vec3)));
    const auto [firstIndex, indexCount] = g.subs[sub];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(firstIndex * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(count));
    ++stats.drawCalls;
  };

  // --- opaques, grouped by material and mesh into instanced draws
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glUseProgram(mesh.id);
  glUniformMatrix4fv(mesh["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
  glUniform3f(mesh["uLightDir"], light.toLight.x, light.toLight.y, light.toLight.z);
  glUniform3f(mesh["uLightColor"], light.color.x, light.color.y, light.color.z);
  glUniform3f(mesh["uAmbient"], light.ambient.x, light.ambient.y, light.ambient.z);
  SetFog(mesh, cam, camPos, false);
  std::sort(opaques.begin(), opaques.end(), [](const Opaque& a, const Opaque& b) {
    if (a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.sub != b.sub) return a.sub < b.sub;
    return a.instance < b.instance;
  });
  // An instanced draw reads consecutive instances: lay them out in draw order.
  grouped.clear();
  for (Opaque& o : opaques) {
    grouped.push_back(instances[o.instance]);
    o.instance = static_cast<std::uint32_t>(grouped.size() - 1);
  }
  for (SeeThrough& st : seeThrough)
    if (st.kind == 0) {
      grouped.push_back(instances[st.first]);
      st.first = static_cast<std::uint32_t>(grouped.size() - 1);
    }
  Stream(instanceVbo, GL_ARRAY_BUFFER, grouped.data(), grouped.size() * sizeof(MeshInstance), instanceCap);
  const Material* current = nullptr;
  for (std::size_t i = 0; i < opaques.size();) {
    std::size_t j = i + 1;
    while (j < opaques.size() && opaques[j].material == opaques[i].material && opaques[j].mesh == opaques[i].mesh &&
           opaques[j].sub == opaques[i].sub)
      ++j;
    if (opaques[i].material != current) {
      current = opaques[i].material;
      UseMaterial(*current);
    }
    drawMesh(*opaques[i].mesh, opaques[i].sub, opaques[i].instance, static_cast<std::uint32_t>(j - i));
    i = j;
  }

  // --- blob shadows on the ground, under everything see-through
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  auto useQuads = [&](bool ground) {
    glUseProgram(quad.id);
    glUniformMatrix4fv(quad["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    const vec3 ax = ground ? vec3(1, 0, 0) : camRight, ay = ground ? vec3(0, 0, 1) : camUp;
    glUniform3f(quad["uAxisX"], ax.x, ax.y, ax.z);
    glUniform3f(quad["uAxisY"], ay.x, ay.y, ay.z);
    glBindVertexArray(quadVao);
  };
  auto drawQuads = [&](std::uint32_t first, std::uint32_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    const auto stride = static_cast<GLsizei>(sizeof(QuadInstance));
    const std::size_t base = first * sizeof(QuadInstance);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + sizeof(vec4)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
    ++stats.drawCalls;
  };
  if (blobCount) {
    useQuads(true);
    SetFog(quad, cam, camPos, false);
    glUniform1i(quad["uShape"], 2);
    glUniform4f(quad["uColor"], 1, 1, 1, 1);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    drawQuads(0, static_cast<std::uint32_t>(blobCount));
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // --- see-through things, far to near
  for (std::size_t i = 0; i < seeThrough.size(); ++i) seeThrough[i].sequence = static_cast<std::uint32_t>(i);
  std::sort(seeThrough.begin(), seeThrough.end(), [](const SeeThrough& a, const SeeThrough& b) {
    return a.distance != b.distance ? a.distance > b.distance : a.sequence < b.sequence;
  });
  int program = -1;
  for (const SeeThrough& s : seeThrough) {
    if (s.kind == 0) {
      if (program != 0) {
        program = 0;
        glUseProgram(mesh.id);
      }
      UseMaterial(*s.material);
      drawMesh(*s.mesh, s.sub, s.first, 1);
    } else if (s.kind == 1) {
      if (program != 1) {
        program = 1;
        glUseProgram(sprite.id);
        glUniformMatrix4fv(sprite["uMatrix"], 1, GL_FALSE, &viewProj[0][0]);
        glUniform1i(sprite["uMode"], 1);
        SetFog(sprite, cam, camPos, false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, FontTexture(font));
        glBindVertexArray(spriteVao);
      }
      glDisable(GL_CULL_FACE);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(s.first), static_cast<GLsizei>(s.count));
      ++stats.drawCalls;
    } else {
      program = 2;
      useQuads(false);
      const bool additive = s.material && s.material->renderMode == RenderMode::Additive;
      const bool textured = s.material && s.material->mainTexture;
      SetFog(quad, cam, camPos, additive);
      glUniform1i(quad["uShape"], textured ? 1 : 0);
      const Color tint = s.material ? s.material->color : Color();
      glUniform4f(quad["uColor"], tint.r, tint.g, tint.b, tint.a);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, textured ? TextureId(s.material->mainTexture) : white);
      glDisable(GL_CULL_FACE);
      if (additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      drawQuads(s.first, s.count);
    }
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

// ---------------------------------------------------------------- the frame

void Renderer::Backend::State::Draw(const Renderer& r, glm::ivec2 size, RenderStats& stats) {
  glViewport(0, 0, size.x, size.y);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // clockwise fronts: the left-handed world keeps the screen's orientation
  glDisable(GL_SCISSOR_TEST);
  // Constants for the streams a mesh may lack.
  glVertexAttrib3f(1, 0, 1, 0);
  glVertexAttrib2f(2, 0, 0);
  glVertexAttrib4f(3, 1, 1, 1, 1);

  Light3 light{glm::normalize(vec3(-0.35f, 0.85f, -0.4f)), vec3(0.8f), vec3(0.42f)};
  if (!r.lights().empty()) {
    const Light& l = *r.lights().front();
    light.toLight = -glm::normalize(l.direction());
    light.color = vec3(l.color.r, l.color.g, l.color.b) * l.intensity;
    light.ambient = vec3(l.ambientColor.r, l.ambientColor.g, l.ambientColor.b);
  }

  // In depth order; equal depths keep the order they were enabled in.
  cams.assign(r.cameras().begin(), r.cameras().end());
  std::sort(cams.begin(), cams.end(), [&](const Camera* a, const Camera* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    return std::find(r.cameras().begin(), r.cameras().end(), a) < std::find(r.cameras().begin(), r.cameras().end(), b);
  });
  if (cams.empty()) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (Camera* cam : cams) DrawCamera(r, *cam, light, stats);
  DrawOverlays(r, r.screenSize(), stats);
  CheckErrors("frame");
}

void Renderer::Backend::State::DrawOverlays(const Renderer& r, glm::ivec2 screen, RenderStats& stats) {
  canvas.Reset(vec2(screen));
  r.RecordOverlays(canvas);
  if (canvas.vertices().empty()) return;
  Stream(overlayVbo, GL_ARRAY_BUFFER, canvas.vertices().data(), canvas.vertices().size() * sizeof(Draw2D::Vertex),
         overlayCap);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(sprite.id);
  // Screen pixels whatever the target's size: a capture at k times draws the same layout.
  const mat4 pixels = glm::ortho(0.0f, float(screen.x), 0.0f, float(screen.y), -1.0f, 1.0f);
  glUniformMatrix4fv(sprite["uMatrix"], 1, GL_FALSE, &pixels[0][0]);
  glUniform3f(sprite["uFog"], 0, 1, 0);
  glUniform1i(sprite["uAdditive"], 0);
  glBindVertexArray(overlayVao);
  glActiveTexture(GL_TEXTURE0);
  for (const Draw2D::Batch& b : canvas.batches()) {
    glUniform1i(sprite["uMode"], b.font ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, b.font ? FontTexture(b.font) : TextureId(b.texture));
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

bool Renderer::Backend::State::EnsureOffscreen(glm::ivec2 size, std::string* error) {
  if (size.x > maxRenderbuffer || size.y > maxRenderbuffer) {
    if (error)
      *error = "capture of " + std::to_string(size.x) + "x" + std::to_string(size.y) + " exceeds the GL limit of " +
               std::to_string(maxRenderbuffer);
    return false;
  }
  if (size == offscreenSize && msFbo) return true;
  FreeOffscreen();
  const GLsizei samples = std::min<GLint>(4, maxSamples);
  glGenRenderbuffers(1, &msColor);
  glBindRenderbuffer(GL_RENDERBUFFER, msColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
  glGenRenderbuffers(1, &msDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
  glGenFramebuffers(1, &msFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenRenderbuffers(1, &resolveColor);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
  glGenFramebuffers(1, &resolveFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
  ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) {
    FreeOffscreen();
    if (error) *error = "offscreen framebuffer incomplete";
    return false;
  }
  offscreenSize = size;
  return true;
}

void Renderer::Backend::State::FreeOffscreen() {
  if (msFbo) glDeleteFramebuffers(1, &msFbo);
  if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
  const GLuint rbs[3] = {msColor, msDepth, resolveColor};
  for (GLuint rb : rbs)
    if (rb) glDeleteRenderbuffers(1, &rb);
  msFbo = resolveFbo = msColor = msDepth = resolveColor = 0;
  offscreenSize = glm::ivec2(0);
}

// ---------------------------------------------------------------- backend

Renderer::Backend::Backend() : s_(std::make_unique<State>()) {}
Renderer::Backend::~Backend() = default;

std::unique_ptr<Renderer::Backend> Renderer::Backend::Create(std::string* error) {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) {
    if (error) *error = "no GL context is current";
    return nullptr;
  }
  const bool es = !epoxy_is_desktop_gl();
  const int v = epoxy_gl_version();
  if (es ? v < 30 : v < 33) {
    if (error) *error = std::string("needs OpenGL 3.3 core or OpenGL ES 3.0, have ") + version;
    return nullptr;
  }
  std::unique_ptr<Backend> b(new Backend());
  State& s = *b->s_;
  s.es = es || kPreferEs;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // An ES version string already says "OpenGL ES".
  s.description = std::string(es ? "" : "OpenGL ") + version + " on " + (renderer ? renderer : "?");
  if (!BuildProgram(s.mesh, s.es, kMeshVs, kMeshFs, true, error) ||
      !BuildProgram(s.sky, s.es, kSkyVs, kSkyFs, false, error) ||
      !BuildProgram(s.quad, s.es, kQuadVs, kQuadFs, true, error) ||
      !BuildProgram(s.sprite, s.es, kSpriteVs, kSpriteFs, true, error)) {
    b->Release();
    return nullptr;
  }
  glGetIntegerv(GL_MAX_SAMPLES, &s.maxSamples);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &s.maxRenderbuffer);

  glGenVertexArrays(1, &s.emptyVao);
  GLuint buffers[5];
  glGenBuffers(5, buffers);
  s.instanceVbo = buffers[0];
  s.quadVbo = buffers[1];
  s.cornerVbo = buffers[2];
  s.spriteVbo = buffers[3];
  s.overlayVbo = buffers[4];

  // Particles and blobs: a unit quad as a strip, then two per-instance vec4s.
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenVertexArrays(1, &s.quadVao);
  glBindVertexArray(s.quadVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.cornerVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  for (int loc = 1; loc <= 2; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }

  auto spriteLayout = [](GLuint& vao, GLuint vbo, int positionSize, GLsizei stride) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t uvAt = positionSize * sizeof(float), colorAt = uvAt + 2 * sizeof(float);
    glVertexAttribPointer(0, positionSize, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uvAt));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(colorAt));
    for (int loc = 0; loc <= 2; ++loc) glEnableVertexAttribArray(loc);
  };
  // Buffers need storage before a layout can point into them.
  for (GLuint vbo : {s.spriteVbo, s.overlayVbo}) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STREAM_DRAW);
  }
  spriteLayout(s.spriteVao, s.spriteVbo, 3, sizeof(SpriteVertex));
  spriteLayout(s.overlayVao, s.overlayVbo, 2, sizeof(Draw2D::Vertex));

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &s.white);
  glBindTexture(GL_TEXTURE_2D, s.white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindVertexArray(0);
  s.CheckErrors("start");
  return b;
}

std::string Renderer::Backend::Describe() const { return s_->description; }

void Renderer::Backend::DrawFrame(const Renderer& r, RenderStats& stats) {
  s_->Draw(r, r.screenSize(), stats);
  glBindVertexArray(0);
}

bool Renderer::Backend::DrawToImage(const Renderer& r, int factor, Image& out, RenderStats& stats,
                                    std::string* error) {
  State& s = *s_;
  const glm::ivec2 size = r.screenSize() * factor;
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  if (!s.EnsureOffscreen(size, error)) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, s.msFbo);
  s.Draw(r, size, stats);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.resolveFbo);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.resolveFbo);
  out = Image(size.x, size.y);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  // Blending leaves partial alpha behind; a screenshot is opaque.
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glViewport(0, 0, r.screenSize().x, r.screenSize().y);
  glBindVertexArray(0);
  s.CheckErrors("capture");
  return true;
}

void Renderer::Backend::EndFrame() {
  State& s = *s_;
  if (++s.frame % 120 != 0) return;
  for (auto it = s.meshes.begin(); it != s.meshes.end();) {
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(kVertexStreams, it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = s.meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = s.textures.begin(); it != s.textures.end();) {
    if (it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = s.textures.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Backend::Release() {
  State& s = *s_;
  for (auto& [id, g] : s.meshes) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(kVertexStreams, g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }
  for (auto& [id, t] : s.textures) glDeleteTextures(1, &t.id);
  for (auto& [font, id] : s.fonts) glDeleteTextures(1, &id);
  s.FreeOffscreen();
  const GLuint vaos[4] = {s.emptyVao, s.quadVao, s.spriteVao, s.overlayVao};
  for (GLuint v : vaos)
    if (v) glDeleteVertexArrays(1, &v);
  const GLuint buffers[5] = {s.instanceVbo, s.quadVbo, s.cornerVbo, s.spriteVbo, s.overlayVbo};
  for (GLuint b : buffers)
    if (b) glDeleteBuffers(1, &b);
  if (s.white) glDeleteTextures(1, &s.white);
  for (Program* p : {&s.mesh, &s.sky, &s.quad, &s.sprite})
    if (p->id) glDeleteProgram(p->id);
  s_ = std::make_unique<State>();
}

void Renderer::Backend::Abandon() { s_ = std::make_unique<State>(); }

}  // namespace engine
