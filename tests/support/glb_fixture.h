#pragma once
// A small .glb written the way an exporter writes one, for the model tests and benchmarks:
// "Puppet", a two-bone column with a red "Dress" lower half and a textured "Skin" upper half,
// and a green "Marker" box on the asset's left (glTF +X), turned a quarter about Y.
//
//   node 0 Rig (children 1, 3) · 1 Root (child 2) · 2 Tip at (0, 1, 0) · 3 Body: mesh 0, skin 0
//   node 4 Marker at (0.5, 1, 0), rotated 90 degrees about +Y: mesh 1 · the scene holds 0 and 4
//   skin 0: joints Root, Tip · animations "Wave" (2 s: Tip turns 90 degrees about +Z and back,
//   LINEAR; Root steps 0.5 along +X at 1 s, STEP; Marker scales 1 -> 2, CUBICSPLINE with flat
//   tangents) and "Idle" (0.5 s, Root rises 0.1)
//   texture: 2 x 2 pixels, top row blue, bottom row yellow, nearest filtering; the upper half's
//   v is 0 at its top, so its top shows blue.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/render/render.h"

namespace glb_fixture {

struct Options {
  int rows = 1;                                     // quads up each side of each half: more for a heavier mesh
  bool badIndex = false;                            // one index past the vertices
  bool badImage = false;                            // the texture's bytes are not an image
  bool binChunk = true;                             // without it the buffer has nowhere to live
  std::function<void(std::string& json)> editJson;  // changes the JSON text before it is written
};

class Writer {
 public:
  std::vector<std::uint8_t> bin;
  std::vector<std::string> views, accessors;

  int View(const void* data, std::size_t size) {
    while (bin.size() % 4) bin.push_back(0);
    const std::size_t offset = bin.size();
    bin.resize(offset + size);
    std::memcpy(bin.data() + offset, data, size);
    views.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
                    std::to_string(size) + "}");
    return static_cast<int>(views.size()) - 1;
  }
  template <class T>
  int Accessor(const std::vector<T>& values, int componentType, const char* type, int width) {
    const int view = View(values.data(), values.size() * sizeof(T));
    accessors.push_back(R"({"bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                        std::to_string(componentType) + R"(, "count": )" + std::to_string(values.size() / width) +
                        R"(, "type": ")" + type + "\"}");
    return static_cast<int>(accessors.size()) - 1;
  }
  int Floats(const std::vector<float>& v, const char* type, int width) { return Accessor(v, 5126, type, width); }

  static std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
  }

  std::vector<std::uint8_t> File(const std::string& body, const Options& options) const {
    std::string json = R"({"asset": {"version": "2.0"}, )" + body + R"(, "buffers": [{"byteLength": )" +
                       std::to_string(bin.size()) + R"(}], "bufferViews": [)" + Join(views) + R"(], "accessors": [)" +
                       Join(accessors) + "]}";
    if (options.editJson) options.editJson(json);
    while (json.size() % 4) json += ' ';
    std::vector<std::uint8_t> data = bin;
    while (data.size() % 4) data.push_back(0);
    std::vector<std::uint8_t> out;
    auto word = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::size_t total = 12 + 8 + json.size() + (options.binChunk ? 8 + data.size() : 0);
    word(0x46546C67);
    word(2);
    word(static_cast<std::uint32_t>(total));
    word(static_cast<std::uint32_t>(json.size()));
    word(0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    if (options.binChunk) {
      word(static_cast<std::uint32_t>(data.size()));
      word(0x004E4942);
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }
};

// A closed box from `lo` to `hi`, its sides split into `rows` rows, faces wound
// counter-clockwise seen from outside (glTF's fronts). UVs: u across a face, v from 0 at
// the top to 1 at the bottom.
struct Box {
  std::vector<float> positions, normals, uvs, weights;
  std::vector<std::uint8_t> joints;
  std::vector<std::uint16_t> indices;

  Box(engine::vec3 lo, engine::vec3 hi, int rows, int joint) {
    using engine::vec3;
    const vec3 axes[6][3] = {
        // normal, across, up
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    const vec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    for (const auto& f : axes) {
      const int steps = f[2].y != 0 ? rows : 1;
      const auto first = static_cast<std::uint16_t>(positions.size() / 3);
      for (int r = 0; r <= steps; ++r)
        for (int c = 0; c <= 1; ++c) {
          const float a = c * 2.0f - 1.0f, b = r * 2.0f / steps - 1.0f;
          const vec3 p = centre + (f[0] + f[1] * a + f[2] * b) * half;
          positions.insert(positions.end(), {p.x, p.y, p.z});
          normals.insert(normals.end(), {f[0].x, f[0].y, f[0].z});
          uvs.insert(uvs.end(), {static_cast<float>(c), 1.0f - static_cast<float>(r) / steps});
          joints.insert(joints.end(), {static_cast<std::uint8_t>(joint), 0, 0, 0});
          weights.insert(weights.end(), {1, 0, 0, 0});
        }
      for (int r = 0; r < steps; ++r) {
        const auto a = static_cast<std::uint16_t>(first + r * 2);
        // across x up = normal, so (a, a+1, a+3) runs counter-clockwise seen from outside
        indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 3), a,
                                       static_cast<std::uint16_t>(a + 3), static_cast<std::uint16_t>(a + 2)});
      }
    }
  }
};

