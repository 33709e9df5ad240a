#pragma once
// Colours and layers: small value types that data files, physics and
// rendering all speak.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
  // From 8-bit channels (0..255).
  static constexpr Color FromBytes(int r8, int g8, int b8, int a8 = 255) {
    return Color(r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f);
  }
  static Color Lerp(const Color& from, const Color& to, float t);
  constexpr glm::vec4 rgba() const { return glm::vec4(r, g, b, a); }
  constexpr Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }
  constexpr Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
  // Practically equal (squared distance below 1e-10), as colours are compared in the game.
  friend bool operator==(const Color& x, const Color& y);
};

// Bit n set = layer n included.
struct LayerMask {
  std::uint32_t value = 0xFFFFFFFFu;
  static constexpr LayerMask All() { return {0xFFFFFFFFu}; }
  static constexpr LayerMask None() { return {0}; }
  static constexpr LayerMask Of(int layer) { return {layer >= 0 && layer < 32 ? (1u << layer) : 0u}; }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
  // The mask of the named layers; unknown names add nothing.
  static LayerMask GetMask(std::initializer_list<std::string_view> names);
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static std::string LayerToName(int layer);
  friend bool operator==(const LayerMask&, const LayerMask&) = default;
};

// The 32 layer names and which layer pairs may meet. Project settings: they
// live for the program, set from data at start-up.
class Layers {
 public:
  static void SetName(int layer, std::string name);
  static const std::string& Name(int layer);
  static void ResetNames();  // the built-in names only
  // Whether colliders on layers a and b may touch or trigger each other.
  static bool Collide(int a, int b);
  static void IgnoreCollision(int a, int b, bool ignore = true);
  static void ResetCollisions();
};

}  // namespace engine
