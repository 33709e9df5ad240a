/*
 * Turns an object at a steady rate and keeps a tap count that is read from the preferences at
 * start and written back on each tap.
 */
#include "game/sample/sample.h"

#include "platform/input/input.h"

namespace game {
using namespace engine;

// Scaled by frame time: at 90 degrees per second a 0.02 s frame turns 1.8 degrees.
void SampleSpinner::Update() { transform().Rotate({0, degreesPerSecond * Time::deltaTime(), 0}); }

void SampleTapCounter::Start() {
  taps = Prefs::GetInt(prefsKey, 0);
  Log::Info("Sample scene ready, taps so far: " + std::to_string(taps));
}

void SampleTapCounter::Update() {
  if (Input::GetMouseButtonDown(0)) {
    ++taps;
    Prefs::SetInt(prefsKey, taps);
    // Saved on each tap rather than left for a normal exit.
    Prefs::Save();
    Log::Info("Tap " + std::to_string(taps));
  }
  if (Input::GetKeyDown("W")) Log::Info("Taps: " + std::to_string(taps));
}

void SampleSpinner::Bind(TypeBuilder<SampleSpinner>& b) { b.Field(REFLECT(degreesPerSecond)); }

void SampleTapCounter::Bind(TypeBuilder<SampleTapCounter>& b) { b.Field(REFLECT(prefsKey)); }

void RegisterSampleTypes() {
  Types::Register<SampleSpinner>();
  Types::Register<SampleTapCounter>();
}

}  // namespace game
