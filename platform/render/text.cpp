// The glyph atlas (stb_truetype signed distance fields), 3D labels and the 2D recorder.
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/render/font.h"

#ifndef HEMLINE_DEFAULT_FONT
#define HEMLINE_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace engine::detail {

namespace {

constexpr float kBakePixels = 40.0f;  // em size of the atlas glyphs
constexpr int kPadding = 6;           // distance field reach, pixels
constexpr int kAtlasWidth = 1024;
// Beyond Latin-1: the punctuation and signs game texts reach for.
constexpr char32_t kExtras[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190,
                                0x2192, 0x2605, 0x2713, 0xFFFD};

// Entries in `loaded` are not erased here, so a Font pointer handed out earlier stays valid after
// the path changes. `failed` remembers bad paths, so the error is logged once and the file is not
// opened again on each draw.
struct FontFiles {
  std::string path = HEMLINE_DEFAULT_FONT;
  std::map<std::string, std::unique_ptr<Font>> loaded;
  std::map<std::string, bool> failed;
};
FontFiles& Files() {
  static FontFiles files;  // fonts are read-only assets: one copy per process
  return files;
}

}  // namespace

// stb_truetype keeps a pointer into `data` inside `info`, so the bytes must stay in place,
// unchanged, for as long as the face is used.
struct Font::Face {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 1;  // font units to em
};

// The direct table has 256 entries, so it covers Latin-1 as well as ASCII.
Font::Font() : face_(std::make_unique<Face>()), ascii_(256) {}
Font::~Font() = default;

// Only the path changes here; the file is read at the next Get().
void Font::SetFile(std::string path) { Files().path = std::move(path); }
const std::string& Font::File() { return Files().path; }

const Font* Font::Get() {
  FontFiles& f = Files();
  if (auto it = f.loaded.find(f.path); it != f.loaded.end()) return it->second.get();
  if (f.failed.count(f.path)) return nullptr;
  std::string error;
  auto font = Load(f.path, &error);
  if (!font) {
    Log::Error("Font not loaded, text is not drawn: " + error);
    f.failed[f.path] = true;
    return nullptr;
  }
  return (f.loaded[f.path] = std::move(font)).get();
}

