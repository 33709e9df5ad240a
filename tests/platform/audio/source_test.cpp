// Audio sources on the engine's clock: the same positions over the loopback
// mixer and the silent device, and what the loopback mix holds.
#include <gtest/gtest.h>

#include "platform/core/core.h"
#include "tests/platform/audio/fixtures.h"
#include "tests/support/support.h"

using namespace engine;
using namespace audio_test;

namespace {

// Plays sine clips and one loaded sound on an engine stepped by hand, then checks the position
// each source reports and the samples that were mixed. SourceFixture owns the engine and the audio
// system for both test classes: SourceTest runs each test once per device, while MixTest reads the
// mixed samples back. A test makes a source, calls Play() and moves the clock with Advance(),
// since positions move as frames are stepped. The last two tests build an engine of their own,
// because they are about how the audio system gets installed.
constexpr double kFrame = 1.0 / 60.0;
// One millisecond, well under the 16.7 ms of a frame, so a position that is a whole frame early or
// late fails.
constexpr float kTimeTolerance = 1e-3f;

class SourceFixture {
 protected:
  explicit SourceFixture(AudioDevice device) : audio(engine.AddSystem(std::make_unique<AudioSystem>(engine, device))) {}

  AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, const char* name = "Speaker") {
    auto* source = engine.CreateObject(name)->AddComponent<AudioSource>();
    source->clip = std::move(clip);
    return source;
  }
  void Advance(double seconds) { test_support::StepSeconds(engine, seconds, kFrame); }

  // Has to stay declared before audio: members are initialised in this order, and the constructor
  // calls engine.AddSystem() to get the reference that audio keeps.
  Engine engine;
  AudioSystem& audio;
};

// ------------------------------------------------------------ positions, on either device

class SourceTest : public SourceFixture, public ::testing::TestWithParam<AudioDevice> {
 protected:
  SourceTest() : SourceFixture(GetParam()) {}
};

TEST_P(SourceTest, PositionFollowsTheClockAndTheEndStopsAtZero) {
  EXPECT_EQ(audio.device(), GetParam());
  AudioSource* s = MakeSource(SineClip("Long", 3.7));
  EXPECT_FALSE(s->isPlaying());  // a source made in code after its creation does not auto-play
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  Advance(1.0);
  EXPECT_NEAR(s->time(), 1.0f, kTimeTolerance);
  engine.time().timeScale = 0;  // sound keeps real time
  // 2.65 s is 159 frames, which puts the next reading at 3.65 s, three frames before the end of
  // the clip.
  Advance(2.65);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 3.65f, kTimeTolerance);
  Advance(0.1);  // 3.75 s: the 3.7 s clip is over
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
}

TEST_P(SourceTest, StopPauseAndSeek) {
  AudioSource* s = MakeSource(SineClip("Long", 3.0));
  s->Play();
  Advance(0.5);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);

  s->SetTime(1.5f);  // a stopped source starts where it was set
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 1.5f, kTimeTolerance);
  s->Play();
  Advance(0.5);
  EXPECT_NEAR(s->time(), 2.0f, kTimeTolerance);

  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  Advance(1.0);
  EXPECT_NEAR(s->time(), 2.0f, kTimeTolerance);  // paused keeps its place
  s->SetTime(1.0f);
  EXPECT_NEAR(s->time(), 1.0f, kTimeTolerance);
  s->Play();  // resumes a paused source
  Advance(0.25);
  EXPECT_NEAR(s->time(), 1.25f, kTimeTolerance);
  s->Pause();
  s->UnPause();
  Advance(0.25);
  EXPECT_NEAR(s->time(), 1.5f, kTimeTolerance);

  s->SetTime(0.5f);  // seeking while playing
  Advance(0.25);
  EXPECT_NEAR(s->time(), 0.75f, kTimeTolerance);
  s->Play();  // restarts a playing one
  Advance(0.25);
  EXPECT_NEAR(s->time(), 0.25f, kTimeTolerance);

  LogCapture log;
  // Seeks past either end are clamped and logged, one error each: -1 becomes 0, and 99 becomes the
  // clip's length of 3.
  s->SetTime(-1.0f);
  EXPECT_NEAR(s->time(), 0.0f, kTimeTolerance);
  s->SetTime(99.0f);
  EXPECT_NEAR(s->time(), 3.0f, kTimeTolerance);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_TRUE(HasLine(log, "outside clip 'Long'"));
}

