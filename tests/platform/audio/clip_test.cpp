// Clips from the resource folder: lookup, folders, overlays and refused paths.
#include <gtest/gtest.h>

#include "platform/core/core.h"
#include "platform/data/data.h"
#include "tests/platform/audio/fixtures.h"

using namespace engine;
using namespace audio_test;

namespace {

// The framework builds a new fixture for each test, so every test starts from its own temporary
// folder. The tree mixes two sounds with a text file, a dot-file and a broken wave file, and the
// counts and positions the tests expect depend on exactly these.
class ClipLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "Resources";
    WriteWav(root / "Sounds/NonLanguage/Beep.wav", Sine(0.5));
    WriteWav(root / "Sounds/NonLanguage/Sub/StereoHum.wav", Sine(1.2, 22050, 2), 22050, 2);
    WriteText(root / "Sounds/NonLanguage/readme.txt", "not a sound");
    WriteText(root / "Sounds/NonLanguage/.hidden", "editor junk");
    WriteText(root / "Sounds/NonLanguage/Broken.wav", "RIFF? not really");
    WriteWav(dir.path() / "secret.wav", Sine(0.1));  // outside the root: must stay out of reach
    AudioClips::SetResourceRoot(root);
  }

  // Making an Engine clears the static clip roots, so this one has to exist before SetUp sets the
  // root.
  Engine engine;
  TempDir dir;
  fs::path root;
};

TEST_F(ClipLoadTest, LoadsByPathWithNameLengthAndSamplesAsStored) {
  auto beep = AudioClips::Load("Sounds/NonLanguage/Beep");
  ASSERT_TRUE(beep);
  EXPECT_EQ(beep->name(), "Beep");
  EXPECT_FLOAT_EQ(beep->length(), 0.5f);
  EXPECT_EQ(beep->channels(), 1);
  EXPECT_EQ(beep->sampleRate(), 44100);
  EXPECT_EQ(beep->frames(), 22050);
  // Equality is exact, so loading may not resample or rescale: 0.5 s at 44100 Hz must come back as
  // the same 22050 mono samples.
  EXPECT_EQ(beep->pcm(), Sine(0.5));
  // Decoded once: the same clip again, also through a path written loosely.
  EXPECT_EQ(AudioClips::Load("./Sounds//NonLanguage/Beep"), beep);

  auto hum = AudioClips::Load("Sounds/NonLanguage/Sub/StereoHum");
  ASSERT_TRUE(hum);
  EXPECT_EQ(hum->channels(), 2);
  EXPECT_EQ(hum->sampleRate(), 22050);
  EXPECT_FLOAT_EQ(hum->length(), 1.2f);

  // A new program run starts with no resource folder and no decoded clips.
  Engine next;
  // The fixture's own engine is still alive here, so it is the construction of the second one that
  // clears the roots.
  EXPECT_TRUE(AudioClips::resourceRoots().empty());
}

TEST_F(ClipLoadTest, FolderLoadListsEveryFileSortedWithClipsForSoundsOnly) {
  LogCapture log;
  for (std::string folder : {"Sounds/NonLanguage", "Sounds/NonLanguage/"}) {
    SCOPED_TRACE(folder);
    auto all = AudioClips::LoadAll(folder);
    // Beep, Broken, the nested StereoHum and readme make four: subfolders are walked, the dot-file
    // is left out, and a file that yields no clip keeps its entry.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].path, "Sounds/NonLanguage/Beep");
    EXPECT_EQ(all[1].path, "Sounds/NonLanguage/Broken");
    EXPECT_EQ(all[2].path, "Sounds/NonLanguage/Sub/StereoHum");
    // The order goes by character code, so the capital S of Sub comes before the small r of
    // readme.
    EXPECT_EQ(all[3].path, "Sounds/NonLanguage/readme");
    EXPECT_EQ(all[2].name, "StereoHum");
    ASSERT_TRUE(all[0].clip);
    // Comparing the pointers shows that a folder load and a single load share one decoded clip.
    EXPECT_EQ(all[0].clip, AudioClips::Load("Sounds/NonLanguage/Beep"));
    EXPECT_FALSE(all[1].clip);  // a sound file that doesn't decode
    ASSERT_TRUE(all[2].clip);
    EXPECT_EQ(all[2].clip->channels(), 2);
    EXPECT_FALSE(all[3].clip);  // not a sound
  }
  // A lower bound only, because the folder is loaded twice and the test leaves open whether the
  // second pass reports the broken file again.
  EXPECT_GE(log.ErrorCount(), 1);  // the broken file says so
  EXPECT_TRUE(AudioClips::LoadAll("Sounds/Nowhere").empty());
}