// Returns null on failure and writes the reason to `error` if one is given. Glyph measures are
// stored in em units, so callers scale them by the text size they want.
std::unique_ptr<Font> Font::Load(const std::string& path, std::string* error) {
  std::unique_ptr<Font> font(new Font());
  Face& face = *font->face_;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  face.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file has no header to read, so it goes straight to the failure branch.
  const int offset = face.data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face.data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face.info, face.data.data(), offset)) {
    if (error) *error = "not a TrueType font: " + path;
    return nullptr;
  }
  face.scale = stbtt_ScaleForMappingEmToPixels(&face.info, 1.0f);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&face.info, &asc, &desc, &gap);
  font->ascent_ = asc * face.scale;
  // The font's descent is negative below the baseline; it is stored here as a positive distance.
  font->descent_ = -desc * face.scale;
  font->lineGap_ = gap * face.scale;

  // Bake each glyph's distance field and pack the rows into the atlas (shelf packing).
  std::vector<char32_t> codepoints;
  // The two ranges leave out the control codes 127 to 159.
  for (char32_t c = 32; c < 127; ++c) codepoints.push_back(c);
  for (char32_t c = 160; c < 256; ++c) codepoints.push_back(c);
  codepoints.insert(codepoints.end(), std::begin(kExtras), std::end(kExtras));

  const float px = stbtt_ScaleForMappingEmToPixels(&face.info, kBakePixels);
  struct Baked {
    char32_t c;
    Glyph g;
    int w = 0, h = 0, x = 0, y = 0;
    unsigned char* bits = nullptr;
  };
  std::vector<Baked> baked;
  int penX = 1, penY = 1, shelf = 0;
  for (char32_t c : codepoints) {
    const int index = stbtt_FindGlyphIndex(&face.info, static_cast<int>(c));
    // Index 0 means the font lacks the character. U+FFFD is baked even then, using the font's own
    // missing-glyph shape, so that there is something to show for unknown characters.
    if (index == 0 && c != 0xFFFD) continue;
    Baked b{c, {}};
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&face.info, index, &advance, &bearing);
    b.g.advance = advance * face.scale;
    int xoff = 0, yoff = 0;
    // The outline sits at value 128 and each pixel of distance changes it by 128 / 6, about 21.3,
    // so the field reaches 0 six pixels outside. Blank glyphs such as the space give no bitmap;
    // they are still recorded for their advance.
    b.bits = stbtt_GetGlyphSDF(&face.info, px, index, kPadding, 128, 128.0f / kPadding, &b.w, &b.h, &xoff, &yoff);
    if (b.bits && b.w > 0 && b.h > 0) {
      // A glyph that would cross the right edge starts a new shelf below the tallest glyph of the
      // current one. With penX 1000 and a width of 30, 1031 exceeds 1024, so it wraps. The extra
      // pixel keeps neighbours from bleeding into each other when sampled.
      if (penX + b.w + 1 > kAtlasWidth) {
        penX = 1;
        penY += shelf + 1;
        shelf = 0;
      }
      b.x = penX;
      b.y = penY;
      penX += b.w + 1;
      shelf = std::max(shelf, b.h);
      // For example, offsets (2, -30) and a 24 by 36 bitmap give min (0.05, -0.15) and max (0.65,
      // 0.75) at 40 pixels per em.
      b.g.visible = true;
      // Bitmap offsets are pixels, y down from the pen; quads are em units, y up.
      b.g.min = vec2(float(xoff), -float(yoff + b.h)) / kBakePixels;
      b.g.max = vec2(float(xoff + b.w), -float(yoff)) / kBakePixels;
    }
    baked.push_back(b);
  }
  // Doubles from 64 until the last shelf fits: 251 rows need a height of 256.
  int height = 64;
  while (height < penY + shelf + 1) height *= 2;
  font->atlasWidth_ = kAtlasWidth;
  font->atlasHeight_ = height;
  font->atlas_.assign(static_cast<std::size_t>(kAtlasWidth) * height, 0);
  // This needs a second pass because the v coordinates are divided by the final height, which is
  // known only once all glyphs are packed.
  for (Baked& b : baked) {
    if (b.g.visible) {
      for (int row = 0; row < b.h; ++row)
        std::copy_n(b.bits + row * b.w, b.w, &font->atlas_[(b.y + row) * kAtlasWidth + b.x]);
      // Atlas rows run top down, so the glyph's bottom edge is its last row.
      b.g.uvMin = vec2(float(b.x) / kAtlasWidth, float(b.y + b.h) / height);
      b.g.uvMax = vec2(float(b.x + b.w) / kAtlasWidth, float(b.y) / height);
    }
    // The bitmaps belong to stb_truetype's allocator, and each is released once its pixels have
    // been copied.
    if (b.bits) stbtt_FreeSDF(b.bits, nullptr);
    if (b.c < 256)
      font->ascii_[b.c] = b.g;
    else
      font->extra_.emplace_back(b.c, b.g);
    if (b.c == 0xFFFD) font->missing_ = b.g;
  }
  // If the replacement glyph has no width, the question mark stands in for it.
  if (!font->missing_.advance) font->missing_ = font->ascii_['?'];
  return font;
}

// A table entry with no advance counts as not baked and falls through to the replacement glyph.
// Code 0 is exempt and gives its table entry. The extras are few, so a linear search is enough.
const Glyph& Font::Find(char32_t c) const {
  if (c < 256 && (ascii_[c].advance > 0 || c == 0)) return ascii_[c];
  for (const auto& [code, g] : extra_)
    if (code == c) return g;
  return missing_;
}

float Font::Kern(char32_t a, char32_t b) const {
  if (a > 0x7F || b > 0x7F) return 0;  // kerning pairs that matter are Latin letters
  return float(stbtt_GetCodepointKernAdvance(&face_->info, int(a), int(b))) * face_->scale;
}

// Expects a single line. Kerning is added between neighbours only; `prev` is 0 before the first
// character. The result is in ems.
float Font::LineWidth(std::string_view line) const {
  float w = 0;
  char32_t prev = 0;
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = NextCodepoint(line, i);
    if (prev) w += Kern(prev, c);
    w += Find(c).advance;
    prev = c;
  }
  return w;
}

// Runs the same Layout as drawing does, with a callback that ignores the glyphs, so measured and
// drawn sizes agree.
vec2 Font::Measure(std::string_view text, float lineSpacing) const {
  return Layout(text, TextAlignment::Left, lineSpacing, [](const Glyph&, float, float) {});
}

