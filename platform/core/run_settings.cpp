/*
 * Turns settings text into numbers, leaving `out` untouched when the text is refused. Two strict
 * readers, ReadFiniteNumber and ReadWholeNumber, do the conversion, and the readers of named
 * settings add a range from RunLimits and put a sentence in `expected` when they fail. ReadSeed
 * converts by itself, since its range goes past what a long long holds. Nothing is shared between
 * calls, so they can be made in any order.
 */
#include "platform/core/run_settings.h"

#include <charconv>
#include <cmath>

namespace engine {
namespace {

std::string Number(double v) {
  char text[32];
  // Writes the shortest text that reads back as the same double: 1.0 becomes "1" and 1000000.0
  // becomes "1e+06". No terminator is written, so the string must end at r.ptr.
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace

bool ReadFiniteNumber(std::string_view text, double& out) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so "5px" converts and only the pointer
  // test refuses it. It also accepts "inf" and "nan", hence isfinite.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ReadWholeNumber(std::string_view text, long long& out) {
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

bool ReadSeed(std::string_view text, std::uint64_t& out, std::string& expected) {
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // An unsigned from_chars takes no minus sign, so "-1" fails here rather than wrapping round to a
  // huge seed.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    expected = "a whole number from 0 to 18446744073709551615";
    return false;
  }
  out = v;
  return true;
}

bool ReadScreenSide(std::string_view text, int& out, std::string& expected) {
  long long v = 0;
  // The range is checked while the value is still a long long; 4294967297 would turn into 1 if it
  // were cast to int first.
  if (!ReadWholeNumber(text, v) || v < 1 || v > RunLimits::kMaxScreenSide) {
    expected = "a whole number of pixels from 1 to " + std::to_string(RunLimits::kMaxScreenSide);
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool ReadFixedStep(std::string_view text, double& out, std::string& expected) {
  double v = 0;
  if (!ReadFiniteNumber(text, v) || !(v > 0) || v > RunLimits::kMaxFixedStep) {
    expected = "a positive number of seconds, at most " + Number(RunLimits::kMaxFixedStep);
    return false;
  }
  out = v;
  return true;
}

bool ReadRunSeconds(std::string_view text, double& out, std::string& expected) {
  double v = 0;
  if (!ReadFiniteNumber(text, v) || !(v > 0) || v > RunLimits::kMaxSeconds) {
    expected = "a positive number of seconds, at most " + Number(RunLimits::kMaxSeconds);
    return false;
  }
  out = v;
  return true;
}

bool ReadClockTime(std::string_view text, double& out, std::string& expected) {
  double v = 0;
  if (!ReadFiniteNumber(text, v) || v < 0 || v > RunLimits::kMaxSeconds) {
    expected = "a non-negative number of seconds, at most " + Number(RunLimits::kMaxSeconds);
    return false;
  }
  out = v;
  return true;
}

bool ReadFrameCount(std::string_view text, long long& out, std::string& expected) {
  long long v = 0;
  if (!ReadWholeNumber(text, v) || v < 1 || v > RunLimits::kMaxFrames) {
    expected = "a whole number above 0, at most " + std::to_string(RunLimits::kMaxFrames);
    return false;
  }
  out = v;
  return true;
}

bool HasControlCharacters(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace engine
