// The player's audio settings, the components that bring the layer up and
// show or change the settings, and their registration for data files.
#include "prototype/audio/audio_layer.h"

namespace Prototype::AudioCore {

using engine::Prefs;

// ================================================================ AudioSettings

void AudioSettings::UpdateSettings() {
  // The stored settings are read once. After that the static fields are the live copy and the
  // setters below keep Prefs in step, so a later call returns here and cannot overwrite a changed
  // value.
  if (*actual) return;
  // Prefs has no boolean here, so the switch is stored as 1 or 0 and any nonzero number reads as
  // on. With nothing stored, music and sounds start on at full volume.
  musicON = Prefs::GetInt("music_on", 1) != 0;
  soundsON = Prefs::GetInt("sounds_on", 1) != 0;
  musicVol = Prefs::GetFloat("music_vol", 1.0f);
  soundsVol = Prefs::GetFloat("sounds_vol", 1.0f);
  // With no language stored the field becomes -1.
  currentLang = Prefs::GetInt("CurrentLanguage", -1);
  actual = true;
}

// The field is set before the controller is called, so code that asks for the setting during that
// call already gets the new value. Saving follows at once, so no separate SaveSettings call is
// needed.
void AudioSettings::EnableMusic(bool param) {
  musicON = param;
  AudioController::EnableMusic(param);
  Prefs::SetInt("music_on", param ? 1 : 0);
  Prefs::Save();
}

void AudioSettings::EnableSounds(bool param) {
  soundsON = param;
  AudioController::EnableSounds(param);
  Prefs::SetInt("sounds_on", param ? 1 : 0);
  Prefs::Save();
}

// The value is neither clamped nor checked here; it goes unchanged to the field, the controller
// and Prefs, so the caller keeps it in range. Pool volumes are computed as this number times a
// factor.
void AudioSettings::SetMusicVol(float param) {
  musicVol = param;
  AudioController::SetMusicVolume(param);
  Prefs::SetFloat("music_vol", param);
  Prefs::Save();
}

void AudioSettings::SetSoundsVol(float param) {
  soundsVol = param;
  AudioController::SetSoundsVolume(param);
  Prefs::SetFloat("sounds_vol", param);
  Prefs::Save();
}

// Unlike the setters above, this one makes no controller call: it changes just the field and the
// stored number.
void AudioSettings::SetCurrentLang(int lang) {
  currentLang = lang;
  Prefs::SetInt("CurrentLanguage", lang);
  Prefs::Save();
}

void AudioSettings::SaveSettings() { Prefs::Save(); }

// ================================================================ SetVolumeStreams

void SetVolumeStreams::Awake() {
  // A missing slider is reported once here; UpdateSlider and SetVolume then return quietly.
  _slider = GetComponent<engine::Slider>();
  if (!_slider) engine::Log::Error("SetVolumeStreams on '" + gameObject().name() + "' has no slider beside it");
}

void SetVolumeStreams::Start() { UpdateSlider(); }

// Showing the setting is not a change of it: the slider's own event stays quiet.
void SetVolumeStreams::UpdateSlider() {
  engine::Slider* slider = _slider.get();
  if (!slider) return;
  // Only Music itself picks the music volume; FX and Voice both show the sounds volume. SetVolume
  // makes the same choice, so a slider writes back the setting it shows.
  slider->SetValueWithoutNotify(group == StreamGroup::Music ? AudioSettings::GetMusicVol()
                                                            : AudioSettings::GetSoundsVol());
}

void SetVolumeStreams::SetVolume() {
  engine::Slider* slider = _slider.get();
  if (!slider) return;
  if (group == StreamGroup::Music) AudioSettings::SetMusicVol(slider->value());
  else AudioSettings::SetSoundsVol(slider->value());
}

// ================================================================ SwitchEnableStrems

void SwitchEnableStrems::Awake() {
  _bttn = GetComponent<engine::UIImage>();
  if (!_bttn) engine::Log::Error("SwitchEnableStrems on '" + gameObject().name() + "' has no image beside it");
}

void SwitchEnableStrems::Start() { UpdateBttn(); }

void SwitchEnableStrems::UpdateBttn() {
  engine::UIImage* image = _bttn.get();
  if (!image) return;
  const bool on = group == StreamGroup::Music ? AudioSettings::IsMusicEnabled() : AudioSettings::IsSoundsEnabled();
  // Sprites are used only when both are set. With one or none, the image is tinted instead: green
  // for on, red for off.
  if (enable && disable) image->sprite = on ? enable : disable;
  else image->color = on ? engine::Color(0, 1, 0, 1) : engine::Color(1, 0, 0, 1);
}

void SwitchEnableStrems::SetEnable() {
  AudioSettings::EnableMusic(!AudioSettings::IsMusicEnabled());
  AudioSettings::EnableSounds(!AudioSettings::IsSoundsEnabled());
  UpdateBttn();
}

// ================================================================ TestAudio

void TestAudio::Start() { PlayMusik(); }

void TestAudio::PlayMusik() { AudioController::PlayMusic("Music"); }

void TestAudio::PlaySound() { AudioController::PlaySound("dh-1", StreamGroup::FX, 1.0f, false, 1.0f); }

// ================================================================ data

// Static-only classes: scenes place them on objects, so data knows their names; nothing to set.
void AudioSourceManagement::Bind(engine::TypeBuilder<AudioSourceManagement>&) {}
void StreamGroupManagement::Bind(engine::TypeBuilder<StreamGroupManagement>&) {}
void TweensManagement::Bind(engine::TypeBuilder<TweensManagement>&) {}
void LanguageAudio::Bind(engine::TypeBuilder<LanguageAudio>&) {}

// Data refers to these members by their bound names, so renaming one here also means changing the
// data that uses it. The slider pointer is not bound because Awake finds it.
void SetVolumeStreams::Bind(engine::TypeBuilder<SetVolumeStreams>& b) {
  b.Field(REFLECT(group));
  b.Method(REFLECT(SetVolume));
  b.Method(REFLECT(UpdateSlider));
}

void SwitchEnableStrems::Bind(engine::TypeBuilder<SwitchEnableStrems>& b) {
  b.Field(REFLECT(group));
  b.Field(REFLECT(enable));
  b.Field(REFLECT(disable));
  b.Method(REFLECT(SetEnable));
  b.Method(REFLECT(UpdateBttn));
}

void TestAudio::Bind(engine::TypeBuilder<TestAudio>& b) {
  b.Method(REFLECT(PlayMusik));
  b.Method(REFLECT(PlaySound));
}

void RegisterAudioTypes() {
  // These numbers pair the names used in data with StreamGroup values, so they must stay in step
  // with the enum. The two components registered below with a group field depend on this type.
  engine::Types::RegisterEnum<StreamGroup>("StreamGroup", {{"FX", 0}, {"Voice", 1}, {"Music", 2}});
  engine::Types::Register<AudioCoreInit>();
  engine::Types::Register<SetVolumeStreams>();
  engine::Types::Register<SwitchEnableStrems>();
  engine::Types::Register<TestAudio>();
  engine::Types::Register<AudioSourceManagement>();
  engine::Types::Register<StreamGroupManagement>();
  engine::Types::Register<TweensManagement>();
  engine::Types::Register<LanguageAudio>();
}

}  // namespace Prototype::AudioCore

namespace Prototype {

// Settings come first because the volume and mute of a source are computed from them. The
// controller then receives this object for its streams, and last the sound library is emptied and
// filled with the common and language folders.
void AudioCoreInit::Awake() {
  AudioCore::AudioSettings::UpdateSettings();
  AudioCore::AudioController::InitStreams(&gameObject());
  AudioCore::LanguageAudio::Init();
}

void AudioCoreInit::Bind(engine::TypeBuilder<AudioCoreInit>&) {}

}  // namespace Prototype
