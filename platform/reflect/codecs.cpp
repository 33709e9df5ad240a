// The codecs of colours and layer masks, which take several written forms.
#include <cstdio>

#include "platform/reflect/reflect.h"

namespace engine {

namespace {
// Gives -1 for anything that is not a hex digit, so callers must test the sign before combining
// two digits.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
std::string Short(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}
}  // namespace

std::string NumberRange::Words() const {
  // The default limits of ±1e300 stand for "no limit" and are left out of the text. Open(0, 180)
  // gives "above 0 and below 180", AtLeast(2) gives "at least 2", and a range without limits gives
  // an empty text.
  const bool hasMin = min > -1e300, hasMax = max < 1e300;
  const std::string low = hasMin ? (openMin ? "above " : "at least ") + Short(min) : "";
  const std::string high = hasMax ? (openMax ? "below " : "at most ") + Short(max) : "";
  if (hasMin && hasMax && !openMin && !openMax) return "from " + Short(min) + " to " + Short(max);
  if (hasMin && hasMax) return low + " and " + high;
  return hasMin ? low : high;
}

bool FieldCodec<Color>::Read(const DataValue& v, Color& out, LoadContext& ctx) {
  static const char* kExpected = "expected a colour: [r, g, b(, a)] in 0..1, \"#rrggbb(aa)\" or {\"rgba8\": [...]}";
  if (v.IsString()) {
    const std::string s = v.AsString();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      int bytes[4] = {0, 0, 0, 255};
      // Each step takes the two digits after index i, and i / 2 is the channel: "#ff8000" fills
      // 255, 128, 0 at i = 0, 2, 4 and leaves alpha at 255.
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const int hi = Hex(s[i + 1]), lo = (i + 2 < s.size()) ? Hex(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return ctx.Fail(v, kExpected);
        bytes[i / 2] = hi * 16 + lo;
      }
      out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
      return true;
    }
    return ctx.Fail(v, kExpected);
  }
  if (v.IsObject() && v.Has("rgba8")) {
    DataValue b = v.Get("rgba8");
    if (!b.IsArray() || (b.Size() != 3 && b.Size() != 4)) return ctx.Fail(b, "expected 3 or 4 whole numbers 0..255");
    int bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < b.Size(); ++i) {
      DataValue e = b.At(i);
      // AsInteger saturates instead of wrapping, so a huge number still fails the range test
      // before the cast to int.
      if (!e.IsInteger() || e.AsInteger() < 0 || e.AsInteger() > 255) return ctx.Fail(e, "expected a whole number 0..255");
      bytes[i] = static_cast<int>(e.AsInteger());
    }
    out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  if (v.IsArray() && (v.Size() == 3 || v.Size() == 4)) {
    // Gathered locally, so a bad element leaves the field's earlier colour as it was; a missing
    // alpha stays 1.
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < v.Size(); ++i) {
      DataValue e = v.At(i);
      if (!e.IsNumber() || e.AsNumber() < 0 || e.AsNumber() > 1) return ctx.Fail(e, "expected a number 0..1");
      c[i] = static_cast<float>(e.AsNumber());
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return ctx.Fail(v, kExpected);
}

bool FieldCodec<LayerMask>::Read(const DataValue& v, LayerMask& out, LoadContext& ctx) {
  if (v.IsInteger()) {
    const std::int64_t bits = v.AsInteger();
    if (bits < 0 || bits > 0xFFFFFFFFll) {
      // -1 is the one negative accepted, as a short way to write every layer.
      if (bits == -1) {
        out = LayerMask::All();
        return true;
      }
      return ctx.Fail(v, "expected a 32-bit layer mask");
    }
    out.value = static_cast<std::uint32_t>(bits);
    return true;
  }
  if (!v.IsArray()) return ctx.Fail(v, "expected a list of layer numbers or names");
  // The list replaces the mask's earlier value, so an empty list selects no layer. A bad element
  // later on leaves the bits gathered so far in place.
  out.value = 0;
  for (std::size_t i = 0; i < v.Size(); ++i) {
    DataValue e = v.At(i);
    int layer = -1;
    if (e.IsIntegerIn(0, 31)) layer = static_cast<int>(e.AsInteger());
    else if (e.IsString()) layer = LayerMask::NameToLayer(e.AsString());
    // Also catches elements of the wrong kind and numbers outside 0..31, which leave layer at -1.
    if (layer < 0 || layer > 31) return ctx.Fail(e, "expected a layer number 0..31 or a layer name");
    // Repeated layers do no harm: [0, 3, 3] gives 1 | 8 = 9.
    out.value |= 1u << layer;
  }
  return true;
}

}  // namespace engine