// Decodes one UTF-8 character at `i` and moves `i` past it; `i` must be inside the string. The
// bytes E2 82 AC build up 0x2, 0x82 and then 0x20AC. At least one byte is consumed each time, so
// loops over a string end even on malformed input.
char32_t NextCodepoint(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c >> 5) == 6) {
    extra = 1, cp = c & 0x1F;
  } else if ((c >> 4) == 14) {
    extra = 2, cp = c & 0x0F;
  } else if ((c >> 3) == 30) {
    extra = 3, cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
      // Stops on the byte that broke the sequence rather than skipping it, so E2 followed by 'A'
      // gives U+FFFD and then a normal 'A'.
      i += k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

}  // namespace engine::detail

namespace engine {

void Renderer::SetFontFile(const std::string& path) { detail::Font::SetFile(path); }
const std::string& Renderer::FontFile() { return detail::Font::File(); }

vec2 TextLabel3D::Measure() const {
  const detail::Font* font = detail::Font::Get();
  return font ? font->Measure(text, lineSpacing) * size : vec2(0.0f);
}

// ---------------------------------------------------------------- 2D recorder

Draw2D::Draw2D(vec2 size) : size_(size) {}

void Draw2D::Clear() {
  vertices_.clear();
  batches_.clear();
}

void Draw2D::Reset(vec2 size) {
  Clear();
  size_ = size;
}

// Corners run around the quad and are split into triangles 0-1-2 and 0-2-3. Only the latest batch
// can be extended, which keeps quads in the order they were recorded. Colour is stored per vertex,
// so changing it does not start a new batch.
void Draw2D::Quad(const std::array<vec2, 4>& c, const std::array<vec2, 4>& uv, const vec4& color,
                  const std::shared_ptr<Texture>& texture, const detail::Font* font) {
  if (batches_.empty() || batches_.back().texture != texture || batches_.back().font != font)
    batches_.push_back({texture, font, static_cast<std::uint32_t>(vertices_.size()), 0});
  static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int k : kOrder) vertices_.push_back({c[k], uv[k], color});
  batches_.back().count += 6;
}

void Draw2D::FillRect(const Rect& r, const Color& c) {
  Quad({r.min(), vec2(r.x + r.width, r.y), r.max(), vec2(r.x, r.y + r.height)}, {vec2(0), vec2(0), vec2(0), vec2(0)},
       c.rgba(), nullptr, nullptr);
}

void Draw2D::DrawTexture(const Rect& r, const std::shared_ptr<Texture>& texture, const Color& tint, const Rect& uv) {
  Quad({r.min(), vec2(r.x + r.width, r.y), r.max(), vec2(r.x, r.y + r.height)},
       {uv.min(), vec2(uv.x + uv.width, uv.y), uv.max(), vec2(uv.x, uv.y + uv.height)}, tint.rgba(), texture,
       nullptr);
}

void Draw2D::DrawQuad(const std::array<vec2, 4>& corners, const std::shared_ptr<Texture>& texture, const Color& tint,
                      const std::array<vec2, 4>& uvs) {
  Quad(corners, uvs, tint.rgba(), texture, nullptr);
}

// Returns the text's width in pixels, or 0 without a font. Glyph boxes are in ems, so at pixel
// size 20 an offset of 0.05 becomes 1 pixel. The font is part of the batch key, so text and plain
// fills land in separate batches.
float Draw2D::DrawText(std::string_view text, vec2 position, float pixelSize, const Color& color,
                       TextAlignment alignment) {
  const detail::Font* font = detail::Font::Get();
  if (!font) return 0;
  const vec4 c = color.rgba();
  const vec2 size = font->Layout(text, alignment, 1.0f, [&](const detail::Glyph& g, float x, float y) {
    const vec2 lo = position + (vec2(x, y) + g.min) * pixelSize;
    const vec2 hi = position + (vec2(x, y) + g.max) * pixelSize;
    Quad({lo, vec2(hi.x, lo.y), hi, vec2(lo.x, hi.y)},
         {g.uvMin, vec2(g.uvMax.x, g.uvMin.y), g.uvMax, vec2(g.uvMin.x, g.uvMax.y)}, c, nullptr, font);
  });
  return size.x * pixelSize;
}

vec2 Draw2D::MeasureText(std::string_view text, float pixelSize) {
  const detail::Font* font = detail::Font::Get();
  return font ? font->Measure(text, 1.0f) * pixelSize : vec2(0.0f);
}

float Draw2D::FontAscent(float pixelSize) {
  const detail::Font* font = detail::Font::Get();
  return font ? font->ascent() * pixelSize : 0.0f;
}

float Draw2D::FontDescent(float pixelSize) {
  const detail::Font* font = detail::Font::Get();
  return font ? font->descent() * pixelSize : 0.0f;
}

}  // namespace engine
