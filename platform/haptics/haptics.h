#pragma once
// Haptics: the predefined haptic types, plain vibration, waveform patterns and
// the engine's default vibration. On desktop they play as rumbles of a
// connected gamepad (when the window driver provides one); every request is
// also recorded, so tests can read what was asked for. This desktop build does
// not run Android, so waveform patterns are asked for only by code that
// checks `Android()` first, exactly as it would on a phone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"

namespace engine {

enum class HapticTypes { Selection = 0, Success = 1, Warning = 2, Failure = 3, LightImpact = 4, MediumImpact = 5,
                         HeavyImpact = 6, None = 7 };

struct HapticRequest {
  enum class Kind { Haptic, Vibrate, AndroidWaveform, IOSHaptic, DefaultVibration, IOSInit, IOSRelease } kind;
  HapticTypes type = HapticTypes::None;
  bool fallbackToVibrate = false;
  std::vector<std::int64_t> pattern;
  std::vector<int> amplitudes;
  int repeat = -1;
  std::int64_t frame = 0;
};

// A rumble: motor strengths 0..1 for `milliseconds`; false when nothing can rumble.
using RumbleFn = std::function<bool(float low, float high, int milliseconds)>;

class Haptics {
 public:
  // A predefined haptic; with the fall-back on, a device without haptics does a plain vibration instead.
  static void Haptic(HapticTypes type, bool fallbackToVibrate = false);
  static void Vibrate();
  // Segment durations in ms and strengths 0..255; `repeat` is the index to repeat from, -1 for once.
  static void AndroidVibrate(const std::vector<std::int64_t>& pattern, const std::vector<int>& amplitudes, int repeat);
  static void iOSTriggerHaptics(HapticTypes type, bool fallbackToVibrate = false);
  static bool Android();
  static void iOSInitializeHaptics();
  static void iOSReleaseHaptics();
  // The engine's default device vibration.
  static void DefaultVibration();

  // What was asked for in this program run, in order (the latest 1024 at most).
  static const std::vector<HapticRequest>& Requests();
  static void ClearRequests();
  // The device's rumble (the window driver sets the gamepad's); none by default.
  static void SetRumble(RumbleFn rumble);
  // The rumble strengths and length each predefined type plays as.
  struct Feel {
    float low, high;
    int milliseconds;
  };
  static Feel FeelOf(HapticTypes type);
};

}  // namespace engine
