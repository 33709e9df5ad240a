// The pools of sources per group: handing out, replacing, growing and reusing,
// locks, volume factors, mute, pause, release and the remaining time.
#include "tests/prototype/audio/fixtures.h"

namespace audio_layer_test {
namespace {

using engine::AudioSource;

// Exercises the pool of sources behind each group, partly through AudioController and partly by
// calling the stream classes directly. A play request asks GetStream for a source: FX takes the
// first free one or adds another, while Voice and Music reuse their only one unless it is locked.
// The clip lengths of 2, 3 and 1 seconds decide which sources are free after a given Run. Tests
// index the pools by position, so they rely on new sources being added at the end.
class PoolTest : public AudioLayerTest {
 protected:
  PoolTest() {
    Sound("a", 2.0);
    Sound("b", 3.0);
    Sound("loop", 1.0);
    Boot();
  }
  static ClipRef Clip(const std::string& name) { return LanguageAudio::GetSoundByName(name); }
};

TEST_F(PoolTest, InitGivesEachGroupOneSourceOnItsObject) {
  for (StreamGroup group : AudioController::AvailableGroups()) {
    SCOPED_TRACE(std::string(StreamGroupName(group)));
    ASSERT_EQ(Pool(group).size(), 1u);
    EXPECT_EQ(&Pool(group)[0]->gameObject(), AudioController::srcParrent->get());
    EXPECT_FALSE(Pool(group)[0]->playOnAwake);
  }
  EXPECT_EQ(AudioController::srcParrent->get()->name(), "Audio");
  // The parent is the scene's own object here, so it goes away with its scene, unlike the one made
  // without AudioCoreInit.
  EXPECT_FALSE(AudioController::srcParrent->get()->persistent());
}

TEST_F(PoolTest, FxGrowsWhileAllAreBusyAndReusesTheFirstFreeOne) {
  SourceRef first, second, third;
  AudioController::PlaySound("a", first);
  AudioController::PlaySound("b", second);
  AudioController::PlaySound("a", third);
  EXPECT_EQ(Pool(StreamGroup::FX).size(), 3u);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  Run(2.5);  // both "a" are over and back at 0; "b" still plays
  SourceRef next;
  AudioController::PlaySound("b", next);
  // The 3 s sound on the second source has half a second left, so the search takes the first
  // source, then skips to the third.
  EXPECT_EQ(next, first);
  AudioController::PlaySound("b", next);
  EXPECT_EQ(next, third);
  EXPECT_EQ(Pool(StreamGroup::FX).size(), 3u);
}

TEST_F(PoolTest, PausedOrStoppedAwayFromTheStartCountsAsBusy) {
  AudioSource* fx = Pool(StreamGroup::FX)[0].get();
  AudioController::PlaySound("b");
  Run(0.5);
  fx->Pause();
  EXPECT_TRUE(AudioController::IsPlaying(fx));
  // This call also adds the second source, which the steps below fetch by its index.
  EXPECT_NE(AudioSourceManagement::GetStream(StreamGroup::FX), fx);

  AudioSource* other = Pool(StreamGroup::FX)[1].get();
  other->Stop();
  other->clip = Clip("b");
  // Stopped but standing at 1 s: the position alone makes the source count as busy, so a sound
  // held part way is not overwritten.
  other->SetTime(1.0f);
  EXPECT_FALSE(other->isPlaying());
  EXPECT_TRUE(AudioController::IsPlaying(other));
  AudioSource* got = AudioSourceManagement::GetStream(StreamGroup::FX);
  EXPECT_NE(got, fx);
  EXPECT_NE(got, other);
  EXPECT_EQ(Pool(StreamGroup::FX).size(), 3u);
}

TEST_F(PoolTest, SingleStreamGroupsReplaceTheirSoundOnTheSameSource) {
  for (StreamGroup group : {StreamGroup::Voice, StreamGroup::Music}) {
    SCOPED_TRACE(std::string(StreamGroupName(group)));
    SourceRef first, second;
    AudioController::PlaySound("b", first, group);
    // Gives the first sound a position other than 0, so that the 0 below shows a fresh start.
    Run(0.25);
    AudioController::PlaySound("a", second, group);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ClipName(second.get()), "a");
    EXPECT_EQ(second->time(), 0.0f);
    EXPECT_EQ(Pool(group).size(), 1u);
  }
}

TEST_F(PoolTest, LockedSingleSourceIsRefusedWithTheErrorLine) {
  AudioSource* music = Pool(StreamGroup::Music)[0].get();
  AudioSourceManagement::LockStream(music, true);
  AudioSourceManagement::LockStream(music, true);
  // Locking the same source twice leaves one entry, which is why the single unlock at the end
  // frees it.
  EXPECT_EQ(AudioController::lockedStreams->size(), 1u);
  engine::LogCapture log;
  EXPECT_EQ(AudioSourceManagement::GetStream(StreamGroup::Music), nullptr);
  EXPECT_EQ(AudioController::PlayMusic("a"), 0.0f);
  // One line comes from the direct GetStream call and one from PlayMusic.
  EXPECT_EQ(log.Count("Couldn't play sound on group Music (is_single = True), but streams were locked or paused"), 2);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(Pool(StreamGroup::Music).size(), 1u);

  // A locked FX source is passed over for a new one instead.
  AudioSourceManagement::LockStream(Pool(StreamGroup::FX)[0].get(), true);
  AudioSource* fx = AudioSourceManagement::GetStream(StreamGroup::FX);
  ASSERT_EQ(Pool(StreamGroup::FX).size(), 2u);
  EXPECT_EQ(fx, Pool(StreamGroup::FX)[1].get());

  AudioSourceManagement::LockStream(music, false);
  EXPECT_EQ(AudioSourceManagement::GetStream(StreamGroup::Music), music);
}

TEST_F(PoolTest, VolumeIsTheSettingTimesTheSoundsOwnOrTheGroupFactor) {
  AudioSettings::musicVol = 0.5f;
  struct Case {
    StreamGroup group;
    float volume;
    float expected;
  };
  // A volume of -1 stands for none given and picks the group's factor, so music gets 0.5 * 0.8 =
  // 0.4. A volume of 0 is a real value and gives silence.
  const Case cases[] = {
      {StreamGroup::Music, -1.0f, 0.4f}, {StreamGroup::Music, 1.0f, 0.5f}, {StreamGroup::Music, 0.0f, 0.0f},
      {StreamGroup::FX, -1.0f, 0.8f},    {StreamGroup::Voice, -1.0f, 1.0f}, {StreamGroup::FX, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StreamGroupName(c.group)) + " at " + std::to_string(c.volume));
    SourceRef src;
    EXPECT_FLOAT_EQ(AudioController::PlaySound(Clip("a"), src, c.group, c.volume), 2.0f);
    EXPECT_FLOAT_EQ(src->volume, c.expected);
  }
  // By name the default is the sound's own factor 1, by clip the group's.
  SourceRef byName, byClip;
  AudioController::PlaySound("a", byName);
  AudioController::PlaySound(Clip("a"), byClip);
  EXPECT_FLOAT_EQ(byName->volume, 1.0f);
  EXPECT_FLOAT_EQ(byClip->volume, 0.8f);

