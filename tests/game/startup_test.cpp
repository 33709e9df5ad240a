// The start-up scene as a player's run goes through it: the logo, then the first
// scene, with the sound of the start-up scene's audio object all the way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/app/app.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

using namespace Prototype::AudioCore;

TEST(StartupTest, TheAudioObjectAndItsSourcesOutliveTheLogoAndTheFirstScene) {
  const test_support::TempDir dir;
  engine::RunOptions options;
  options.prefsPath = dir.prefsFile().string();
  engine::GameHooks hooks = game::Hooks();
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  ASSERT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  ASSERT_EQ(e.activeScene().name, "Startup");

  const engine::Ref<engine::GameObject> audio = e.Find("Audio");
  ASSERT_TRUE(audio);
  ASSERT_EQ(AudioController::srcParrent->get(), audio.get());
  struct Original {
    StreamGroup group;
    SourceRef source;
    const engine::AudioSource* at;
  };
  std::vector<Original> originals;
  for (StreamGroup group : {StreamGroup::Music, StreamGroup::Voice}) {
    const SourceList& pool = StreamGroupManagement::GetStreamContainer(group);
    ASSERT_EQ(pool.size(), 1u);
    originals.push_back({group, pool[0], pool[0].get()});
  }

  std::vector<std::string> scenes{e.activeScene().name};
  for (int frame = 0; frame < 600 && scenes.back() != "Game"; ++frame) {
    test_support::StepFrames(e, 1);
    if (e.activeScene().name != scenes.back()) scenes.push_back(e.activeScene().name);
  }
  ASSERT_EQ(scenes, (std::vector<std::string>{"Startup", "Logo", "Game"}));
  test_support::StepFrames(e, 30);

  EXPECT_TRUE(audio);
  EXPECT_EQ(AudioController::srcParrent->get(), audio.get());
  for (const Original& o : originals) {
    SCOPED_TRACE(std::string(StreamGroupName(o.group)));
    EXPECT_TRUE(o.source);
    // A sound now plays on the source the start-up scene made, not on one the pool mends in.
    SourceRef played;
    EXPECT_GT(AudioController::PlaySound("music_runner", played, o.group), 0.0f);
    EXPECT_EQ(played.get(), o.at);
    EXPECT_EQ(StreamGroupManagement::GetStreamContainer(o.group).size(), 1u);
  }
}

}  // namespace
