// soundgen RESOURCES_DIR: writes the game's sounds as mono 16-bit WAV files
// under RESOURCES_DIR/Sounds/<folder>/<name>.wav.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/soundgen/sounds.h"

namespace {

bool WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& pcm) {
  SF_INFO info{};
  info.samplerate = soundgen::kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!sf) {
    std::fprintf(stderr, "soundgen: can't write %s: %s\n", file.c_str(), sf_strerror(nullptr));
    return false;
  }
  const auto frames = static_cast<sf_count_t>(pcm.size());
  const bool ok = sf_writef_short(sf, pcm.data(), frames) == frames;
  if (!ok) std::fprintf(stderr, "soundgen: short write to %s: %s\n", file.c_str(), sf_strerror(sf));
  sf_close(sf);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundgen RESOURCES_DIR\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "Sounds";
  int failures = 0;
  for (const soundgen::Recipe& r : soundgen::Recipes()) {
    const std::filesystem::path dir = root / r.folder;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "soundgen: can't make %s: %s\n", dir.c_str(), ec.message().c_str());
      ++failures;
      continue;
    }
    if (!WriteWav(dir / (r.name + ".wav"), soundgen::RenderPcm(r))) ++failures;
  }
  return failures ? 1 : 0;
}
