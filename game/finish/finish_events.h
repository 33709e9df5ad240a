#pragma once
// The finish's static event, apart from the finish so the actors it drives can hear it
// without depending on it.
#include "platform/core/core.h"

namespace game {

struct FinishEvents {
  static inline engine::Event<> OnFinalStage;  // the character has reached her place
};

}  // namespace game
