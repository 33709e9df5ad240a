// Sprites made in code or from PNG files, images and texts.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/data/data.h"
#include "platform/ui/ui.h"

namespace engine {
namespace {

// Generates sprites from distance functions or loads them from PNG files, and draws images and
// texts into a Draw2D list. For a generated sprite, Shape samples a distance at each pixel centre
// and turns it into alpha, and FromImage wraps the result in a texture. Graphic::Draw fetches the
// rectangle and hands it to DrawRect, where images and texts do their layout in local space before
// mapping points through the transform. Local y grows upward throughout, in the icons as in the
// layout.
constexpr float kPi = 3.14159265358979f;

// Signed distance helpers, in pixels (negative inside).
float Box(vec2 p, vec2 c, vec2 half, float r = 0) {
  // The radius is taken off the half size here and added back by the final - r, so rounding cuts
  // into the corners and the outer size stays the same.
  const vec2 q = glm::abs(p - c) - half + vec2(r);
  return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float CircleD(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }
float Segment(vec2 p, vec2 a, vec2 b, float r) {
  const vec2 pa = p - a, ba = b - a;
  // The clamp keeps the nearest point between the two ends, which gives round caps. a and b must
  // differ, or this divides by zero.
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}
float Polygon(vec2 p, const std::vector<vec2>& v) {
  // Distances stay squared through the loop, so one square root at the end is enough. The list
  // must hold at least one point, and neighbouring points must differ.
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const vec2 e = v[j] - v[i], w = p - v[i];
    const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    // Flips the sign for each edge that a ray from p crosses; an odd number of crossings leaves it
    // negative, meaning inside. The half-open y tests keep a vertex shared by two edges from
    // counting twice.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// White shape with anti-aliased edges from a distance function over a unit square (0..size).
Image Shape(int w, int h, const std::function<float(vec2)>& dist) {
  // Empty pixels are white with zero alpha, so filtering at the edges does not blend in a dark
  // colour.
  Image img(w, h, Color(1, 1, 1, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = dist(vec2(x + 0.5f, y + 0.5f));
      // Coverage fades over one pixel: d = -0.5 gives alpha 1, d = 0 gives 0.5 and d = 0.5 gives
      // 0.
      img.SetPixel(x, y, Color(1, 1, 1, std::clamp(0.5f - d, 0.0f, 1.0f)));
    }
  return img;
}

float IconDistance(const std::string& name, vec2 p, float s) {
  const vec2 c(s * 0.5f);
  const float u = s / 16.0f;  // drawn on a 16-unit grid
  auto P = [&](float x, float y) { return vec2(x * u, y * u); };
  // The "_off" suffix selects the same drawing with a slash added at the end. A name that is just
  // "_off" is kept whole and ends up as the dot.
  const std::string base = name.size() > 4 && name.ends_with("_off") ? name.substr(0, name.size() - 4) : name;
  // Starts far outside. In the branches below min joins shapes, max(a, -b) cuts b out of a, and
  // abs(d) - t turns an outline into a band of half width t.
  float d = 1e9f;
  if (base == "speaker") {
    d = std::min(Box(p, P(4, 8), P(1.5f, 2.5f)), Polygon(p, {P(4, 5.5f), P(9, 2), P(9, 14), P(4, 10.5f)}));
    if (name == base) {
      // A ring of radius 5.5 units, cut to the part right of x = 11. It is left out of the "_off"
      // icon, where the slash takes its place.
      const float arc = std::max(std::abs(CircleD(p, P(8, 8), 5.5f * u)) - 0.7f * u, -(p.x - 11 * u));
      d = std::min(d, arc);
    }
  } else if (base == "music") {
    d = std::min({CircleD(p, P(5, 4), 2 * u), CircleD(p, P(11, 5), 2 * u), Box(p, P(6.5f, 8.5f), P(0.6f, 4.5f)),
                  Box(p, P(12.5f, 9.5f), P(0.6f, 4.5f)), Segment(p, P(6.5f, 13), P(12.5f, 14), 0.9f * u)});
  } else if (base == "vibration") {
    d = std::abs(Box(p, c, P(3, 5.5f), 1.2f * u)) - 0.8f * u;
    d = std::min({d, Segment(p, P(2.5f, 6), P(2.5f, 10), 0.6f * u), Segment(p, P(13.5f, 6), P(13.5f, 10), 0.6f * u),
                  Segment(p, P(1, 7), P(1, 9), 0.5f * u), Segment(p, P(15, 7), P(15, 9), 0.5f * u)});
  } else if (base == "gear") {
    d = CircleD(p, c, 5 * u);
    for (int i = 0; i < 8; ++i) {
      const float a = i * kPi / 4;
      d = std::min(d, Segment(p, c, c + vec2(std::cos(a), std::sin(a)) * 6.8f * u, 1.1f * u));
    }
    // The hole is cut after the teeth are joined, because each tooth starts at the centre and
    // would fill it again.
    d = std::max(d, -CircleD(p, c, 2 * u));
  } else if (base == "coin") {
    // Removes a thin ring from 4.4 to 5.6 units, which leaves a disc inside a rim that ends at 7.
    d = std::max(CircleD(p, c, 7 * u), -(std::abs(CircleD(p, c, 5 * u)) - 0.6f * u));
  } else if (base == "star") {
    std::vector<vec2> v;
    for (int i = 0; i < 10; ++i) {
      const float a = kPi / 2 + i * kPi / 5;
      // Even points are the tips at 7.5 units and odd ones the notches at 3, starting with a tip
      // straight up.
      const float r = (i % 2 ? 3.0f : 7.5f) * u;
      v.push_back(c + vec2(std::cos(a), std::sin(a)) * r);
    }
    d = Polygon(p, v);
  } else if (base == "play") {
    d = Polygon(p, {P(5, 3), P(13, 8), P(5, 13)});
  } else if (base == "pause") {
    d = std::min(Box(p, P(5.5f, 8), P(1.5f, 5)), Box(p, P(10.5f, 8), P(1.5f, 5)));
  } else if (base == "close") {
    d = std::min(Segment(p, P(3, 3), P(13, 13), 1.2f * u), Segment(p, P(3, 13), P(13, 3), 1.2f * u));
  } else if (base == "home") {
    d = std::min(Polygon(p, {P(1.5f, 8), P(8, 14), P(14.5f, 8)}), Box(p, P(8, 5), P(4.5f, 3.5f)));
    d = std::max(d, -Box(p, P(8, 3.5f), P(1.3f, 2.2f)));
  } else if (base == "retry") {
    const float ring = std::abs(CircleD(p, c, 5 * u)) - 1.0f * u;
    // The triangle takes out the ring between 0 and 45 degrees; the arrowhead on the next line is
    // added afterwards so the cut does not reach it.
    d = std::max(ring, -Polygon(p, {c, P(16, 16), P(16, 8)}));
    d = std::min(d, Polygon(p, {P(10, 10.5f), P(15, 11), P(12.5f, 15)}));
  } else if (base == "arrow_right") {
    d = std::min(Segment(p, P(3, 8), P(12, 8), 1.2f * u), Polygon(p, {P(9, 3.5f), P(14, 8), P(9, 12.5f)}));
  } else if (base == "lock") {
    d = std::min(Box(p, P(8, 6), P(5, 4), 1 * u), std::abs(Box(p, P(8, 11), P(3, 3.5f), 3 * u)) - 1 * u);
    d = std::max(d, -CircleD(p, P(8, 6), 1.2f * u));
  } else if (base == "hand") {  // a hand pointing up, its finger on the screen
    d = std::min({Box(p, P(9, 4.5f), P(3.6f, 3.2f), 1.6f * u), Segment(p, P(6.8f, 7), P(6.8f, 14.2f), 1.15f * u),
                  Segment(p, P(9.1f, 7), P(9.1f, 9.6f), 1.05f * u), Segment(p, P(11.3f, 6.6f), P(11.3f, 8.8f), 1.0f * u),
                  Segment(p, P(5.8f, 4.6f), P(3.6f, 7.4f), 1.05f * u)});
  } else if (base == "check") {
    d = std::min(Segment(p, P(3, 8), P(6.5f, 4), 1.3f * u), Segment(p, P(6.5f, 4), P(13, 12), 1.3f * u));
  } else {
    d = CircleD(p, c, 6 * u);  // unknown names draw a dot, never nothing
  }
  // A band of half width 2 units is cleared before the slash of half width 0.9 is drawn in it, so
  // a gap of 1.1 units on both sides keeps the slash visible against the icon.
  if (name != base) d = std::min(std::max(d, -Segment(p, P(2, 14), P(14, 2), 2 * u)), Segment(p, P(2, 14), P(14, 2), 0.9f * u));
  return d;
}

}  // namespace

std::shared_ptr<Sprite> Sprite::FromImage(Image image, std::string name, vec4 border) {
  auto s = std::make_shared<Sprite>();
  // The texture gets its copy of the name before the sprite takes the string by move below; the
  // other order would leave the texture an emptied name.
  s->texture = std::make_shared<Texture>(std::move(image), name);
  // Without repeat, filtering at one edge does not pick up texels from the opposite edge.
  s->texture->repeat = false;
  s->border = border;
  s->name = std::move(name);
  return s;
}

std::shared_ptr<Sprite> Sprite::RoundedRect(int w, int h, int r) {
  // A radius above half the shorter side would make the corners overlap. The same clamped value
  // becomes the border, so sliced drawing keeps the round corners unstretched: 96 x 96 with radius
  // 32 leaves a 32-pixel middle.
  r = std::clamp(r, 0, std::min(w, h) / 2);
  const vec2 half(w * 0.5f, h * 0.5f);
  return FromImage(Shape(w, h, [&](vec2 p) { return Box(p, half, half, static_cast<float>(r)); }), "rounded",
                   vec4(static_cast<float>(r)));
}

std::shared_ptr<Sprite> Sprite::Circle(int d) {
  const float r = d * 0.5f;
  return FromImage(Shape(d, d, [&](vec2 p) { return CircleD(p, vec2(r), r); }), "circle");
}

std::shared_ptr<Sprite> Sprite::Ring(int d, int t) {
  const float r = d * 0.5f;
  // The band is centred t / 2 inside the rim, so its outer edge touches the image border: d = 128
  // and t = 16 cover radii 48 to 64.
  return FromImage(Shape(d, d, [&](vec2 p) { return std::abs(CircleD(p, vec2(r), r - t * 0.5f)) - t * 0.5f; }), "ring");
}

std::shared_ptr<Sprite> Sprite::Icon(const std::string& name, int size) {
  const float s = static_cast<float>(size);
  return FromImage(Shape(size, size, [&](vec2 p) { return IconDistance(name, p, s); }), "icon/" + name);
}

std::shared_ptr<Sprite> Sprite::Load(const std::string& path, std::string& error) {
  if (path == "builtin:rounded") return RoundedRect(96, 96, 32);
  if (path == "builtin:circle") return Circle(128);
  if (path == "builtin:ring") return Ring(128, 16);
  // 13 is the length of "builtin:icon/". This test must come before the general "builtin:" one,
  // which would reject icons as unknown.
  if (path.rfind("builtin:icon/", 0) == 0) return Icon(path.substr(13));
  if (path.rfind("builtin:", 0) == 0) {
    error = "unknown built-in sprite '" + path + "'";
    return nullptr;
  }
  auto entry = Resources::Find(path, {".png"}, error);
  if (!entry) {
    // A message already set by the lookup is kept, as it says more than this general one.
    if (error.empty()) error = "no sprite at '" + path + "'";
    return nullptr;
  }
  FileUse::Note(entry->file.string());
  Image img;
  if (!Image::LoadPng(entry->file.string(), img, &error)) return nullptr;
  return FromImage(std::move(img), entry->name);
}

// ---------------------------------------------------------------- images

namespace {

// Maps local points to the 2D drawing space, dropping z. It holds a reference, so the transform
// must outlive it.
struct Corners {
  const Transform& t;
  vec2 Map(vec2 local) const { return vec2(t.TransformPoint(vec3(local, 0))); }
};

void LocalQuad(Draw2D& out, const Corners& m, Rect r, Rect uv, const std::shared_ptr<Texture>& tex, const Color& c) {
  out.DrawQuad({m.Map({r.x, r.y}), m.Map({r.x + r.width, r.y}), m.Map({r.x + r.width, r.y + r.height}),
                m.Map({r.x, r.y + r.height})},
               tex, c,
               {vec2(uv.x, uv.y), vec2(uv.x + uv.width, uv.y), vec2(uv.x + uv.width, uv.y + uv.height),
                vec2(uv.x, uv.y + uv.height)});
}

void LocalTriangle(Draw2D& out, const Corners& m, const Rect& r, vec2 a, vec2 b, vec2 c,
                   const std::shared_ptr<Texture>& tex, const Color& col) {
  auto uv = [&](vec2 p) { return vec2((p.x - r.x) / r.width, (p.y - r.y) / r.height); };
  // The last corner is given twice, so the quad collapses into a triangle. Texture coordinates
  // come from each point's place in the whole rectangle, so neighbouring triangles of a fan show
  // one continuous picture.
  out.DrawQuad({m.Map(a), m.Map(b), m.Map(c), m.Map(c)}, tex, col, {uv(a), uv(b), uv(c), uv(c)});
}

// A point on the rectangle's border in direction `angle` (radians) from its centre.
vec2 BorderPoint(const Rect& r, float angle) {
  const vec2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  const vec2 d(std::cos(angle), std::sin(angle));
  const float tx = std::abs(d.x) > 1e-6f ? (r.width * 0.5f) / std::abs(d.x) : 1e9f;
  const float ty = std::abs(d.y) > 1e-6f ? (r.height * 0.5f) / std::abs(d.y) : 1e9f;
  // The nearer side is the one hit first. For a 200 x 100 rectangle at 45 degrees, tx is about 141
  // and ty about 70.7, so the point lies on the top edge, 50 right of the centre and 50 above it.
  return c + d * std::min(tx, ty);
}

}  // namespace

void Graphic::Draw(Draw2D& out, float alpha) {
  if (const RectTransform* rt = GetComponent<RectTransform>()) DrawRect(out, alpha, rt->rect());
}

void UIImage::DrawRect(Draw2D& out, float alpha, const Rect& rect) {
  Color c = color * tint;
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  Rect r = rect;
  const std::shared_ptr<Texture> tex = sprite ? sprite->texture : nullptr;
  const Corners m{transform()};
  if (preserveAspect && tex && tex->height() > 0 && r.height > 0) {
    const float aspect = static_cast<float>(tex->width()) / static_cast<float>(tex->height());
    // A rectangle wider than the picture loses width, otherwise height, and the rest is split
    // evenly. A 200 x 100 texture in a 300 x 100 rectangle is drawn 200 wide, moved in by 50.
    if (r.width / r.height > aspect) {
      const float w = r.height * aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    } else {
      const float h = r.width / aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    }
  }
  if (type == ImageType::Sliced && sprite && tex && sprite->border != vec4(0)) {
    // Nine cells: the corners keep their size, the edges and middle stretch.
    const vec4 b = sprite->border;
    const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
    // Shrinks the borders when the rectangle is too small for both: 32 + 32 in a width of 32 gives
    // 0.5, so the corners become 16 wide and the middle 0. The border order is left, bottom,
    // right, top.
    const float sx = std::min(1.0f, r.width / std::max(1.0f, b.x + b.z));
    const float sy = std::min(1.0f, r.height / std::max(1.0f, b.y + b.w));
    const float xs[4] = {r.x, r.x + b.x * sx, r.x + r.width - b.z * sx, r.x + r.width};
    const float ys[4] = {r.y, r.y + b.y * sy, r.y + r.height - b.w * sy, r.y + r.height};
    // Texture cuts use the unscaled borders, so shrunken corners still show their whole part of
    // the picture.
    const float us[4] = {0, b.x / tw, 1 - b.z / tw, 1};
    const float vs[4] = {0, b.y / th, 1 - b.w / th, 1};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        LocalQuad(out, m, Rect{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
                  Rect{us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, tex, c);
    return;
  }
  if (type != ImageType::Filled || fillAmount >= 1) {
    LocalQuad(out, m, r, Rect{0, 0, 1, 1}, tex, c);
    return;
  }
  const float f = std::clamp(fillAmount, 0.0f, 1.0f);
  if (f <= 0) return;
  if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
    Rect part = r, uv{0, 0, 1, 1};
    if (fillMethod == FillMethod::Horizontal) {
      part.width = r.width * f;
      // Quad and texture shrink by the same fraction, so the picture is uncovered rather than
      // squeezed. Origin 1 starts at the far side: f = 0.25 of a width of 200 draws the last 50,
      // from u = 0.75.
      uv.width = f;
      if (fillOrigin == 1) {
        part.x = r.x + r.width - part.width;
        uv.x = 1 - f;
      }
    } else {
      part.height = r.height * f;
      uv.height = f;
      if (fillOrigin == 1) {
        part.y = r.y + r.height - part.height;
        uv.y = 1 - f;
      }
    }
    LocalQuad(out, m, part, uv, tex, c);
    return;
  }
  // Radial: a fan from the centre, starting at the origin side, clockwise or not.
  const float start = (fillOrigin == 0 ? -kPi / 2 : fillOrigin == 1 ? 0.0f : fillOrigin == 2 ? kPi / 2 : kPi);
  // Angles grow counterclockwise with y up, so a clockwise fill sweeps through negative ones.
  const float sweep = 2 * kPi * f * (fillClockwise ? -1.0f : 1.0f);
  const vec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  // Each step covers at most about 5.6 degrees: f = 0.25 takes 16 steps for 90 degrees. The
  // minimum of 2 applies to very small fills.
  const int steps = std::max(2, static_cast<int>(std::ceil(64 * f)));
  vec2 prev = BorderPoint(r, start);
  for (int i = 1; i <= steps; ++i) {
    const vec2 next = BorderPoint(r, start + sweep * static_cast<float>(i) / steps);
    // A clockwise sweep puts next on the other side of prev, so the two are swapped to keep the
    // same winding in both directions.
    if (fillClockwise) LocalTriangle(out, m, r, centre, next, prev, tex, c);
    else LocalTriangle(out, m, r, centre, prev, next, tex, c);
    prev = next;
  }
}

// ---------------------------------------------------------------- texts

void UIText::DrawRect(Draw2D& out, float alpha, const Rect& r) {
  if (text.empty()) return;
  Color c = color * tint;
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  const float scale = transform().lossyScale().y;
  const float px = fontSize * scale;
  // Text is measured at its scaled size, then divided back into local units to be laid out against
  // r. The lower limit avoids dividing by a zero scale.
  const vec2 block = Draw2D::MeasureText(text, px) / std::max(scale, 1e-6f);
  // Alignments count through a 3 x 3 grid, row by row from the top: 5 gives column 2 and row 1,
  // right and middle.
  const int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  const float x = col == 0 ? r.x : col == 1 ? r.x + r.width * 0.5f : r.x + r.width;
  // Finds the top of the text block. In the middle row, a height of 100 and a block of 40 put it
  // at r.y + 70, with 30 free above and below.
  const float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + block.y) * 0.5f : r.y + block.y;
  const float baseline = top - Draw2D::FontAscent(px) / std::max(scale, 1e-6f);
  const vec2 at = vec2(transform().TransformPoint(vec3(x, baseline, 0)));
  // x is the left, centre or right of the rectangle, so the matching alignment must go along for
  // the text to extend the right way from that point.
  out.DrawText(text, at, px, c, col == 0 ? TextAlignment::Left : col == 1 ? TextAlignment::Center : TextAlignment::Right);
}

}  // namespace engine
