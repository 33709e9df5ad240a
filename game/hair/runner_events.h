#pragma once
// The hair runner's static events and the revive that the level interface asks of her,
// apart from her movement so that the interface and the camera can hear and call her
// without depending on her.
#include <cstdint>

#include "game/character/camera_controller.h"
#include "platform/core/core.h"

namespace game {

enum class States : std::int32_t { None = 0, Running = 1, Stoping = 2, Flying = 3 };

struct HairRunnerEvents {
  static inline engine::Event<StateCamera, float> OnFollowMe;  // Running: Follow; Stoping: Free
  static inline engine::Event<bool> OnFlying;                  // sat on a swing, or off it
  static inline engine::Event<float> OnFail;                   // 0, in a fail volume
  static inline engine::Event<float> OnWin;                    // 1, in the finish volume
};

// The registered hair runner as the level interface reaches it.
class RevivableRunner {
 public:
  virtual void Revive() = 0;
  // The registered runner, or null.
  static RevivableRunner* Current();

 protected:
  ~RevivableRunner() = default;
};

}  // namespace game
