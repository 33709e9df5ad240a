#include "prototype/vibration/vibration.h"

#include "platform/data/data.h"

namespace Prototype::Vibration {
using namespace engine;

void VibrationSettings::UpdateSettings() {
  if (*actual) return;
  vibroON = Prefs::GetInt("vibro_on", 1) != 0;
  actual = true;
}

void VibrationSettings::EnableVibro(bool param) {
  vibroON = param;
  Prefs::SetInt("vibro_on", param ? 1 : 0);
  Prefs::Save();
}

void VibrationSettings::SaveSettings() { Prefs::Save(); }

// ------------------------------------------------------------------ manager

void VibrationManager::Awake() {
  Instance = Ref<VibrationManager>(this);
  // A player who switched vibration off expects it to stay off after a restart.
  VibrationSettings::UpdateSettings();
  Haptics::iOSInitializeHaptics();
}

void VibrationManager::OnDisable() { Haptics::iOSReleaseHaptics(); }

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

void VibrationManager::Waveform(const HapticTypeClass& entry) {
  Haptics::AndroidVibrate(entry.pattern, entry.amplitudes, entry.repeat ? 1 : -1);
}

void VibrationManager::TriggerNoDefault(const std::string& _name) {
  if (!VibrationSettings::IsVibroEnabled()) return;
  if (!Haptics::Android()) {
    TriggerDefault();
    return;
  }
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
  if (_id < 0 || _id >= static_cast<int>(hapticTypes.size())) return;
  const HapticTypeClass& entry = hapticTypes[static_cast<std::size_t>(_id)];
  if (entry.pattern.empty()) return;  // an empty slot vibrates nothing
  Waveform(entry);
}

// ------------------------------------------------------------------ Vibro

void Vibro::Trigger() {
  if (!VibrationSettings::IsVibroEnabled()) return;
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
  VibrationSettings::UpdateSettings();
}

void SwitchVibration::Start() { UpdateBttn(); }

void SwitchVibration::UpdateBttn() {
  const bool on = VibrationSettings::IsVibroEnabled();
  Log::Info(on ? "True" : "False");
  UIImage* image = bttn.get();
  if (!image) return;
  if (!enable || !disable) {
    image->color = on ? Color(0, 1, 0, 1) : Color(1, 0, 0, 1);
  } else {
    image->sprite = on ? enable : disable;
  }
}

void SwitchVibration::SetEnableVibro() {
  VibrationSettings::EnableVibro(!VibrationSettings::IsVibroEnabled());
  UpdateBttn();
}

void RegisterVibrationTypes() {
  Types::RegisterEnum<HapticTypes>("HapticTypes", {{"Selection", 0}, {"Success", 1}, {"Warning", 2}, {"Failure", 3},
                                                   {"LightImpact", 4}, {"MediumImpact", 5}, {"HeavyImpact", 6},
                                                   {"None", 7}});
  Types::RegisterEnum<TVibration>("TVibration", {{"Common", 0}, {"Custom", 1}});
  Records<HapticTypeClass>::Field("name", &HapticTypeClass::name);
  Records<HapticTypeClass>::Field("pattern", &HapticTypeClass::pattern);
  Records<HapticTypeClass>::Field("amplitudes", &HapticTypeClass::amplitudes);
  Records<HapticTypeClass>::Field("repeat", &HapticTypeClass::repeat);
  Types::Register<VibrationManager>("VibrationManager")
      .Field("hapticTypes", &VibrationManager::hapticTypes)
      .Method("TriggerSelection", &VibrationManager::TriggerSelection)
      .Method("TriggerSuccess", &VibrationManager::TriggerSuccess)
      .Method("TriggerWarning", &VibrationManager::TriggerWarning)
      .Method("TriggerFailure", &VibrationManager::TriggerFailure)
      .Method("TriggerLightImpact", &VibrationManager::TriggerLightImpact)
      .Method("TriggerMediumImpact", &VibrationManager::TriggerMediumImpact)
      .Method("TriggerHeavyImpact", &VibrationManager::TriggerHeavyImpact)
      .Method("TriggerVibrate", &VibrationManager::TriggerVibrate)
      .Method("TriggerDefault", &VibrationManager::TriggerDefault)
      .Method("TriggerNoDefaultByName", &VibrationManager::TriggerNoDefaultByName)
      .Method("TriggerNoDefaultById", &VibrationManager::TriggerNoDefaultById);
  Types::Register<Vibro>("Vibro")
      .Field("type", &Vibro::type)
      .Field("hapticTypes", &Vibro::hapticTypes)
      .Field("pattern", &Vibro::pattern)
      .Field("amplitudes", &Vibro::amplitudes)
      .Method("Trigger", &Vibro::Trigger);
  Types::Register<SwitchVibration>("SwitchVibration")
      .Field("enable", &SwitchVibration::enable)
      .Field("disable", &SwitchVibration::disable)
      .Method("SetEnableVibro", &SwitchVibration::SetEnableVibro)
      .Method("UpdateBttn", &SwitchVibration::UpdateBttn);
}

}  // namespace Prototype::Vibration
