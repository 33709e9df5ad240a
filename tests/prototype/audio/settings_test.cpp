// The player's audio settings and their controls: read once per program run,
// written through at once, the volume slider, the switch button, the test player.
#include <functional>

#include "platform/data/data.h"
#include "tests/prototype/audio/fixtures.h"

namespace audio_layer_test {
namespace {

using engine::AudioSource;

// Checks that the stored audio settings, the AudioSettings getters and setters, the playing
// sources and the UI controls stay in step. A test that needs stored values puts them into
// engine.prefs() before Boot(), since booting is when they are read. It then calls a setter or
// works a control and compares the getters, a source's volume or mute, and the file reread through
// Stored(). The two clips made in the constructor give the lengths 4.0 and 0.8 that later checks
// expect.
class SettingsTest : public AudioLayerTest {
 protected:
  SettingsTest() {
    Sound("Music", 4.0);
    Sound("dh-1", 0.8);
  }
  // The store as a later program run would find it on disk.
  std::unique_ptr<engine::Preferences> Stored() {
    // A second Preferences object on the same file sees only what has been saved, so a setter that
    // changed just the values held by engine.prefs() would fail the checks made through it.
    auto prefs = std::make_unique<engine::Preferences>();
    prefs->Open(dir.prefsFile());
    return prefs;
  }
  // Music is expected in the first source of its pool. The index is valid only once the pool has a
  // source, so call this after Boot().
  static AudioSource* MusicSource() { return Pool(StreamGroup::Music)[0].get(); }
};

TEST_F(SettingsTest, FirstRunHasEverythingOnAtFullVolumeAndNoLanguage) {
  Boot();
  EXPECT_TRUE(*AudioSettings::actual);
  EXPECT_TRUE(AudioSettings::IsMusicEnabled());
  EXPECT_TRUE(AudioSettings::IsSoundsEnabled());
  EXPECT_FLOAT_EQ(AudioSettings::GetMusicVol(), 1.0f);
  EXPECT_FLOAT_EQ(AudioSettings::GetSoundsVol(), 1.0f);
  EXPECT_EQ(AudioSettings::GetCurrentLang(), -1);
}

// Only the first Boot() reads the values: sounds_vol is stored as 0.3 and later as 0.9, yet the
// getter keeps 0.3 through a second Boot() and gives 0.9 only under a new Engine.
TEST_F(SettingsTest, StoreIsReadOncePerProgramRun) {
  engine.prefs().SetInt("music_on", 0);
  engine.prefs().SetInt("sounds_on", 7);  // anything but 0 is on
  engine.prefs().SetFloat("sounds_vol", 0.3f);
  engine.prefs().SetInt("CurrentLanguage", 2);
  Boot();
  EXPECT_FALSE(AudioSettings::IsMusicEnabled());
  EXPECT_TRUE(AudioSettings::IsSoundsEnabled());
  EXPECT_FLOAT_EQ(AudioSettings::GetSoundsVol(), 0.3f);
  // music_vol was not stored, so a missing key falls back to 1 even when other keys are present.
  EXPECT_FLOAT_EQ(AudioSettings::GetMusicVol(), 1.0f);
  EXPECT_EQ(AudioSettings::GetCurrentLang(), 2);

  // A later scene's AudioCoreInit keeps the values but takes over the pool and reloads the sounds.
  engine.prefs().SetFloat("sounds_vol", 0.9f);
  // The next engine opens the file afresh, so 0.9 has to be on disk by then.
  engine.prefs().Save();
  // Added after the first boot, so finding it below shows that the second boot reloaded the
  // sounds. The lookup as "later" also shows that a capital makes no difference.
  Sound("Later", 1.0);
  engine::GameObject* second = Boot("Audio 2");
  EXPECT_FLOAT_EQ(AudioSettings::GetSoundsVol(), 0.3f);
  EXPECT_EQ(AudioController::srcParrent->get(), second);
  EXPECT_TRUE(LanguageAudio::GetSoundByName("later"));

  {
    // A second Engine in the same process plays the restart: the flag reads false again, and the
    // next AudioCoreInit reads the store.
    engine::Engine nextRun;
    dir.OpenPrefs(nextRun);
    EXPECT_FALSE(*AudioSettings::actual);
    nextRun.CreateObject("Audio")->AddComponent<Prototype::AudioCoreInit>();
    EXPECT_FLOAT_EQ(AudioSettings::GetSoundsVol(), 0.9f);
  }
}

TEST_F(SettingsTest, EverySetterWritesThroughAtOnce) {
  Boot();
  struct Case {
    const char* key;
    std::function<void()> set;
    engine::Preferences::Value stored;
  };
  // The order of the two sounds_on rows matters: sounds start on, so the first row writes 0 and
  // only then is the 1 of the second a real change.
  const Case cases[] = {
      {"music_on", [] { AudioSettings::EnableMusic(false); }, 0},
      {"sounds_on", [] { AudioSettings::EnableSounds(false); }, 0},
      {"sounds_on", [] { AudioSettings::EnableSounds(true); }, 1},
      {"music_vol", [] { AudioSettings::SetMusicVol(0.5f); }, 0.5f},
      {"sounds_vol", [] { AudioSettings::SetSoundsVol(0.25f); }, 0.25f},
      {"CurrentLanguage", [] { AudioSettings::SetCurrentLang(3); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    c.set();
    // Checked before the file is reread: the setter itself must have saved, as no frame and no
    // explicit Save() comes in between.
    EXPECT_FALSE(engine.prefs().dirty());
    const auto stored = Stored();
    ASSERT_TRUE(stored->HasKey(c.key));
    EXPECT_EQ(stored->values().at(c.key), c.stored);
  }
  EXPECT_FALSE(AudioSettings::IsMusicEnabled());
  EXPECT_EQ(AudioSettings::GetCurrentLang(), 3);
}

// PlayMusic starts at 0.8 times the setting, 0.8 * 1 = 0.8. SetMusicVol then puts the setting
// squared on the source already playing, 0.5 * 0.5 = 0.25, without the 0.8. Playing again returns
// to the first rule, 0.8 * 0.5 = 0.4. This test pins both rules, so a change to either path shows
// here.
TEST_F(SettingsTest, MusicVolumeSettingAppliesSquaredToRunningMusicAndOnceToLaterMusic) {
  Boot();
  AudioController::PlayMusic("Music");
  ASSERT_FLOAT_EQ(MusicSource()->volume, 0.8f);
  AudioSettings::SetMusicVol(0.5f);
  EXPECT_FLOAT_EQ(MusicSource()->volume, 0.25f);
  AudioController::PlayMusic("Music");
  EXPECT_FLOAT_EQ(MusicSource()->volume, 0.4f);
}

TEST_F(SettingsTest, MusicStoredOffStartsMutedUntilSwitchedOn) {
  engine.prefs().SetInt("music_on", 0);
  Boot();
  // The switch mutes and does not stop: PlayMusic still returns the clip's length and the source
  // runs silently, so switching on can make it heard by lifting the mute.
  EXPECT_FLOAT_EQ(AudioController::PlayMusic("Music"), 4.0f);
  EXPECT_TRUE(MusicSource()->isPlaying());
  EXPECT_TRUE(MusicSource()->mute);
  AudioSettings::EnableMusic(true);
  EXPECT_FALSE(MusicSource()->mute);
  // The default of -1 tells a missing key from a stored 0 or 1.
  EXPECT_EQ(Stored()->GetInt("music_on", -1), 1);
}

TEST_F(SettingsTest, SliderShowsItsVolumeAndMovingItStoresAndApplies) {
  engine.prefs().SetFloat("music_vol", 0.7f);
  Boot();
  AudioController::PlayMusic("Music");
  SourceRef fx;
  AudioController::PlaySound("dh-1", fx);
  struct Slot {
    StreamGroup group;
    engine::Slider* slider;
  };
  std::vector<Slot> slots;
  for (StreamGroup group : {StreamGroup::Music, StreamGroup::Voice}) {
    engine::GameObject* go = engine.CreateObject("Volume");
    auto* slider = go->AddComponent<engine::Slider>();
    auto* control = go->AddComponent<SetVolumeStreams>();
    control->group = group;
    slider->onValueChanged.AddListener([control](float) { control->SetVolume(); });
    slots.push_back({group, slider});
  }
  // The first frame puts the settings on the sliders, 0.7 from the store and 1 by default. The
  // listeners are already attached; if this step ran SetVolume(), the music would go to 0.7 * 0.7
  // = 0.49 instead of staying at 0.56.
  Run(kFrame);
  EXPECT_FLOAT_EQ(slots[0].slider->value(), 0.7f);
  EXPECT_FLOAT_EQ(slots[1].slider->value(), 1.0f);
  EXPECT_FLOAT_EQ(MusicSource()->volume, 0.7f * 0.8f);  // showing the value changes nothing

  slots[0].slider->SetValue(0.5f);
  EXPECT_FLOAT_EQ(Stored()->GetFloat("music_vol"), 0.5f);
  // 0.5 * 0.5, the same squared rule as the setter. The sound keeps 1.0 because the music setting
  // does not touch it.
  EXPECT_FLOAT_EQ(MusicSource()->volume, 0.25f);
  EXPECT_FLOAT_EQ(fx->volume, 1.0f);
  slots[1].slider->SetValue(0.4f);  // any group but Music is the sounds volume
  EXPECT_FLOAT_EQ(Stored()->GetFloat("sounds_vol"), 0.4f);
  EXPECT_FLOAT_EQ(fx->volume, 0.16f);
}

TEST_F(SettingsTest, SwitchButtonFlipsBothSwitchesAndShowsItsOwn) {
  auto on = std::make_shared<engine::Sprite>();
  auto off = std::make_shared<engine::Sprite>();
  const engine::Color green(0, 1, 0, 1), red(1, 0, 0, 1), white;
  struct Case {
    const char* what;
    StreamGroup group;
    bool pictures;
    bool musicOn, soundsOn;
    std::shared_ptr<engine::Sprite> shownBefore, shownAfter;
    engine::Color colourBefore, colourAfter;
  };
  // Music and sounds start unlike in each row, so a button that showed the wrong switch would
  // fail. In the second row sounds are off, so the FX button shows "off" and then "on", while
  // music goes the other way. Rows with pictures keep the white colour, as the sprite alone
  // carries the state.
  const Case cases[] = {
      {"music, pictures", StreamGroup::Music, true, true, false, on, off, white, white},
      {"sounds, pictures", StreamGroup::FX, true, true, false, off, on, white, white},
      {"music, tinted", StreamGroup::Music, false, false, true, nullptr, nullptr, red, green},
      {"voice, tinted", StreamGroup::Voice, false, false, true, nullptr, nullptr, green, red},
  };
  Boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One boot serves all the rows and SetEnable() leaves both switches flipped, so each row sets
    // its own start.
    AudioSettings::EnableMusic(c.musicOn);
    AudioSettings::EnableSounds(c.soundsOn);
    engine::GameObject* go = engine.CreateObject("Switch");
    auto* image = go->AddComponent<engine::UIImage>();
    auto* button = go->AddComponent<SwitchEnableStrems>();
    button->group = c.group;
    if (c.pictures) {
      button->enable = on;
      button->disable = off;
    } else {
      // With the other picture null the button falls back to tinting: the sprite stays null and
      // green or red shows the state.
      button->enable = on;  // one picture alone is not enough
    }
    Run(kFrame);
    EXPECT_EQ(image->sprite, c.shownBefore);
    EXPECT_EQ(image->color, c.colourBefore);

    // Each switch flips from its own value, so unlike switches stay unlike: true and false become
    // false and true.
    button->SetEnable();
    EXPECT_EQ(AudioSettings::IsMusicEnabled(), !c.musicOn);
    EXPECT_EQ(AudioSettings::IsSoundsEnabled(), !c.soundsOn);
    EXPECT_EQ(Stored()->GetInt("music_on", -1), c.musicOn ? 0 : 1);
    EXPECT_EQ(Stored()->GetInt("sounds_on", -1), c.soundsOn ? 0 : 1);
    EXPECT_EQ(image->sprite, c.shownAfter);
    EXPECT_EQ(image->color, c.colourAfter);
    engine.Destroy(go);
  }
}

TEST_F(SettingsTest, ControlsComeFromSceneData) {
  engine::RegisterUITypes();
  RegisterAudioTypes();
  // The slider's binding names SetVolumeStreams, which is listed after it, so a binding must work
  // whatever the order of the components.
  auto roots = test_support::BuildScene(engine, R"({"objects": [
    {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
    {"name": "MusicVolume", "components": [
      {"type": "Slider", "fields": {"onValueChanged": [
        {"target": "MusicVolume", "component": "SetVolumeStreams", "method": "SetVolume"}]}},
      {"type": "SetVolumeStreams", "fields": {"group": "Music"}}]},
    {"name": "SoundSwitch", "components": [
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"target": "SoundSwitch", "component": "SwitchEnableStrems", "method": "SetEnable"}]}},
      {"type": "SwitchEnableStrems", "fields": {"group": "FX"}}]}]})",
                                         "settings.json");
  // Asserted because the roots are indexed below, in the order of the text.
  ASSERT_EQ(roots.size(), 3u);
  Run(kFrame);
  EXPECT_EQ(AudioController::srcParrent->get(), roots[0]);
  auto* slider = roots[1]->GetComponent<engine::Slider>();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  slider->SetValue(0.3f);
  EXPECT_FLOAT_EQ(Stored()->GetFloat("music_vol"), 0.3f);
  roots[2]->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_FALSE(AudioSettings::IsMusicEnabled());
  EXPECT_FALSE(AudioSettings::IsSoundsEnabled());
  EXPECT_EQ(roots[2]->GetComponent<engine::UIImage>()->color, engine::Color(1, 0, 0, 1));

  std::string error;
  // Called directly because BuildScene() throws on an error, and here the message is what is
  // wanted. The check pins the file name and the path to the field, not the list of accepted names
  // that follows.
  engine::BuildFromText(engine, R"({"objects": [{"name": "V", "components": [
    {"type": "SetVolumeStreams", "fields": {"group": "Musik"}}]}]})", "bad.json", error);
  EXPECT_NE(error.find("bad.json: at /objects/0/components/0/fields/group: expected one of"), std::string::npos)
      << error;
}

TEST_F(SettingsTest, TestPlayerLoopsTheMusicAndPlaysTheWhoosh) {
  Boot();
  auto* player = engine.CreateObject("Test")->AddComponent<TestAudio>();
  // The player starts the music by itself within its first frame; the sound waits for PlaySound().
  Run(kFrame);
  EXPECT_EQ(ClipName(MusicSource()), "Music");
  EXPECT_TRUE(MusicSource()->loop);
  EXPECT_FLOAT_EQ(MusicSource()->volume, 0.8f);
  player->PlaySound();
  EXPECT_TRUE(AudioController::IsSoundPlaying("dh-1", StreamGroup::FX));
  EXPECT_FLOAT_EQ(StreamGroupManagement::GetSoundsEndTime(StreamGroup::FX), 0.8f);
}

}  // namespace
}  // namespace audio_layer_test
