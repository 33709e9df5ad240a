#pragma once
// The TrueType font as a signed-distance glyph atlas: crisp at any size, in 2D and 3D.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace engine::detail {

struct Glyph {
  vec2 min{0.0f}, max{0.0f};      // quad corners from the pen, em units, y up
  vec2 uvMin{0.0f}, uvMax{0.0f};  // uvMin at the quad's min corner
  float advance = 0;
  bool visible = false;
};

class Font {
 public:
  // The font from the chosen file, read once; null (logged once) when it cannot be read.
  static const Font* Get();
  static void SetFile(std::string path);
  static const std::string& File();
  static std::unique_ptr<Font> Load(const std::string& path, std::string* error);
  ~Font();

  const Glyph& Find(char32_t codepoint) const;
  float Kern(char32_t a, char32_t b) const;
  float ascent() const { return ascent_; }     // em units
  float descent() const { return descent_; }   // positive
  float lineHeight() const { return ascent_ + descent_ + lineGap_; }

  const std::vector<std::uint8_t>& atlas() const { return atlas_; }  // one channel, top row first
  int atlasWidth() const { return atlasWidth_; }
  int atlasHeight() const { return atlasHeight_; }

  // Lays out lines ('\n' breaks) from the first baseline at y = 0, aligned on x = 0.
  // Calls quad(glyph, penX, baselineY) for each visible glyph; returns (widest, block height).
  template <class QuadFn>
  vec2 Layout(std::string_view text, TextAlignment align, float lineSpacing, QuadFn&& quad) const;
  vec2 Measure(std::string_view text, float lineSpacing) const;

 private:
  Font();
  struct Face;
  float LineWidth(std::string_view line) const;

  std::unique_ptr<Face> face_;
  std::vector<Glyph> ascii_;  // 0..255 by codepoint
  std::vector<std::pair<char32_t, Glyph>> extra_;
  Glyph missing_;
  float ascent_ = 0.8f, descent_ = 0.2f, lineGap_ = 0;
  std::vector<std::uint8_t> atlas_;
  int atlasWidth_ = 0, atlasHeight_ = 0;
};

// Next codepoint of UTF-8 text; bad bytes read as U+FFFD.
char32_t NextCodepoint(std::string_view text, std::size_t& i);

template <class QuadFn>
vec2 Font::Layout(std::string_view text, TextAlignment align, float lineSpacing, QuadFn&& quad) const {
  const float step = lineHeight() * lineSpacing;
  float widest = 0, y = 0;
  int lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const float w = LineWidth(line);
    widest = std::max(widest, w);
    float x = align == TextAlignment::Left ? 0.0f : align == TextAlignment::Center ? -w * 0.5f : -w;
    char32_t prev = 0;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = NextCodepoint(line, i);
      if (prev) x += Kern(prev, c);
      const Glyph& g = Find(c);
      if (g.visible) quad(g, x, y);
      x += g.advance;
      prev = c;
    }
    ++lines;
    y -= step;
    start = end + 1;
  }
  return vec2(widest, ascent_ + descent_ + step * float(lines - 1));
}

}  // namespace engine::detail
