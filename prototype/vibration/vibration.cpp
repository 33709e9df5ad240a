/*
 * Passes vibration requests through one stored player switch before they reach the platform's
 * haptics. The switch is read from the prefs once and then kept in statics shared by the manager,
 * the standalone trigger component and the switch button, so a toggle counts from the next trigger
 * on. Presets go straight to the haptics call, while custom patterns are played on Android and
 * replaced by a simpler effect elsewhere. Until the manager or the button has loaded the setting
 * in Awake, the switch counts as on.
 */
#include "prototype/vibration/vibration.h"

namespace Prototype::Vibration {
using namespace engine;

void VibrationSettings::UpdateSettings() {
  // Set once the stored value is in memory. Later calls return here, so several components can
  // call this from Awake in whatever order they wake.
  if (*actual) return;
  // A missing key reads as 1, so a new player starts with vibration on.
  vibroON = Prefs::GetInt("vibro_on", 1) != 0;
  actual = true;
}

void VibrationSettings::EnableVibro(bool param) {
  // The value in memory changes along with the prefs, because triggers read only vibroON. Saving
  // at once means the choice does not wait for a later save.
  vibroON = param;
  Prefs::SetInt("vibro_on", param ? 1 : 0);
  Prefs::Save();
}

void VibrationSettings::SaveSettings() { Prefs::Save(); }

// ------------------------------------------------------------------ manager

void VibrationManager::Awake() {
  Instance.Claim(this, SecondInstance::Replace);
  // A player who switched vibration off expects it to stay off after a restart.
  VibrationSettings::UpdateSettings();
  Haptics::iOSInitializeHaptics();
}

void VibrationManager::OnDisable() { Haptics::iOSReleaseHaptics(); }

// The shared gate of the seven preset triggers below. A new preset belongs behind it too, or it
// would ignore the player's switch.
void VibrationManager::Predefined(HapticTypes type) {
  if (!VibrationSettings::IsVibroEnabled()) return;
  Haptics::Haptic(type, false);
}

void VibrationManager::TriggerSelection() { Predefined(HapticTypes::Selection); }
void VibrationManager::TriggerSuccess() { Predefined(HapticTypes::Success); }
void VibrationManager::TriggerWarning() { Predefined(HapticTypes::Warning); }
void VibrationManager::TriggerFailure() { Predefined(HapticTypes::Failure); }
void VibrationManager::TriggerLightImpact() { Predefined(HapticTypes::LightImpact); }
void VibrationManager::TriggerMediumImpact() { Predefined(HapticTypes::MediumImpact); }
void VibrationManager::TriggerHeavyImpact() { Predefined(HapticTypes::HeavyImpact); }

void VibrationManager::TriggerVibrate() {
  if (VibrationSettings::IsVibroEnabled()) Haptics::Vibrate();
}

void VibrationManager::TriggerDefault() {
  if (VibrationSettings::IsVibroEnabled()) Haptics::DefaultVibration();
}

// Checks neither the switch nor the platform; both TriggerNoDefault overloads do so before they
// call it.
void VibrationManager::Waveform(const HapticTypeClass& entry) {
  // By Android's waveform convention -1 plays once and an index names the segment to loop back to,
  // so a repeating entry resumes at index 1, past its first segment.
  Haptics::AndroidVibrate(entry.pattern, entry.amplitudes, entry.repeat ? 1 : -1);
}

void VibrationManager::TriggerNoDefault(const std::string& _name) {
  if (!VibrationSettings::IsVibroEnabled()) return;
  // Off Android the default vibration stands in for whatever was asked, even for a name that is
  // not in the list.
  if (!Haptics::Android()) {
    TriggerDefault();
    return;
  }
  // The first entry with the name wins, so a later duplicate is not reached. An unknown name
  // vibrates nothing.
  for (const HapticTypeClass& entry : hapticTypes)
    if (entry.name == _name) {
      Waveform(entry);
      return;
    }
}

void VibrationManager::TriggerNoDefault(int _id) {
  if (!VibrationSettings::IsVibroEnabled()) return;
  if (!Haptics::Android()) {
    TriggerDefault();
    return;
  }
  // Compared as int before the cast, because a negative index turned into size_t would become a
  // huge one. With three entries, 0 to 2 pass and 3 returns.
  if (_id < 0 || _id >= static_cast<int>(hapticTypes.size())) return;
  const HapticTypeClass& entry = hapticTypes[static_cast<std::size_t>(_id)];
  if (entry.pattern.empty()) return;  // an empty slot vibrates nothing
  Waveform(entry);
}

// ------------------------------------------------------------------ Vibro

void Vibro::Trigger() {
  if (!VibrationSettings::IsVibroEnabled()) return;
  // Common plays the preset on either platform. Custom plays this component's own pattern once on
  // Android and falls back to the preset elsewhere, so hapticTypes still matters for a custom
  // vibration.
  if (type == TVibration::Common) {
    Haptics::Haptic(hapticTypes, false);
  } else if (Haptics::Android()) {
    Haptics::AndroidVibrate(pattern, amplitudes, -1);
  } else {
    Haptics::iOSTriggerHaptics(hapticTypes, false);
  }
}

// ------------------------------------------------------------------ the switch button

void SwitchVibration::Awake() {
  bttn = Ref<UIImage>(GetComponent<UIImage>());
  // Loaded here as well as in the manager, so Start paints the stored state even in a scene that
  // has no manager.
  VibrationSettings::UpdateSettings();
}

void SwitchVibration::Start() { UpdateBttn(); }

void SwitchVibration::UpdateBttn() {
  const bool on = VibrationSettings::IsVibroEnabled();
  Log::Info(on ? "True" : "False");
  UIImage* image = bttn.get();
  if (!image) return;
  // The swap needs both sprites. If either is missing, the image is tinted instead: green for on,
  // red for off.
  if (!enable || !disable) {
    image->color = on ? Color(0, 1, 0, 1) : Color(1, 0, 0, 1);
  } else {
    image->sprite = on ? enable : disable;
  }
}

void SwitchVibration::SetEnableVibro() {
  // Changed before the repaint, since UpdateBttn reads the switch again to choose the picture.
  VibrationSettings::EnableVibro(!VibrationSettings::IsVibroEnabled());
  UpdateBttn();
}

// ------------------------------------------------------------------ data

void HapticTypeClass::Bind(RecordBuilder<HapticTypeClass>& b) {
  b.Field(REFLECT(name));
  b.Field(REFLECT(pattern));
  b.Field(REFLECT(amplitudes));
  b.Field(REFLECT(repeat));
}

void VibrationManager::Bind(TypeBuilder<VibrationManager>& b) {
  b.Field(REFLECT(hapticTypes));
  b.Method(REFLECT(TriggerSelection));
  b.Method(REFLECT(TriggerSuccess));
  b.Method(REFLECT(TriggerWarning));
  b.Method(REFLECT(TriggerFailure));
  b.Method(REFLECT(TriggerLightImpact));
  b.Method(REFLECT(TriggerMediumImpact));
  b.Method(REFLECT(TriggerHeavyImpact));
  b.Method(REFLECT(TriggerVibrate));
  b.Method(REFLECT(TriggerDefault));
  // A call in data picks the overload by its argument: a pattern's name or its index.
  b.Method<void(const std::string&)>(REFLECT(TriggerNoDefault));
  b.Method<void(int)>(REFLECT(TriggerNoDefault));
}

void Vibro::Bind(TypeBuilder<Vibro>& b) {
  b.Field(REFLECT(type));
  b.Field(REFLECT(hapticTypes));
  b.Field(REFLECT(pattern));
  b.Field(REFLECT(amplitudes));
  b.Method(REFLECT(Trigger));
}

void SwitchVibration::Bind(TypeBuilder<SwitchVibration>& b) {
  b.Field(REFLECT(enable));
  b.Field(REFLECT(disable));
  b.Method(REFLECT(SetEnableVibro));
  b.Method(REFLECT(UpdateBttn));
}

void RegisterVibrationTypes() {
  Types::RegisterEnum<HapticTypes>("HapticTypes", {{"Selection", 0}, {"Success", 1}, {"Warning", 2}, {"Failure", 3},
                                                   {"LightImpact", 4}, {"MediumImpact", 5}, {"HeavyImpact", 6},
                                                   {"None", 7}});
  // The numbers repeat those of the TVibration enum, so the two have to change together.
  Types::RegisterEnum<TVibration>("TVibration", {{"Common", 0}, {"Custom", 1}});
  Types::Register<VibrationManager>();
  Types::Register<Vibro>();
  Types::Register<SwitchVibration>();
}

}  // namespace Prototype::Vibration
