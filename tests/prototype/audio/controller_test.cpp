// The controller's operations: playing by name and clip, timed lists on a
// reserved source, the music cross-fade, stopping by name, release and pause.
#include "tests/prototype/audio/fixtures.h"

namespace audio_layer_test {
namespace {

using engine::AudioSource;

// Drives AudioController from outside and reads the results back from the pooled sources, the
// tween containers, the lock list and the captured log. The constructor writes clips of 2, 3 and
// 10 seconds before it boots the layer, because the boot is what loads the sound folder. The tests
// then start sounds, advance the engine in steps of kFrame through Run, and compare clip, volume
// and position at chosen moments. The clip lengths serve as the clock of the timed tests, so
// changing one shifts the expected numbers.
class ControllerTest : public AudioLayerTest {
 protected:
  ControllerTest() {
    Sound("a", 2.0);
    Sound("b", 3.0);
    Sound("long", 10.0);
    Boot();
  }
  static AudioSource* Music() { return Pool(StreamGroup::Music)[0].get(); }
};

TEST_F(ControllerTest, MissingNamesAndClipsLogAndTakeNoSource) {
  struct Case {
    std::string name;
    engine::LogLevel level;
    std::string line;
  };
  const Case cases[] = {
      {"", engine::LogLevel::Info, "Play sound called with null argument"},
      {"nope", engine::LogLevel::Error, "Не знайдено звука"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    SourceRef src;
    EXPECT_EQ(AudioController::PlaySound(c.name, src), 0.0f);
    EXPECT_FALSE(src);
    // Ends the test on any other count, because the next two checks index the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, c.line);
    EXPECT_EQ(log.lines()[0].level, c.level);
  }
  engine::LogCapture log;
  EXPECT_EQ(AudioController::PlaySound(ClipRef{}), 0.0f);
  EXPECT_TRUE(log.Contains("Не знайдено звука"));
  // Boot already gave FX one source, so a size of 1 and an idle source show that the failed calls
  // neither added nor started one.
  EXPECT_EQ(Pool(StreamGroup::FX).size(), 1u);
  EXPECT_FALSE(AudioController::IsPlaying(Pool(StreamGroup::FX)[0].get()));
}

TEST_F(ControllerTest, DefaultsOfSoundMusicAndVoice) {
  AudioSettings::soundsVol = 0.5f;
  AudioSettings::musicVol = 0.5f;
  SourceRef fx;
  EXPECT_FLOAT_EQ(AudioController::PlaySound("b", fx), 3.0f);
  // An effect played by name has the factor 1, so the setting alone gives 0.5.
  EXPECT_FLOAT_EQ(fx->volume, 0.5f);
  EXPECT_FALSE(fx->loop);

  EXPECT_FLOAT_EQ(AudioController::PlayMusic("long"), 10.0f);
  // Music takes its group's factor of 0.8 instead: 0.5 * 0.8 = 0.4.
  EXPECT_FLOAT_EQ(Music()->volume, 0.4f);
  EXPECT_TRUE(Music()->loop);
  EXPECT_TRUE(Music()->isPlaying());
  // Moves the position off 0, so that the check for 0 below proves a restart.
  Run(1.0);
  // The next music takes over the same source at once.
  EXPECT_FLOAT_EQ(AudioController::PlayMusic("b"), 3.0f);
  EXPECT_EQ(ClipName(Music()), "b");
  EXPECT_EQ(Music()->time(), 0.0f);
  EXPECT_EQ(Pool(StreamGroup::Music).size(), 1u);

  EXPECT_FLOAT_EQ(AudioController::PlayVoice("a"), 2.0f);
  EXPECT_FLOAT_EQ(Pool(StreamGroup::Voice)[0]->volume, 0.5f);
}

TEST_F(ControllerTest, ListStartsEachSoundAtItsPlaceOnOneReservedSource) {
  SourceRef src;
  engine::Sequence sequence;
  // 2.0 for "a", 1.5 for the pause, 3.0 for "b" and one interval of 0.2 between the two sounds
  // make 6.7. That puts the start of "b" at 2.0 + 1.5 + 0.2 = 3.7 s.
  EXPECT_NEAR(AudioController::PlaySound({"a", "||1.5", "b"}, src, sequence, 0.2f), 6.7f, 1e-5f);
  ASSERT_TRUE(src);
  EXPECT_TRUE(AudioController::IsLocked(src.get()));
  EXPECT_EQ(TweensManagement::GetTweenContainer(StreamGroup::FX), SequenceList{sequence});

  Run(kFrame);  // the first step runs at the first update, 0 s into the list
  EXPECT_EQ(ClipName(src.get()), "a");
  EXPECT_TRUE(src->isPlaying());
  EXPECT_FLOAT_EQ(src->volume, 0.8f);  // the group's factor
  // Other FX sounds go to other sources meanwhile.
  SourceRef other;
  AudioController::PlaySound("b", other);
  EXPECT_NE(other, src);

  // One frame has already run, so 235 more make 236 / 64 = 3.6875 s, the last update before "b" is
  // due.
  Run(236 * kFrame - kFrame);  // 3.6875 s
  EXPECT_EQ(ClipName(src.get()), "a");
  // Sound "a" ended at 2 s. Through the gap the source is silent but stays locked, so the list
  // still has it when "b" is due.
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(AudioController::IsLocked(src.get()));
  Run(kFrame);  // 3.703125 s: past 3.7
  EXPECT_EQ(ClipName(src.get()), "b");
  EXPECT_TRUE(src->isPlaying());
  // Over once the last sound has started: the source is free again and the list is gone.
  EXPECT_FALSE(AudioController::IsLocked(src.get()));
  EXPECT_TRUE(TweensManagement::GetTweenContainer(StreamGroup::FX).empty());
}

TEST_F(ControllerTest, ListLengthSumsFoundClipsIntervalsAndPauses) {
  struct Case {
    std::vector<std::string> names;
    float interval;
    float expected;
    std::vector<std::string> lines;
  };
  // The interval counts between found sounds only: with "nope" in the middle, 2.0 + 0.5 + 3.0 =
  // 5.5, and with a closing pause of 2, still one interval, 7.5.
  const Case cases[] = {
      {{"nope"}, 0.0f, 0.0f, {"Sound nope is null"}},
      {{"a", "nope", "b"}, 0.5f, 5.5f, {"Sound nope is null"}},
      {{"a", "||x", "b"}, 0.0f, 5.0f, {}},       // an unreadable pause adds nothing
      {{"a", "b", "||2"}, 0.5f, 7.5f, {}},       // a closing pause counts in the length
      {{"|", "A"}, 0.0f, 2.0f, {"Sound | is null"}},  // too short for a pause; names ignore case
      {{}, 0.3f, 0.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    engine::LogCapture log;
    SourceRef src;
    engine::Sequence sequence;
    EXPECT_FLOAT_EQ(AudioController::PlaySound(c.names, src, sequence, c.interval), c.expected);
    // Compares the whole log, so the rows with no expected lines also prove that nothing was
    // reported.
    EXPECT_EQ(log.Texts(), c.lines);
    AudioController::Release();
  }
}

TEST_F(ControllerTest, VoiceListHoldsTheOnlyVoiceSourceUntilItsLastSoundStarts) {
  SourceRef src;
  engine::Sequence sequence;
  AudioController::PlaySound({"a", "b"}, src, sequence, 0.0f, StreamGroup::Voice);
  Run(1.0);
  {
    engine::LogCapture log;
    // One second in, "a" still plays and the list holds the lock. A group with a single source
    // cannot grow, so the call is refused with length 0 and "a" goes on.
    EXPECT_EQ(AudioController::PlayVoice("long"), 0.0f);
    EXPECT_TRUE(
        log.Contains("Couldn't play sound on group Voice (is_single = True), but streams were locked or paused"));
    EXPECT_EQ(ClipName(src.get()), "a");
  }
  Run(1.0);  // 2 s: "b" has started
  EXPECT_EQ(ClipName(src.get()), "b");
  // The start of the last sound ended the list and its lock, so "long" may now cut "b" short on
  // the same source.
  EXPECT_FLOAT_EQ(AudioController::PlayVoice("long"), 10.0f);
  EXPECT_EQ(ClipName(src.get()), "long");
  EXPECT_EQ(Pool(StreamGroup::Voice).size(), 1u);
}

TEST_F(ControllerTest, CrossFadeOutSwitchesAndBackIn) {
  AudioController::PlayMusic("long");
  AudioSource* music = Music();
  ASSERT_FLOAT_EQ(music->volume, 0.8f);
  AudioController::CrossFadeMusic("b");
  EXPECT_EQ(TweensManagement::GetTweenContainer(StreamGroup::Music).size(), 1u);
  // Stops one frame before the midpoint, at 31 / 64 = 0.484375 s, where the old clip must still be
  // audible on its way down.
  Run(0.5 - kFrame);
  EXPECT_EQ(ClipName(music), "long");
  EXPECT_GT(music->volume, 0.0f);
  EXPECT_LT(music->volume, 0.8f);
  Run(kFrame);  // 0.5 s
  EXPECT_FLOAT_EQ(music->volume, 0.0f);
  EXPECT_EQ(ClipName(music), "b");
  EXPECT_TRUE(music->isPlaying());
  Run(0.5);  // 1.0 s
  EXPECT_FLOAT_EQ(music->volume, 0.8f);
  EXPECT_TRUE(music->loop);
  EXPECT_FALSE(AudioController::IsLocked(music));
  EXPECT_TRUE(TweensManagement::GetTweenContainer(StreamGroup::Music).empty());

  // A name the library does not know fades the same music out and in again.
  AudioController::CrossFadeMusic("nope", 0.25f);
  // The shorter fade is over by then, so the volume has to be back at 0.8, not somewhere on the
  // way.
  Run(0.5);
  EXPECT_EQ(ClipName(music), "b");
  EXPECT_FLOAT_EQ(music->volume, 0.8f);
}

TEST_F(ControllerTest, ReleaseEndsListsAndFadesAndStopsAllButTheMusicWhenAsked) {
  SourceRef fx, voice, listed;
  engine::Sequence list;
  AudioController::PlaySound("long", fx, StreamGroup::FX, 1.0f, true);
  AudioController::PlayVoice("long");
  // PlayVoice was called without a SourceRef, so the source is fetched from the pool, where Voice
  // has just one.
  voice = Pool(StreamGroup::Voice)[0];
  AudioController::PlayMusic("long");
  AudioController::PlaySound({"a", "b", "a"}, listed, list, 0.0f);
  Run(0.5);
  AudioController::CrossFadeMusic("b");
  // A quarter second into the fade the clip is still "long", as the switch comes at 0.5 s. Release
  // therefore has to make the switch itself.
  Run(0.25);

  AudioController::Release(true);
  for (const SourceRef& s : {fx, voice, listed}) {
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->clip, nullptr);
  }
  EXPECT_TRUE(AudioController::lockedStreams->empty());
  for (StreamGroup group : AudioController::AvailableGroups())
    EXPECT_TRUE(TweensManagement::GetTweenContainer(group).empty());
  EXPECT_FALSE(list.IsActive());
  // The cross-fade was completed: the new music plays at the old volume.
  EXPECT_TRUE(Music()->isPlaying());
  EXPECT_EQ(ClipName(Music()), "b");
  EXPECT_FLOAT_EQ(Music()->volume, 0.8f);
  Run(0.5);
  EXPECT_TRUE(Music()->isPlaying());

  AudioController::Release(false);
  EXPECT_FALSE(Music()->isPlaying());
  EXPECT_EQ(Music()->clip, nullptr);
}

TEST_F(ControllerTest, PauseAndResumeHoldSoundsAndListsAndTellSubscribers) {
  std::vector<bool> told;
  // The handler holds a reference to the local list, so it must be unsubscribed before the test
  // returns. The fixture's address is the key for that.
  AudioController::OnPause.Subscribe(this, [&](bool paused) { told.push_back(paused); });
  SourceRef fx, listed;
  engine::Sequence list;
  AudioController::PlaySound("long", fx);
  AudioController::PlaySound({"a", "b"}, listed, list, 0.0f, StreamGroup::Voice);
  Run(0.5);

  for (int round = 0; round < 2; ++round) {  // list time: 0.5 s, then 1.0 s
    SCOPED_TRACE(round);
    AudioController::Pause(true);
    const float at = fx->time();
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_FALSE(list.IsPlaying());
    // Longer than "a" lasts: a list that kept running would have moved on to "b" during this wait.
    Run(3.0);
    EXPECT_FLOAT_EQ(fx->time(), at);
    EXPECT_EQ(ClipName(listed.get()), "a");
    AudioController::Pause(false);
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_TRUE(listed->isPlaying());
    EXPECT_TRUE(list.IsPlaying());
    Run(0.5);
    EXPECT_NEAR(fx->time(), at + 0.5f, 1e-3f);
  }
  // Only the three half seconds outside the pauses count, so the list stands at 1.5 s and "b" is
  // not due until 2.0 s.
  EXPECT_EQ(ClipName(listed.get()), "a");
  Run(0.5);  // 2.0 s of list time
  EXPECT_EQ(ClipName(listed.get()), "b");
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
  AudioController::OnPause.UnsubscribeKey(this);
}

TEST_F(ControllerTest, StopAndTestByExactName) {
  AudioController::PlaySound("a");
  AudioController::PlayVoice("b");
  AudioController::PlayMusic("a");
  EXPECT_TRUE(AudioController::IsSoundPlaying("a"));
  // Looking up a sound to play ignores case, but testing and stopping compare the clip's name
  // exactly.
  EXPECT_FALSE(AudioController::IsSoundPlaying("A"));
  EXPECT_FALSE(AudioController::IsSoundPlaying("a", StreamGroup::Voice));
  EXPECT_TRUE(AudioController::IsSoundPlaying("a", StreamGroup::Music));

  AudioController::StopSound("A");
  EXPECT_TRUE(AudioController::IsSoundPlaying("a", StreamGroup::FX));
  AudioController::StopSound("a", StreamGroup::FX);
  EXPECT_FALSE(AudioController::IsSoundPlaying("a", StreamGroup::FX));
  EXPECT_TRUE(AudioController::IsSoundPlaying("a", StreamGroup::Music));
  // Without a group the call reaches the music as well, while "b" on Voice goes on.
  AudioController::StopSound("a");
  EXPECT_FALSE(AudioController::IsSoundPlaying("a"));
  EXPECT_EQ(Music()->clip, nullptr);
  EXPECT_TRUE(AudioController::IsSoundPlaying("b"));
}

TEST_F(ControllerTest, NewSettingVolumeIsBaseTimesTheValueHandedIn) {
  AudioController::PlayMusic("long");
  SourceRef fx;
  AudioController::PlaySound("long", fx);
  AudioSettings::musicVol = 0.5f;
  AudioController::SetMusicVolume(0.5f);
  // The setting 0.5 times the 0.5 handed in gives 0.25. The group's 0.8 plays no part, as it would
  // make 0.2.
  EXPECT_FLOAT_EQ(Music()->volume, 0.25f);
  EXPECT_FLOAT_EQ(fx->volume, 1.0f);
  AudioController::SetSoundsVolume(0.5f);
  EXPECT_FLOAT_EQ(fx->volume, 0.5f);
  EXPECT_FLOAT_EQ(Music()->volume, 0.25f);
}

}  // namespace
}  // namespace audio_layer_test