TEST_P(SourceTest, LoopWrapsAndPitchScalesSpeed) {
  AudioSource* s = MakeSource(SineClip("Second", 1.0));
  s->loop = true;
  s->Play();
  // 2.5 s through a 1 s clip is two full passes and half of a third, hence the 0.5 below.
  Advance(2.5);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.5f, kTimeTolerance);
  s->loop = false;  // the current pass is the last
  // From 0.5 the pass has 0.5 s left, so 0.6 s runs past its end and the source stops instead of
  // wrapping to 0.1.
  Advance(0.6);
  EXPECT_FALSE(s->isPlaying());

  s->pitch = 2.0f;
  s->Play();
  Advance(0.25);
  EXPECT_NEAR(s->time(), 0.5f, kTimeTolerance);
  s->mute = true;  // unheard, still playing on
  s->volume = 0.0f;
  // At pitch 2 these 0.2 s cover 0.4 s of the clip: 0.5 + 0.4 = 0.9, still short of the end at
  // 1.0.
  Advance(0.2);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.9f, kTimeTolerance);
}

TEST_P(SourceTest, NewClipDisableAndDestroyStopTheVoice) {
  AudioSource* s = MakeSource(SineClip("A", 2.0));
  s->Play();
  Advance(0.5);
  // Assigning the clip stops the voice by itself: no frame runs before the checks, so the stop
  // can't wait for the next update.
  s->clip = SineClip("B", 2.0);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);

  s->Play();
  Advance(0.5);
  s->SetEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio.voiceCount(), 0);
  LogCapture log;
  s->Play();  // a disabled source refuses, with a line
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(HasLine(log, "can't play while it is disabled"));
  s->SetEnabled(true);  // play-on-awake is for the first enable only
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);

  s->Play();
  EXPECT_EQ(audio.voiceCount(), 1);
  Destroy(&s->gameObject());
  Advance(kFrame);
  EXPECT_EQ(audio.voiceCount(), 0);
}

TEST_P(SourceTest, PlayOnAwakePlaysAtCreation) {
  auto clip = SineClip("Jingle", 1.0);
  AudioSource* onAwake = nullptr;
  AudioSource* quiet = nullptr;
  {
    // Fields set inside the braces still count, as quiet shows: its playOnAwake is cleared after
    // AddComponent(), yet it stays silent once the scope has closed.
    Engine::ConstructionScope scope(engine);  // as a scene or prefab is built
    onAwake = engine.CreateObject("Radio")->AddComponent<AudioSource>();
    onAwake->clip = clip;
    quiet = engine.CreateObject("Pool")->AddComponent<AudioSource>();
    quiet->clip = clip;
    quiet->playOnAwake = false;
  }
  EXPECT_TRUE(onAwake->isPlaying());
  EXPECT_FALSE(quiet->isPlaying());
  Advance(0.5);
  EXPECT_NEAR(onAwake->time(), 0.5f, kTimeTolerance);

  onAwake->gameObject().SetActive(false);
  EXPECT_FALSE(onAwake->isPlaying());
  onAwake->gameObject().SetActive(true);
  EXPECT_FALSE(onAwake->isPlaying());
}

// The last argument names each run after its device. Test names have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, SourceTest, ::testing::Values(AudioDevice::Loopback, AudioDevice::Silent),
                         [](const auto& p) { return p.param == AudioDevice::Loopback ? "Loopback" : "Silent"; });

// ------------------------------------------------------------ what the loopback mixes

class MixTest : public SourceFixture, public ::testing::Test {
 protected:
  // Fixed to the loopback, because each test on this fixture reads the mix through MixPeak(),
  // MixRms() or TakeMixedSamples().
  MixTest() : SourceFixture(AudioDevice::Loopback) {}
};

TEST_F(MixTest, CutIsHeardUntilStopped) {
  AudioClips::SetResourceRoot(GeneratedResources());
  auto cut = AudioClips::Load("Sounds/NonLanguage/Cut");
  ASSERT_TRUE(cut);
  AudioSource* s = MakeSource(cut);
  s->Play();
  Advance(0.1);
  EXPECT_GT(audio.MixPeak(0.1), 0.1f);
  s->Stop();
  // As long as the window MixPeak() is asked for below, so that nothing played before Stop() is
  // left in it and the peak can be exactly 0.
  Advance(0.1);
  EXPECT_EQ(audio.MixPeak(0.1), 0.0f);

  // Exactly the samples due for the real time passed, the clip's own after the start.
  const std::vector<float> mix = audio.TakeMixedSamples();
  // Two advances of 0.1 s are 12 frames. The product is rounded because 1/60 is inexact, and a
  // plain cast could drop a sample.
  EXPECT_EQ(mix.size(), static_cast<std::size_t>(std::llround(12 * kFrame * AudioSystem::kMixRate)));
  // Compares sample for sample, so the clip must have the mix's rate and one channel, and index
  // 4096 must fall within the 0.1 s before Stop(). The tolerance of 1e-4 is about three steps of a
  // 16-bit sample.
  for (std::size_t i = 256; i < 4096; ++i) ASSERT_NEAR(mix[i], cut->pcm()[i] / 32768.0f, 1e-4f) << i;
  EXPECT_TRUE(audio.TakeMixedSamples().empty());
}

