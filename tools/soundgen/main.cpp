// soundgen RESOURCES_DIR: writes the game's sounds as mono 16-bit WAV files
// under RESOURCES_DIR/Sounds/<folder>/<name>.wav.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/audio/audio.h"
#include "tools/soundgen/sounds.h"

// Renders each recipe to samples, wraps them in a one-channel clip and saves that as a WAV in the
// recipe's folder. A failure is printed and counted and the loop goes on, so one run reports them
// all. The exit code is 2 for wrong usage, 1 after a failure, else 0.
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
    const auto clip = engine::AudioClip::Create(r.name, soundgen::kRate, 1, soundgen::RenderPcm(r));
    std::string error;
    if (!clip || !engine::AudioClips::SaveWav(*clip, dir / (r.name + ".wav"), error)) {
      // Without a clip SaveWav never ran and `error` is empty, hence the separate message.
      std::fprintf(stderr, "soundgen: %s\n", clip ? error.c_str() : ("bad sound " + r.name).c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
