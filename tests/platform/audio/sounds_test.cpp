// The game's synthesized sounds, as the build wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/core/core.h"
#include "tests/platform/audio/fixtures.h"
#include "tools/soundgen/sounds.h"

using namespace engine;
using namespace audio_test;

namespace {

// The size of sample-to-sample steps that `fraction` of all steps stay within.
int StepPercentile(const std::vector<std::int16_t>& pcm, double fraction) {
  std::vector<int> steps;
  for (std::size_t i = 1; i < pcm.size(); ++i) steps.push_back(std::abs(pcm[i] - pcm[i - 1]));
  const auto k = static_cast<std::ptrdiff_t>(fraction * static_cast<double>(steps.size() - 1));
  std::nth_element(steps.begin(), steps.begin() + k, steps.end());
  return steps[static_cast<std::size_t>(k)];
}

double Rms(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / static_cast<double>(count));
}

TEST(GameSoundsTest, EachFileIsTheRecipeAndLoadsByName) {
  Engine engine;
  AudioClips::SetResourceRoot(GeneratedResources());
  for (const soundgen::Recipe& r : soundgen::Recipes()) {
    SCOPED_TRACE(r.name);
    const std::string path = "Sounds/" + r.folder + "/" + r.name;
    ASSERT_TRUE(fs::is_regular_file(GeneratedResources() / (path + ".wav")));
    auto clip = AudioClips::Load(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), r.name);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 44100);
    EXPECT_EQ(clip->frames(), static_cast<std::int64_t>(soundgen::Frames(r.seconds)));
    // Seeded and pure: rendering again gives the file's samples exactly.
    const std::vector<std::int16_t> pcm = soundgen::RenderPcm(r);
    ASSERT_EQ(clip->pcm(), pcm);
    const int peak = std::max(-*std::min_element(pcm.begin(), pcm.end()), +*std::max_element(pcm.begin(), pcm.end()));
    EXPECT_GT(peak, 0.5 * 32767);
    if (r.loops) {
      // Seamless: the step from the last sample to the first is an ordinary one,
      // and the end plays on at level instead of fading out.
      EXPECT_LE(std::abs(pcm.front() - pcm.back()), StepPercentile(pcm, 0.9));
      const std::size_t edge = soundgen::Frames(0.1);
      EXPECT_GT(Rms(pcm, pcm.size() - edge, edge), 0.25 * Rms(pcm, 0, pcm.size()));
    } else {
      // One-shots end in silence, so stopping or ending never clicks.
      EXPECT_EQ(pcm.back(), 0);
    }
  }
}

TEST(GameSoundsTest, FoldersHoldExactlyTheGamesNames) {
  Engine engine;
  AudioClips::SetResourceRoot(GeneratedResources());
  std::set<std::string> expected, found;
  for (const soundgen::Recipe& r : soundgen::Recipes()) expected.insert(r.folder + "/" + r.name);
  for (const char* folder : {"NonLanguage", "MultiLanguage/English"})
    for (const AudioResource& res : AudioClips::LoadAll(std::string("Sounds/") + folder)) {
      EXPECT_TRUE(res.clip) << res.path;
      found.insert(res.path.substr(std::string("Sounds/").size()));
    }
  EXPECT_EQ(found, expected);
  const std::set<std::string> names = {"music_runner", "Music", "Cut", "getSatrs", "LevelComplete",
                                       "Aplodismentu", "lose", "FlyCoins", "UIClick", "dh-1"};
  std::set<std::string> recipeNames;
  for (const soundgen::Recipe& r : soundgen::Recipes()) recipeNames.insert(r.name);
  EXPECT_EQ(recipeNames, names);
}

}  // namespace
