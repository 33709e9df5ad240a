#pragma once
// The framework's vibration layer: triggers that respect the player's switch,
// named custom patterns, the stored switch and its button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/haptics/haptics.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/ui.h"

namespace Prototype::Vibration {

using engine::HapticTypes;

// A named custom pattern, edited as an element of the manager's list.
struct HapticTypeClass {
  REFLECT_RECORD(HapticTypeClass);

  std::string name;
  std::vector<std::int64_t> pattern;  // segment durations in ms
  std::vector<int> amplitudes;        // 0..255 per segment
  bool repeat = false;
};

class VibrationSettings {
 public:
  static inline engine::RunStatic<bool> actual{false};
  static inline engine::RunStatic<bool> vibroON{true};

  // Reads "vibro_on" once per program run.
  static void UpdateSettings();
  static bool IsVibroEnabled() { return *vibroON; }
  static void EnableVibro(bool param);
  static void SaveSettings();
};

class VibrationManager : public engine::Component {
  REFLECT_TYPE(VibrationManager);

 public:
  static inline engine::InstanceSlot<VibrationManager> Instance;
  std::vector<HapticTypeClass> hapticTypes;

  void Awake() override;
  void OnDisable() override;

  void TriggerSelection();
  void TriggerSuccess();
  void TriggerWarning();
  void TriggerFailure();
  void TriggerLightImpact();
  void TriggerMediumImpact();
  void TriggerHeavyImpact();
  void TriggerVibrate();
  void TriggerDefault();
  void TriggerNoDefault(const std::string& _name);
  void TriggerNoDefault(int _id);

 private:
  void Predefined(HapticTypes type);
  void Waveform(const HapticTypeClass& entry);
};

enum class TVibration { Common = 0, Custom = 1 };

class Vibro : public engine::Component {
  REFLECT_TYPE(Vibro);

 public:
  TVibration type = TVibration::Common;
  HapticTypes hapticTypes = HapticTypes::Selection;
  std::vector<std::int64_t> pattern;
  std::vector<int> amplitudes;

  void Trigger();
};

class SwitchVibration : public engine::Component {
  REFLECT_TYPE(SwitchVibration);

 public:
  std::shared_ptr<engine::Sprite> enable;
  std::shared_ptr<engine::Sprite> disable;
  engine::Ref<engine::UIImage> bttn;

  void Awake() override;
  void Start() override;
  void UpdateBttn();
  void SetEnableVibro();
};

void RegisterVibrationTypes();

}  // namespace Prototype::Vibration