  // A new factor applies at once, as the override, to every source of the group.
  StreamGroupManagement::SetGroupVolume(0.5f, StreamGroup::FX);
  // The sound started by name at 1.0 drops to 0.5 too, so its own factor does not outlast the
  // change.
  for (const SourceRef& s : Pool(StreamGroup::FX)) EXPECT_FLOAT_EQ(s->volume, 0.5f);
  SourceRef later;
  AudioController::PlaySound(Clip("a"), later);
  EXPECT_FLOAT_EQ(later->volume, 0.5f);
}

TEST_F(PoolTest, SwitchedOffGroupPlaysMutedAndSwitchingMutesRunningSources) {
  AudioSettings::soundsON = false;
  SourceRef fx;
  // A switched-off group still takes a source and returns the full length. Only a refused or
  // missing sound returns 0.
  EXPECT_FLOAT_EQ(AudioController::PlaySound("b", fx), 3.0f);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_TRUE(fx->mute);
  SourceRef music;
  AudioController::PlayMusic("loop");
  music = Pool(StreamGroup::Music)[0];
  EXPECT_FALSE(music->mute);

  AudioController::EnableSounds(true);
  EXPECT_FALSE(fx->mute);
  AudioController::EnableMusic(false);
  EXPECT_TRUE(music->mute);
  // Each switch reaches its own side only: muting the music leaves the effect audible.
  EXPECT_FALSE(fx->mute);
}

