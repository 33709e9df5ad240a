#pragma once
// A tiny sample scene's behaviours: enough to see the engine run before the
// real levels arrive.
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace game {

// Turns its object about y.
class SampleSpinner : public engine::Component {
  REFLECT_TYPE(SampleSpinner);

 public:
  float degreesPerSecond = 90;
  void Update() override;
};

// Counts taps of the primary pointer, keeps the count in the preferences and
// logs each tap; W (the developer's key) logs the count.
class SampleTapCounter : public engine::Component {
  REFLECT_TYPE(SampleTapCounter);

 public:
  std::string prefsKey = "SampleTaps";
  int taps = 0;
  void Start() override;
  void Update() override;
};

void RegisterSampleTypes();

}  // namespace game
