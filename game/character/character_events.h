#pragma once
// The runner's static events and what the train calls on her, apart from the runner so that
// what hears or calls her (the camera, the swing seats, the train) need not depend on her.
#include "platform/core/core.h"

namespace game {

struct CharacterEvents {
  static inline engine::Event<> OnFlyStart;  // seated on a swing
  static inline engine::Event<> OnFlyEnd;    // getting off it
};

class ClothController;

// The runner as the dress train reaches it: the train hands itself over before its first
// frame. The runner implements it; the train depends on nothing more of the runner.
class ClothWearer {
 public:
  virtual void AttachCloth(ClothController* clothController) = 0;
  // The registered runner, or null.
  static ClothWearer* Current();

 protected:
  ~ClothWearer() = default;
};

}  // namespace game