TEST_F(PoolTest, PausingListsThePlayingSourcesAndResumeEmptiesTheList) {
  SourceRef one, two;
  AudioController::PlaySound("b", one);
  AudioController::PlaySound("b", two);
  ASSERT_EQ(Pool(StreamGroup::FX).size(), 2u);
  AudioController::PlaySound("a");  // a third, running out before the pause
  Run(2.5);
  // A reference to the live list, so the sizes below follow each pause and resume.
  const SourceList& paused = StreamGroupManagement::GetStreamContainer(StreamGroup::FX, true);

  StreamGroupManagement::PauseStreams(true, StreamGroup::FX);
  EXPECT_EQ(paused.size(), 2u);
  EXPECT_TRUE(AudioController::IsPaused(one.get(), StreamGroup::FX));
  StreamGroupManagement::PauseStreams(true, StreamGroup::FX);  // paused ones still count as playing
  // The second pause appends the same two sources again without looking for duplicates, so 2 + 2 =
  // 4.
  EXPECT_EQ(paused.size(), 4u);
  EXPECT_FALSE(one->isPlaying());
  const float at = one->time();
  // Each "b" had 0.5 s left at the pause, so a source that was not held would run out during this
  // second.
  Run(1.0);
  EXPECT_FLOAT_EQ(one->time(), at);

  StreamGroupManagement::PauseStreams(false, StreamGroup::FX);
  EXPECT_TRUE(paused.empty());
  EXPECT_TRUE(one->isPlaying());
  EXPECT_TRUE(two->isPlaying());
  EXPECT_FLOAT_EQ(one->time(), at);  // listed twice, still resumed where it was, not started over
  EXPECT_FALSE(AudioController::IsPaused(one.get(), StreamGroup::FX));
}

TEST_F(PoolTest, RemainingTimeCountsNonLoopingSoundsOnly) {
  EXPECT_FLOAT_EQ(StreamGroupManagement::GetSoundsEndTime(StreamGroup::FX), 0.0f);
  AudioController::PlaySound("loop", StreamGroup::FX, 1.0f, true);
  Run(0.5);
  // The looping sound is playing but has no end, so it adds nothing to the remaining time.
  EXPECT_FLOAT_EQ(StreamGroupManagement::GetSoundsEndTime(StreamGroup::FX), 0.0f);
  AudioController::PlaySound("b");
  AudioController::PlaySound("a");
  Run(1.0);
  // After one second "b" has 2 s left and "a" has 1 s. The result is the longest of them, not the
  // sum.
  EXPECT_NEAR(StreamGroupManagement::GetSoundsEndTime(StreamGroup::FX), 2.0f, 1e-3f);
}

