// GPU copies of meshes, textures and font atlases.
#include "platform/render/gl_resources.h"

#include "platform/render/font.h"

namespace engine::gl {

// Keeps GL copies of engine meshes, textures and font atlases, keyed by id (fonts by pointer). The
// first use makes the GL objects; later uses compare stored version numbers with the source's and
// resend only what changed. Mesh and texture entries hold a weak pointer to their source, which
// Sweep tests to free copies whose source is gone, while font entries stay until Release. Start
// has to run first, since its white texture is the fallback for a missing texture or font. A GL
// context must be current throughout.
static_assert(sizeof(Color) == 4 * sizeof(float), "colours upload as four floats");

void Resources::Start() {
  const std::uint8_t pixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // Nearest filtering reads no mipmaps, so this single level is already a complete texture; GL's
  // default minifying filter would want the whole chain.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GpuMesh* Resources::Upload(const Mesh& m) {
  if (m.vertexCount() == 0) return nullptr;
  // unordered_map keeps its elements in place when it grows, so the pointer returned below stays
  // good until Sweep or Release erases the entry.
  auto [it, fresh] = meshes_.try_emplace(m.id());
  GpuMesh& g = it->second;
  if (fresh) {
    g.owner = m.weak_from_this();
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(kVertexStreams, g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Locations 4..10: the per-instance world and normal matrices.
    for (int loc = 4; loc <= 10; ++loc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribDivisor(loc, 1);
    }
  }
  // The index buffer binding belongs to the vertex array, so this also selects g.ibo for the index
  // upload further down.
  glBindVertexArray(g.vao);
  const GLenum usage = m.dynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const std::size_t n = static_cast<std::size_t>(m.vertexCount());
  const void* data[kVertexStreams] = {m.vertices().data(), m.normals().data(), m.uvs().data(), m.colors().data()};
  const std::size_t sizes[kVertexStreams] = {m.vertices().size(), m.normals().size(), m.uvs().size(),
                                             m.colors().size()};
  const int comps[kVertexStreams] = {3, 3, 2, 4};
  for (int s = 0; s < kVertexStreams; ++s) {
    if (g.versions[s] == m.version(static_cast<Mesh::Stream>(s))) continue;
    g.versions[s] = m.version(static_cast<Mesh::Stream>(s));
    // A stream that does not match the vertex count is left out; the attribute's constant stands in.
    if (sizes[s] != n) {
      glDisableVertexAttribArray(s);
      continue;
    }
    const std::size_t bytes = n * comps[s] * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo[s]);
    // Storage is remade only when the size changes: 100 positions take 100 * 3 * 4 = 1200 bytes,
    // and a second upload of 100 overwrites them in place.
    if (bytes != g.bytes[s]) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data[s], usage);
      g.bytes[s] = bytes;
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data[s]);
    }
    glVertexAttribPointer(s, comps[s], GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(s);
  }
  if (g.versions[Mesh::kIndices] != m.version(Mesh::kIndices) || fresh) {
    g.versions[Mesh::kIndices] = m.version(Mesh::kIndices);
    g.subs.clear();
    indices_.clear();
    for (int s = 0; s < m.subMeshCount(); ++s) {
      const auto& list = m.triangles(s);
      // Sub-meshes share one index buffer: lists of 6 and 3 indices are recorded as (0, 6) and (6,
      // 3).
      g.subs.emplace_back(static_cast<std::uint32_t>(indices_.size()), static_cast<std::uint32_t>(list.size()));
      for (std::uint32_t i : list) indices_.push_back(i < n ? i : 0);  // a bad index must not read past the buffers
    }
    const std::size_t bytes = indices_.size() * sizeof(std::uint32_t);
    if (bytes != g.indexBytes) {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), indices_.data(), usage);
      g.indexBytes = bytes;
    } else if (bytes) {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), indices_.data());
    }
  }
  return &g;
}

GLuint Resources::TextureId(const std::shared_ptr<Texture>& t) {
  // This early return binds nothing; the path below leaves its texture bound.
  if (!t || t->image().empty()) return white_;
  auto [it, fresh] = textures_.try_emplace(t->id());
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
    // A new level 0 makes the smaller levels stale. They are rebuilt below only when the filter
    // reads them, which also covers a texture switched from nearest to linear later.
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

GLuint Resources::FontTexture(const detail::Font* f) {
  if (!f) return white_;
  auto [it, fresh] = fonts_.try_emplace(f, 0);
  if (fresh) {
    glGenTextures(1, &it->second);
    glBindTexture(GL_TEXTURE_2D, it->second);
    // The atlas has one byte a pixel: with an alignment of 4, a 13-pixel row would be read as 16
    // bytes and the picture would slant. The 4 is put back after the upload.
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

namespace {
void DeleteMesh(const GpuMesh& g) {
  glDeleteVertexArrays(1, &g.vao);
  glDeleteBuffers(kVertexStreams, g.vbo);
  glDeleteBuffers(1, &g.ibo);
}
}  // namespace

void Resources::Sweep() {
  std::erase_if(meshes_, [](const auto& entry) {
    if (!entry.second.owner.expired()) return false;
    DeleteMesh(entry.second);
    return true;
  });
  std::erase_if(textures_, [](const auto& entry) {
    if (!entry.second.owner.expired()) return false;
    glDeleteTextures(1, &entry.second.id);
    return true;
  });
}

// Clearing the maps and white_ after the deletes leaves no dead GL names behind, so Start can run
// again afterwards.
void Resources::Release() {
  for (auto& [id, g] : meshes_) DeleteMesh(g);
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
  for (auto& [font, id] : fonts_) glDeleteTextures(1, &id);
  if (white_) glDeleteTextures(1, &white_);
  meshes_.clear();
  textures_.clear();
  fonts_.clear();
  white_ = 0;
}

}  // namespace engine::gl
