/*
 * Builds test sounds in memory and puts them on disk, so the audio tests need no stored sample
 * files. Sine computes interleaved 16-bit samples, which SineClip wraps as a clip and WriteWav
 * saves behind a hand-written header. The rate and channel count given to WriteWav must match
 * those used for Sine, since the sample vector carries neither.
 */
#pragma once
// Small fixtures for the audio tests: wave files and tones.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/core.h"
#include "tests/support/support.h"

namespace audio_test {
namespace fs = std::filesystem;
using test_support::TempDir;

inline std::vector<std::int16_t> Sine(double seconds, int rate = 44100, int channels = 1, double hz = 440) {
  // Rounded, because a product such as 1.2 * 22050 may land just under 26460 in floating point,
  // and cutting it off would lose a frame.
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(std::lrint(16000.0 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
  return pcm;
}

inline std::shared_ptr<engine::AudioClip> SineClip(const std::string& name, double seconds) {
  return engine::AudioClip::Create(name, 44100, 1, Sine(seconds));
}

// The plain RIFF layout of 16-bit PCM.
inline void WriteWav(const fs::path& file, const std::vector<std::int16_t>& pcm, int rate = 44100, int channels = 1) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  // Copies the bytes as they lie in memory, which matches the little-endian wave format on a
  // little-endian host.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  // Bytes per second, then bytes per frame below: stereo at 22050 Hz gives 88200 and 4.
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

inline void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A captured line containing `part`.
inline bool HasLine(const engine::LogCapture& log, std::string_view part) {
  for (const auto& line : log.lines())
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

// The resource folder the build writes the game's sounds into.
inline fs::path GeneratedResources() { return fs::path(HEMLINE_BINARY_DIR) / "assets" / "Resources"; }

}  // namespace audio_test
