#pragma once
// The 2D overlay recorder: quads and text in screen pixels that the renderer draws over
// the 3D frame (the UI draws through it). Part of the renderer's public header:
// include platform/render/render.h.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/core.h"

namespace engine {

class Texture;
namespace detail {
class Font;
}

enum class TextAlignment { Left, Center, Right };

// Pixels with the origin at the bottom-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  vec2 min() const { return vec2(x, y); }
  vec2 max() const { return vec2(x + width, y + height); }
  bool Contains(const vec2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

// Records 2D quads for one overlay pass; the renderer draws them over the 3D frame
// in recording order. Coordinates are screen pixels, whatever the capture scale.
class Draw2D {
 public:
  explicit Draw2D(vec2 size);
  vec2 size() const { return size_; }

  void FillRect(const Rect& r, const Color& c);
  // uv (0,0) is the texture's bottom-left corner.
  void DrawTexture(const Rect& r, const std::shared_ptr<Texture>& texture, const Color& tint = Color(),
                   const Rect& uv = Rect{0, 0, 1, 1});
  // Corners bottom-left, bottom-right, top-right, top-left: rotated or skewed quads.
  void DrawQuad(const std::array<vec2, 4>& corners, const std::shared_ptr<Texture>& texture, const Color& tint,
                const std::array<vec2, 4>& uvs = {vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 1)});
  // Text from its baseline at `position`, `pixelSize` the em height. Returns the width drawn.
  float DrawText(std::string_view text, vec2 position, float pixelSize, const Color& color,
                 TextAlignment alignment = TextAlignment::Left);
  // Width of the widest line and height of all lines, in pixels.
  static vec2 MeasureText(std::string_view text, float pixelSize);
  static float FontAscent(float pixelSize);   // baseline to top of the tallest letters
  static float FontDescent(float pixelSize);  // below the baseline, as a positive number

  struct Vertex {
    vec2 position;
    vec2 uv;
    vec4 color;
  };
  struct Batch {
    std::shared_ptr<Texture> texture;  // null: solid colour
    const detail::Font* font = nullptr;  // set for text
    std::uint32_t first = 0;  // vertex index; 6 vertices a quad
    std::uint32_t count = 0;
  };
  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<Batch>& batches() const { return batches_; }
  void Clear();
  void Reset(vec2 size);  // clears, for a target of a new size

 private:
  void Quad(const std::array<vec2, 4>& corners, const std::array<vec2, 4>& uvs, const vec4& color,
            const std::shared_ptr<Texture>& texture, const detail::Font* font);

  vec2 size_;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
};

}  // namespace engine
