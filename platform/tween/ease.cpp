// The standard easing equations, as functions of normalised time.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "platform/tween/tween.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kBack = 1.70158f;           // overshoot of about 10 %
constexpr float kBackInOut = kBack * 1.525f;
// Length of one oscillation, in units of normalised time.
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.45f;

float Power(float x, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

float InPower(float t, int n) { return Power(t, n); }
float OutPower(float t, int n) { return 1 - Power(1 - t, n); }
float InOutPower(float t, int n) {
  return t < 0.5f ? Power(2.0f, n - 1) * Power(t, n) : 1 - Power(2 - 2 * t, n) / 2;
}

// Four parabolas joined where each reaches 1. The first hits 1 at t = 1 / 2.75; the later ones dip
// to 0.75, 0.9375 and 0.984375 at the middle of each bounce. The In and InOut forms are built from
// this one by mirroring.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

struct NamedEase {
  std::string_view name;
  Ease ease;
};
// Used for lookup in both directions. An ease without an entry here cannot be found by name, and
// EaseName reports it as "Unset".
constexpr std::array<NamedEase, 32> kNames{{
    {"Unset", Ease::Unset},           {"Linear", Ease::Linear},         {"InSine", Ease::InSine},
    {"OutSine", Ease::OutSine},       {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},
    {"OutQuad", Ease::OutQuad},       {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic},
    {"OutCubic", Ease::OutCubic},     {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},
    {"OutQuart", Ease::OutQuart},     {"InOutQuart", Ease::InOutQuart}, {"InQuint", Ease::InQuint},
    {"OutQuint", Ease::OutQuint},     {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},
    {"OutExpo", Ease::OutExpo},       {"InOutExpo", Ease::InOutExpo},   {"InCirc", Ease::InCirc},
    {"OutCirc", Ease::OutCirc},       {"InOutCirc", Ease::InOutCirc},   {"InBack", Ease::InBack},
    {"OutBack", Ease::OutBack},       {"InOutBack", Ease::InOutBack},   {"InElastic", Ease::InElastic},
    {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic}, {"InBounce", Ease::InBounce},
    {"OutBounce", Ease::OutBounce},   {"InOutBounce", Ease::InOutBounce},
}};

bool SameLetters(std::string_view a, std::string_view b) {
  // The casts matter: std::tolower is undefined for negative char values other than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// NaN and anything up to 0 give 0. Between the ends, the Back and Elastic eases go outside 0 to 1,
// so callers must not assume a bounded result.
float EaseValue(Ease ease, float t) {
  // Exact ends, so a finished tween lands exactly on its end value.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return (1 - std::cos(kPi * t)) / 2;
    case Ease::InQuad: return InPower(t, 2);
    // Unset behaves as OutQuad when it reaches this point.
    case Ease::Unset:
    case Ease::OutQuad: return OutPower(t, 2);
    case Ease::InOutQuad: return InOutPower(t, 2);
    case Ease::InCubic: return InPower(t, 3);
    case Ease::OutCubic: return OutPower(t, 3);
    case Ease::InOutCubic: return InOutPower(t, 3);
    case Ease::InQuart: return InPower(t, 4);
    case Ease::OutQuart: return OutPower(t, 4);
    case Ease::InOutQuart: return InOutPower(t, 4);
    case Ease::InQuint: return InPower(t, 5);
    case Ease::OutQuint: return OutPower(t, 5);
    case Ease::InOutQuint: return InOutPower(t, 5);
    // The exponentials do not reach their ends by themselves: this one would give 2^-10, about
    // 0.001, at t = 0. The early returns above cover that.
    case Ease::InExpo: return std::exp2(10 * t - 10);
    case Ease::OutExpo: return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo: return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(10 - 20 * t)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - Power(2 - 2 * t, 2)) + 1) / 2;
    case Ease::InBack: return t * t * ((kBack + 1) * t - kBack);
    // Overshoots and comes back: t = 0.5 gives about 1.088.
    case Ease::OutBack: {
      const float s = t - 1;
      return 1 + s * s * ((kBack + 1) * s + kBack);
    }
    case Ease::InOutBack: {
      // Both halves give 0.5 at s = 1, so the curve has no jump in the middle.
      const float s = 2 * t;
      if (s < 1) return s * s * ((kBackInOut + 1) * s - kBackInOut) / 2;
      const float r = s - 2;
      return (r * r * ((kBackInOut + 1) * r + kBackInOut) + 2) / 2;
    }
    case Ease::InElastic: {
      // A shift of a quarter period puts the sine at -1 when t = 1, so the formula ends at 1.
      const float shift = kElasticPeriod / 4;
      return -std::exp2(10 * (t - 1)) * std::sin((t - 1 - shift) * 2 * kPi / kElasticPeriod);
    }
    case Ease::OutElastic: {
      const float shift = kElasticPeriod / 4;
      return std::exp2(-10 * t) * std::sin((t - shift) * 2 * kPi / kElasticPeriod) + 1;
    }
    case Ease::InOutElastic: {
      const float shift = kElasticInOutPeriod / 4;
      // Maps t to -1..1 around the midpoint. At s = 0 the wave is -1, and both branches give 0.5.
      const float s = 2 * t - 1;
      const float wave = std::sin((s - shift) * 2 * kPi / kElasticInOutPeriod);
      return s < 0 ? -0.5f * std::exp2(10 * s) * wave : 0.5f * std::exp2(-10 * s) * wave + 1;
    }
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  // Reached only by a value that matches no case; it is treated as linear.
  return t;
}

// Ignores letter case but needs the whole name, so "outquad" matches and "out quad" gives nullopt.
std::optional<Ease> EaseFromName(std::string_view name) {
  for (const auto& n : kNames)
    if (SameLetters(n.name, name)) return n.ease;
  return std::nullopt;
}

// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view EaseName(Ease ease) {
  for (const auto& n : kNames)
    if (n.ease == ease) return n.name;
  return "Unset";
}

}  // namespace engine