TEST_F(ClipLoadTest, EarlierRootOverlaysLaterOne) {
  const fs::path generated = dir.path() / "Generated";
  WriteWav(generated / "Sounds/NonLanguage/Beep.wav", Sine(0.25));
  WriteWav(generated / "Sounds/NonLanguage/New.wav", Sine(0.1));
  // This replaces the single root from SetUp, and the order of the list is the priority.
  AudioClips::SetResourceRoots({generated, root});

  EXPECT_FLOAT_EQ(AudioClips::Load("Sounds/NonLanguage/Beep")->length(), 0.25f);
  EXPECT_FLOAT_EQ(AudioClips::Load("Sounds/NonLanguage/Sub/StereoHum")->length(), 1.2f);
  auto all = AudioClips::LoadAll("Sounds/NonLanguage");
  // Four files in the old root and two in the new one, less the Beep they share, give five, as an
  // overlaid path is listed once.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].name, "Beep");
  EXPECT_FLOAT_EQ(all[0].clip->length(), 0.25f);
  EXPECT_EQ(all[2].name, "New");
}

TEST_F(ClipLoadTest, BadPathsGiveOneErrorLineAndNoClip) {
  struct Case {
    std::string path;
    const char* error;
  };
  // The first three all lead to the secret.wav that SetUp wrote beside the root, so a loader that
  // followed them would return a clip instead of failing.
  const Case cases[] = {
      {"../secret", "leaves the resource folder"},
      {"Sounds/../../secret", "leaves the resource folder"},
      {(dir.path() / "secret").string(), "leaves the resource folder"},
      {"", "empty"},
      {"Sounds/NonLanguage/Nope", "not found"},
      {"Sounds/NonLanguage/readme", "not found"},
      {"Sounds/NonLanguage/Beep.wav", "not found"},  // paths name resources, not files
      {"Sounds/NonLanguage/Broken", "can't be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    EXPECT_FALSE(AudioClips::Load(c.path));
    // Each case has its own capture, so the count covers one load. Stopping here when it is not 1
    // also keeps the index into the texts below valid.
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_TRUE(HasLine(log, c.error)) << log.Texts()[0];
  }
  LogCapture log;
  EXPECT_TRUE(AudioClips::LoadAll("../").empty());
  EXPECT_TRUE(HasLine(log, "leaves the resource folder"));
  // Without roots of its own the clip loader reads the packaged resource folder.
  AudioClips::SetResourceRoots({});
  DataPaths::SetAssetsRoot(root.parent_path() / "nowhere");
  EXPECT_FALSE(AudioClips::Load("Sounds/NonLanguage/Beep"));
  EXPECT_TRUE(HasLine(log, "not found in the resource folder"));
}

TEST(AudioClipTest, CreateRefusesImpossibleLayouts) {
  Engine engine;
  LogCapture log;
  // Each call breaks one rule: nine samples divide evenly into three channels, so only the channel
  // count is wrong; three samples leave half a stereo frame; the last has a rate of zero.
  EXPECT_FALSE(AudioClip::Create("three", 44100, 3, std::vector<std::int16_t>(9)));
  EXPECT_FALSE(AudioClip::Create("odd", 44100, 2, std::vector<std::int16_t>(3)));
  EXPECT_FALSE(AudioClip::Create("norate", 0, 1, std::vector<std::int16_t>(3)));
  EXPECT_EQ(log.ErrorCount(), 3);
  auto ok = AudioClip::Create("ok", 8000, 2, std::vector<std::int16_t>(8000));
  ASSERT_TRUE(ok);
  // 8000 interleaved samples in two channels are 4000 frames, which last 0.5 s at 8000 Hz.
  EXPECT_FLOAT_EQ(ok->length(), 0.5f);
  EXPECT_NE(ok->serial(), SineClip("other", 0.1)->serial());
}

TEST(AudioClipTest, SaveWavWritesWhatDecodeReadsBackOrSaysWhyNot) {
  Engine engine;
  TempDir dir;
  const auto hum = AudioClip::Create("hum", 22050, 2, Sine(0.3, 22050, 2));
  std::string error;
  ASSERT_TRUE(AudioClips::SaveWav(*hum, dir / "hum.wav", error)) << error;
  const auto back = AudioClips::Decode(dir / "hum.wav");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "hum");
  EXPECT_EQ(back->channels(), 2);
  EXPECT_EQ(back->sampleRate(), 22050);
  EXPECT_EQ(back->pcm(), hum->pcm());

  // Saving does not create missing folders, and the error text must name the file it could not
  // write.
  EXPECT_FALSE(AudioClips::SaveWav(*hum, dir / "no/such/folder/hum.wav", error));
  EXPECT_NE(error.find("no/such/folder/hum.wav"), std::string::npos) << error;
}

}  // namespace
