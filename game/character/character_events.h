#pragma once
// The runner's static events, apart from the runner so that what hears them (the
// camera, the swing seats) need not depend on it.
#include "platform/core/core.h"

namespace game {

struct CharacterEvents {
  static inline engine::Event<> OnFlyStart;  // seated on a swing
  static inline engine::Event<> OnFlyEnd;    // getting off it
};

}  // namespace game