TEST_F(MixTest, VolumeAndMuteScaleTheMix) {
  AudioSource* s = MakeSource(SineClip("Hum", 1.0));
  s->loop = true;
  s->Play();
  Advance(0.5);
  const float full = audio.MixRms(0.25);
  // The sine peaks at 16000 / 32768 = 0.488, so its RMS is about 0.345. Without this check a
  // silent mix would pass all the cases below, each comparing 0 with 0.
  ASSERT_GT(full, 0.3f);

  struct Case {
    float volume;
    bool mute;
    float factor;
  };
  // Volume is clamped to 0..1: 3 sounds like 1, and -1 like 0. The case after the muted one shows
  // that the sound comes back.
  for (const Case& c : {Case{0.5f, false, 0.5f}, Case{3.0f, false, 1.0f}, Case{-1.0f, false, 0.0f},
                        Case{1.0f, true, 0.0f}, Case{0.25f, false, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " mute " << c.mute);
    s->volume = c.volume;
    s->mute = c.mute;
    // Twice the 0.25 s that is measured, so the window starts well after the change of volume.
    Advance(0.5);
    EXPECT_NEAR(audio.MixRms(0.25), full * c.factor, 0.01f * full);
  }
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(MixTest, SourcesSumAndTheMixKeepsItsLastSeconds) {
  AudioSource* a = MakeSource(SineClip("A", 1.0), "A");
  AudioSource* b = MakeSource(SineClip("B", 1.0), "B");
  a->loop = b->loop = true;
  a->Play();
  b->Play();  // the same sine in phase: twice the level
  Advance(0.5);
  EXPECT_NEAR(audio.MixPeak(0.25), 2 * 16000 / 32768.0f, 0.01f);
  // By now 2.5 s more than the kept length has been mixed, so the oldest samples must have been
  // dropped.
  Advance(AudioSystem::kKeptMixSeconds + 2);
  EXPECT_EQ(audio.TakeMixedSamples().size(),
            static_cast<std::size_t>(AudioSystem::kKeptMixSeconds * AudioSystem::kMixRate));
}

// ------------------------------------------------------------ the system itself

TEST(AudioSystemTest, InstallsItselfOnFirstUseAsLoopbackOnASimulatedClock) {
  Engine engine;
  auto* s = engine.CreateObject("Speaker")->AddComponent<AudioSource>();
  EXPECT_FALSE(engine.FindSystem<AudioSystem>());  // nothing played yet: no device opened
  s->clip = SineClip("Beep", 0.5);
  s->Play();
  ASSERT_TRUE(engine.FindSystem<AudioSystem>());
  EXPECT_EQ(engine.FindSystem<AudioSystem>()->device(), AudioDevice::Loopback);

  LogCapture log;
  AudioSystem& again = engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioDevice::Silent));
  EXPECT_EQ(&again, engine.FindSystem<AudioSystem>());
  EXPECT_TRUE(HasLine(log, "already open"));
}

TEST(AudioSystemTest, DefaultDeviceOpensOrFallsBackToSilentWithOneErrorLine) {
  Engine engine;
  LogCapture log;
  AudioSystem& audio = engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioDevice::Default));
  // Either outcome passes, so the test runs on machines with or without a sound device. The log
  // capture is made before the system, to catch a line written while the device opens.
  if (audio.device() == AudioDevice::Silent) {
    EXPECT_EQ(log.ErrorCount(), 1);
    EXPECT_TRUE(HasLine(log, "sound is off"));
  } else {
    EXPECT_EQ(audio.device(), AudioDevice::Default);
    EXPECT_EQ(log.ErrorCount(), 0);
  }
  auto* s = engine.CreateObject("Speaker")->AddComponent<AudioSource>();
  s->clip = SineClip("Beep", 0.5);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_TRUE(audio.TakeMixedSamples().empty());
}

}  // namespace
