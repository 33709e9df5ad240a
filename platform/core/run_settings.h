#pragma once
// A run's settings written as text, read with checked conversions against one set of
// limits: the drivers' flags and a recorded file's header both read them here, so a
// replay can ask for nothing the command line would refuse.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct RunLimits {
  static constexpr int kMaxScreenSide = 16384;      // pixels, for width and height alike
  static constexpr double kMaxFixedStep = 1.0;      // seconds
  static constexpr double kMaxSeconds = 1000000.0;  // about 11.5 days of a run's clock
  static constexpr long long kMaxFrames = 60000000; // kMaxSeconds at 60 frames a second
};

// Each reads the whole of `text` or fails with `expected`, the words for what it should be
// ("a whole number from 1 to 16384"). No conversion ever narrows a value out of range.
bool ReadSeed(std::string_view text, std::uint64_t& out, std::string& expected);       // any 64-bit value
bool ReadScreenSide(std::string_view text, int& out, std::string& expected);           // 1..kMaxScreenSide
bool ReadFixedStep(std::string_view text, double& out, std::string& expected);         // (0, kMaxFixedStep]
bool ReadRunSeconds(std::string_view text, double& out, std::string& expected);        // (0, kMaxSeconds]
bool ReadClockTime(std::string_view text, double& out, std::string& expected);         // [0, kMaxSeconds]
bool ReadFrameCount(std::string_view text, long long& out, std::string& expected);     // 1..kMaxFrames
// A finite number written in full ("0.5", "-3", "1e3"); nothing else.
bool ReadFiniteNumber(std::string_view text, double& out);
// A whole number written in full that fits a long long.
bool ReadWholeNumber(std::string_view text, long long& out);
// Names and paths hold no control characters (a NUL would cut a path short).
bool HasControlCharacters(std::string_view text);

}  // namespace engine
