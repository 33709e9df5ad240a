/*
 * Blends and compares colours, and answers layer name and layer pair queries from one table that
 * is built on first use and lasts for the rest of the program. Each of the 32 layers has a name
 * and a 32-bit row of partners. Changing a pair writes both rows, so a query reads just one. An
 * out-of-range layer number is ignored on a write and reads back as an empty name or false.
 */
#include "platform/core/layers.h"

namespace engine {
namespace {

struct LayerTable {
  std::array<std::string, 32> names;
  std::array<std::uint32_t, 32> collide;
  LayerTable() {
    ResetNames();
    collide.fill(0xFFFFFFFFu);
  }
  void ResetNames() {
    names.fill("");
    names[0] = "Default";
  }
};

LayerTable& Table() {
  static LayerTable t;
  return t;
}

bool Valid(int layer) { return layer >= 0 && layer < 32; }

}  // namespace

Color Color::Lerp(const Color& from, const Color& to, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
               from.a + (to.a - from.a) * t);
}

bool operator==(const Color& x, const Color& y) {
  // The tolerance covers all four channels together: one channel off by 0.000005 still compares
  // equal, one off by 0.00002 does not.
  const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  LayerMask m{0};
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) m.value |= 1u << l;
  return m;
}

int LayerMask::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  // When two layers share a name, the lower index wins.
  for (int i = 0; i < 32; ++i)
    if (Table().names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) { return Layers::Name(layer); }

void Layers::SetName(int layer, std::string name) {
  if (Valid(layer)) Table().names[static_cast<std::size_t>(layer)] = std::move(name);
}

const std::string& Layers::Name(int layer) {
  static const std::string none;
  return Valid(layer) ? Table().names[static_cast<std::size_t>(layer)] : none;
}

void Layers::ResetNames() { Table().ResetNames(); }

bool Layers::Collide(int a, int b) {
  if (!Valid(a) || !Valid(b)) return false;
  return (Table().collide[static_cast<std::size_t>(a)] >> b) & 1u;
}

void Layers::IgnoreCollision(int a, int b, bool ignore) {
  if (!Valid(a) || !Valid(b)) return;
  auto& t = Table().collide;
  // Ignoring 3 and 5 clears bit 5 of row 3 and bit 3 of row 5, which keeps Collide independent of
  // argument order.
  if (ignore) {
    t[static_cast<std::size_t>(a)] &= ~(1u << b);
    t[static_cast<std::size_t>(b)] &= ~(1u << a);
  } else {
    t[static_cast<std::size_t>(a)] |= 1u << b;
    t[static_cast<std::size_t>(b)] |= 1u << a;
  }
}

void Layers::ResetCollisions() { Table().collide.fill(0xFFFFFFFFu); }

}  // namespace engine
