#pragma once
// GPU copies of meshes, textures and font atlases, made on first use, updated when their
// source changes and freed once nobody holds the source. Private to platform/render.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/render/render.h"

namespace engine::detail {
class Font;
}

namespace engine::gl {

constexpr int kVertexStreams = 4;  // positions, normals, uvs, colours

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

class Resources {
 public:
  // Makes what every draw may fall back on (a white texture).
  void Start();
  // The mesh's GPU copy, its changed streams uploaded; bound as the current vertex array.
  GpuMesh* Upload(const Mesh& mesh);
  // The texture's GPU copy (left bound), its sampling set from the texture's fields; white for none.
  GLuint TextureId(const std::shared_ptr<Texture>& texture);
  GLuint FontTexture(const detail::Font* font);
  GLuint white() const { return white_; }
  // Deletes the copies of meshes and textures that are gone.
  void Sweep();
  void Release();

 private:
  std::unordered_map<std::uint64_t, GpuMesh> meshes_;
  struct GpuTexture {
    std::weak_ptr<const Texture> owner;
    GLuint id = 0;
    std::uint32_t version = 0;
    bool mipmapped = false;
  };
  std::unordered_map<std::uint64_t, GpuTexture> textures_;
  std::unordered_map<const detail::Font*, GLuint> fonts_;
  std::vector<std::uint32_t> indices_;  // scratch for joining sub-mesh index lists
  GLuint white_ = 0;
};

}  // namespace engine::gl
