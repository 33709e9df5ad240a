#pragma once
// A fresh program run with its own resource folder of sounds of exact lengths
// and a preferences file, both in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prototype/audio/audio_layer.h"
#include "tests/support/support.h"

namespace audio_layer_test {

namespace fs = std::filesystem;
using namespace Prototype::AudioCore;

constexpr double kFrame = 1.0 / 64;  // exact in binary, so times add up without drift
constexpr int kRate = 8000;

// A quiet tone of exactly `seconds` as 16-bit mono PCM in a RIFF file.
inline void WriteWav(const fs::path& file, double seconds) {
  const auto frames = static_cast<std::uint32_t>(std::llround(seconds * kRate));
  std::vector<std::int16_t> pcm(frames);
  for (std::uint32_t i = 0; i < frames; ++i)
    pcm[i] = static_cast<std::int16_t>(std::lrint(3000 * std::sin(0.3 * static_cast<double>(i))));
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(frames * 2);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(frames * 2));
}

class AudioLayerTest : public ::testing::Test {
 protected:
  AudioLayerTest() {
    dir.OpenPrefs(engine);
    engine::AudioClips::SetResourceRoot(root());
  }

  fs::path root() const { return dir / "Resources"; }
  // A sound of the language-free folder, or of a language's folder.
  void Sound(const std::string& name, double seconds) {
    WriteWav(root() / "Sounds/NonLanguage" / (name + ".wav"), seconds);
  }
  void LanguageSound(const std::string& language, const std::string& name, double seconds) {
    WriteWav(root() / "Sounds/MultiLanguage" / language / (name + ".wav"), seconds);
  }

  // What a scene's AudioCoreInit object does at its creation.
  engine::GameObject* Boot(const char* name = "Audio") {
    engine::GameObject* go = engine.CreateObject(name);
    go->AddComponent<Prototype::AudioCoreInit>();
    return go;
  }

  void Run(double seconds) { test_support::StepSeconds(engine, seconds, kFrame); }

  static SourceList& Pool(StreamGroup group) { return StreamGroupManagement::GetStreamContainer(group); }
  static int LiveCount(const SourceList& list) {
    int n = 0;
    for (const SourceRef& s : list) n += s.get() != nullptr;
    return n;
  }
  static std::string ClipName(const engine::AudioSource* src) {
    return src && src->clip ? src->clip->name() : std::string();
  }

  test_support::TempDir dir;
  engine::Engine engine;
};

}  // namespace audio_layer_test