inline std::vector<std::uint8_t> TexturePng(const std::string& scratch) {
  engine::Image image(2, 2, engine::Color(1, 0.9f, 0.1f));  // row 0 is the bottom: yellow
  image.SetPixel(0, 1, engine::Color(0.1f, 0.2f, 1));
  image.SetPixel(1, 1, engine::Color(0.1f, 0.2f, 1));
  image.SavePng(scratch);
  std::ifstream in(scratch, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(scratch);
  return bytes;
}

inline std::vector<std::uint8_t> Puppet(const Options& options = {}) {
  using engine::vec3;
  Writer w;
  std::string primitives[2];
  for (int half = 0; half < 2; ++half) {
    Box box(vec3(-0.2f, float(half), -0.2f), vec3(0.2f, float(half + 1), 0.2f), options.rows, half);
    if (options.badIndex && half == 0) box.indices[4] = 999;
    const int pos = w.Floats(box.positions, "VEC3", 3), nrm = w.Floats(box.normals, "VEC3", 3),
              uv = w.Floats(box.uvs, "VEC2", 2), jnt = w.Accessor(box.joints, 5121, "VEC4", 4),
              wgt = w.Floats(box.weights, "VEC4", 4), idx = w.Accessor(box.indices, 5123, "SCALAR", 1);
    primitives[half] = R"({"attributes": {"POSITION": )" + std::to_string(pos) + R"(, "NORMAL": )" +
                       std::to_string(nrm) + R"(, "TEXCOORD_0": )" + std::to_string(uv) + R"(, "JOINTS_0": )" +
                       std::to_string(jnt) + R"(, "WEIGHTS_0": )" + std::to_string(wgt) + R"(}, "indices": )" +
                       std::to_string(idx) + R"(, "material": )" + std::to_string(half) + "}";
  }
  Box marker(vec3(-0.1f, -0.1f, -0.2f), vec3(0.1f, 0.1f, 0.2f), 1, 0);
  const int mpos = w.Floats(marker.positions, "VEC3", 3), mnrm = w.Floats(marker.normals, "VEC3", 3),
            midx = w.Accessor(marker.indices, 5123, "SCALAR", 1);
  // Root at the origin, Tip one up: the inverse bind matrices undo those, column by column.
  const int ibm = w.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,  //
                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                           "MAT4", 16);
  const float s = 0.70710678f;
  const int waveTimes = w.Floats({0, 1, 2}, "SCALAR", 1);
  const int waveTurns = w.Floats({0, 0, 0, 1, 0, 0, s, s, 0, 0, 0, 1}, "VEC4", 4);
  const int stepTimes = w.Floats({0, 1}, "SCALAR", 1);
  const int stepMoves = w.Floats({0, 0, 0, 0.5f, 0, 0}, "VEC3", 3);
  const int growTimes = w.Floats({0, 2}, "SCALAR", 1);
  const int growSizes = w.Floats({0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0}, "VEC3", 3);
  const int idleTimes = w.Floats({0, 0.5f}, "SCALAR", 1);
  const int idleMoves = w.Floats({0, 0, 0, 0, 0.1f, 0}, "VEC3", 3);
  std::vector<std::uint8_t> png =
      options.badImage
          ? std::vector<std::uint8_t>(64, 0x5a)
          : TexturePng((std::filesystem::temp_directory_path() / ("hemline-glb-" + std::to_string(::getpid()) + ".png"))
                           .string());
  const int image = w.View(png.data(), png.size());

  const std::string body =
      R"("scene": 0, "scenes": [{"nodes": [0, 4]}],
      "nodes": [
        {"name": "Rig", "children": [1, 3]},
        {"name": "Root", "children": [2]},
        {"name": "Tip", "translation": [0, 1, 0]},
        {"name": "Body", "mesh": 0, "skin": 0},
        {"name": "Marker", "mesh": 1, "translation": [0.5, 1, 0], "rotation": [0, 0.70710678, 0, 0.70710678]}],
      "meshes": [{"name": "Body", "primitives": [)" +
      primitives[0] + ", " + primitives[1] + R"(]},
                 {"name": "Marker", "primitives": [{"attributes": {"POSITION": )" +
      std::to_string(mpos) + R"(, "NORMAL": )" + std::to_string(mnrm) + R"(}, "indices": )" + std::to_string(midx) +
      R"(, "material": 2}]}],
      "skins": [{"joints": [1, 2], "inverseBindMatrices": )" +
      std::to_string(ibm) + R"(}],
      "materials": [{"name": "Dress", "pbrMetallicRoughness": {"baseColorFactor": [0.6, 0.02, 0.02, 1]}},
                    {"name": "Skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                    {"name": "Marker", "pbrMetallicRoughness": {"baseColorFactor": [0.02, 0.6, 0.04, 1]}}],
      "textures": [{"source": 0, "sampler": 0}],
      "samplers": [{"magFilter": 9728, "minFilter": 9728}],
      "images": [{"name": "Checker", "bufferView": )" +
      std::to_string(image) + R"(, "mimeType": "image/png"}],
      "animations": [
        {"name": "Wave",
         "samplers": [{"input": )" +
      std::to_string(waveTimes) + R"(, "output": )" + std::to_string(waveTurns) + R"(},
                      {"input": )" +
      std::to_string(stepTimes) + R"(, "output": )" + std::to_string(stepMoves) + R"(, "interpolation": "STEP"},
                      {"input": )" +
      std::to_string(growTimes) + R"(, "output": )" + std::to_string(growSizes) +
      R"(, "interpolation": "CUBICSPLINE"}],
         "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}},
                      {"sampler": 1, "target": {"node": 1, "path": "translation"}},
                      {"sampler": 2, "target": {"node": 4, "path": "scale"}}]},
        {"name": "Idle",
         "samplers": [{"input": )" +
      std::to_string(idleTimes) + R"(, "output": )" + std::to_string(idleMoves) + R"(}],
         "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}])";
  return w.File(body, options);
}

inline void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace glb_fixture
