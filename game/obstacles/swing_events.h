#pragma once
// The swings' static events, apart from the swing components so that the runner
// can hear them without depending on the swings (which hear the runner).
#include "platform/core/core.h"

namespace game {

struct TriggerSwingEvents {
  static inline engine::Event<engine::Transform*> OnSwingActive;  // the sit point
};

struct SeatEvents {
  static inline engine::Event<engine::vec3> OnEndedFlying;  // where to get off
};

}  // namespace game