TEST_F(PoolTest, ReleasedSourcesStayInThePoolAndTheFirstIsReused) {
  AudioController::PlaySound("b");
  AudioController::PlaySound("b");
  StreamGroupManagement::ReleaseSources(StreamGroup::FX);
  for (const SourceRef& s : Pool(StreamGroup::FX)) {
    EXPECT_FALSE(s->isPlaying());
    // Without its clip a source counts as free again, so the next sound takes the first one and
    // the pool stays at two.
    EXPECT_EQ(s->clip, nullptr);
  }
  SourceRef next;
  AudioController::PlaySound("a", next);
  EXPECT_EQ(next, Pool(StreamGroup::FX)[0]);
  EXPECT_EQ(Pool(StreamGroup::FX).size(), 2u);
}

TEST_F(PoolTest, FindsSourcesByExactClipName) {
  AudioController::PlayVoice("a");
  EXPECT_EQ(AudioSourceManagement::GetStreams("a", Pool(StreamGroup::Voice)).size(), 1u);
  EXPECT_TRUE(AudioSourceManagement::GetStreams("A", Pool(StreamGroup::Voice)).empty());
}

// ---------------------------------------------------------------- without AudioCoreInit

class BareProgramRunTest : public AudioLayerTest {
 protected:
  // Writes a sound but does not boot, so no scene object offers a parent for the sources.
  BareProgramRunTest() { Sound("a", 2.0); }
};

TEST_F(BareProgramRunTest, FirstSoundBringsUpAPersistentParentAndOneSourcePerGroup) {
  // Loads the library alone. Without it the name would not resolve, and no source would be asked
  // for.
  LanguageAudio::Init();
  SourceRef first, second;
  EXPECT_FLOAT_EQ(AudioController::PlaySound("a", first, StreamGroup::Voice), 2.0f);
  ASSERT_TRUE(AudioController::srcParrent->get());
  EXPECT_EQ(AudioController::srcParrent->get()->name(), "AudioSources");
  EXPECT_TRUE(AudioController::srcParrent->get()->persistent());
  // Only Voice was asked for, yet bringing up the parent gives every group its source.
  for (StreamGroup group : AudioController::AvailableGroups()) EXPECT_EQ(Pool(group).size(), 1u);
  AudioController::PlaySound("a", second, StreamGroup::Voice);
  EXPECT_EQ(first, second);
}

TEST_F(BareProgramRunTest, SourcesDestroyedWithTheirObjectAreReplaced) {
  engine::GameObject* first = Boot("Scene 1 audio");
  const SourceRef old = Pool(StreamGroup::Music)[0];
  AudioController::PlayMusic("a");
  engine.Destroy(first);
  // Lets one update pass, so that the destruction has taken effect before the check.
  Run(kFrame);
  // A SourceRef does not keep its source alive; it turns empty when the object goes.
  EXPECT_FALSE(old);

  // The next scene's AudioCoreInit gives the single-stream groups live sources on its object.
  engine::GameObject* second = Boot("Scene 2 audio");
  for (StreamGroup group : AudioController::AvailableGroups()) {
    SCOPED_TRACE(std::string(StreamGroupName(group)));
    // Counts live entries rather than the size, since a pool may still hold empty references to
    // destroyed sources.
    EXPECT_EQ(LiveCount(Pool(group)), 1);
    AudioSource* src = AudioSourceManagement::GetStream(group);
    ASSERT_TRUE(src);
    EXPECT_EQ(&src->gameObject(), second);
  }

  // Without one, the first sound brings up the persistent parent.
  engine.Destroy(second);
  Run(kFrame);
  SourceRef music;
  EXPECT_FLOAT_EQ(AudioController::PlaySound("a", music, StreamGroup::Music), 2.0f);
  ASSERT_TRUE(music);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(LiveCount(Pool(StreamGroup::Music)), 1);
  // The new parent is the layer's own and persistent, so this source no longer depends on a scene
  // object.
  EXPECT_EQ(music->gameObject().name(), "AudioSources");
  EXPECT_TRUE(music->gameObject().persistent());
}

}  // namespace
}  // namespace audio_layer_test
