// Shader sources and program building. Shaders stay inside the GLSL ES 3.00 subset;
// only the first lines differ between desktop GL and GLES.
#include "platform/render/gl_shaders.h"

namespace engine::gl {

namespace {

// Holds the GLSL text of the renderer's four programs and turns it into linked GL programs.
// Programs::Build runs BuildProgram for mesh, sky, quad and sprite in turn; that puts the version
// lines in front of both stages, adds the shared fog text to the fragment stage where asked,
// compiles, links and points the texture sampler at unit 0. Uniforms are then reached through
// Program's operator[], which caches locations until Programs::Release clears them. A GL context
// must be current for all of it.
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

// Locations 0 to 3 are the stream numbers Resources::Upload uses, and 4 to 10 the per-instance
// matrix columns it enables, so renumbering means changing both. uTexST scales, then shifts: uv
// (0.5, 0.5) with (2, 2, 0.1, 0) gives (1.1, 1.0).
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

// Vertices (-1, -1), (3, -1) and (-1, 3) make one triangle that covers the whole screen. vHeight
// is 0 at the bottom edge and 1 at the top, and z = w puts the sky at the far plane.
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

// The soft dot fades from the centre to nothing at r = 1, with half its alpha at r = 0.5; the blob
// stays full out to 0.3. Discarded pixels write neither colour nor depth.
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

bool BuildProgram(Program& p, bool es, const char* vs, const char* fs, bool fog, std::string* error) {
  const std::string head = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  const GLuint v = CompileShader(GL_VERTEX_SHADER, head + vs, error);
  if (!v) return false;
  // The version line must come first in the text, and ApplyFog must be declared before the main
  // that calls it.
  const GLuint f = CompileShader(GL_FRAGMENT_SHADER, head + (fog ? kFogGlsl : "") + fs, error);
  if (!f) {
    glDeleteShader(v);
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // Attached shaders are only marked here; GL frees them once the program goes.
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
  // glUniform1i acts on the program in use, hence the call above. The sky has no uTexture: its
  // location is -1, which GL ignores.
  glUniform1i(p["uTexture"], 0);
  return true;
}

}  // namespace

GLint Program::operator[](const char* name) {
  auto it = uniforms.find(name);
  if (it != uniforms.end()) return it->second;
  // A name the program lacks is cached as -1 too, so it is not asked for again.
  return uniforms[name] = glGetUniformLocation(id, name);
}

bool Programs::Build(bool es, std::string* error) {
  // The first failure stops the chain and leaves its message; programs built before it stay until
  // Release.
  return BuildProgram(mesh, es, kMeshVs, kMeshFs, true, error) &&
         BuildProgram(sky, es, kSkyVs, kSkyFs, false, error) &&
         BuildProgram(quad, es, kQuadVs, kQuadFs, true, error) &&
         BuildProgram(sprite, es, kSpriteVs, kSpriteFs, true, error);
}

void Programs::Release() {
  for (Program* p : {&mesh, &sky, &quad, &sprite}) {
    if (p->id) glDeleteProgram(p->id);
    p->id = 0;
    p->uniforms.clear();
  }
}

}  // namespace engine::gl
