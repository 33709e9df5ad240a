// The layer on the real device path: the game's generated "Cut" is heard in the
// loopback mix, and nothing is after a release.
#include "tests/prototype/audio/fixtures.h"

namespace audio_layer_test {
namespace {

TEST(AudioLayerLoopbackTest, CutIsHeardUntilReleased) {
  engine::Engine engine;
  engine::AudioClips::SetResourceRoot(fs::path(HEMLINE_BINARY_DIR) / "assets" / "Resources");
  engine::AudioSystem& audio = engine.System<engine::AudioSystem>();
  ASSERT_EQ(audio.device(), engine::AudioDevice::Loopback);
  engine.CreateObject("Audio")->AddComponent<Prototype::AudioCoreInit>();
  auto run = [&](double seconds) { test_support::StepSeconds(engine, seconds, kFrame); };

  run(0.25);
  EXPECT_LT(audio.MixPeak(0.25), 1e-4f);  // nothing plays yet
  SourceRef src;
  ASSERT_FLOAT_EQ(AudioController::PlaySound("Cut", src, StreamGroup::FX, 1.0f, true), 0.3f);
  run(0.25);
  EXPECT_GT(audio.MixPeak(0.25), 0.1f);

  AudioController::Release(false);
  run(0.25);
  EXPECT_LT(audio.MixPeak(0.2), 1e-4f);
  EXPECT_FALSE(AudioController::IsSoundPlaying("Cut"));
}

}  // namespace
}  // namespace audio_layer_test
