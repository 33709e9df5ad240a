#pragma once
// Small stand-alone developer components a scene may carry: a frame-rate cap,
// screenshots on a key, and a nudge of a capsule controller.
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"

namespace game {

// Caps the frame rate by sleeping the main thread; 60 or more means no cap.
class FrameRateLimiter : public engine::Component {
  REFLECT_TYPE(FrameRateLimiter);

 public:
  float MaxFrames = 9999;
  void Update() override;
  // The sleep of one frame, in whole milliseconds, for a frame of `frameSeconds` game time.
  static int SleepMilliseconds(float& maxFrames, double frameSeconds);
};

// Saves "shot_<game time>.png" at twice the screen size on every frame F1 is held.
class screenshot : public engine::Component {
  REFLECT_TYPE(screenshot);

 public:
  void Update() override;
  static std::string FileName(float gameTime);
};

// Nudges the capsule controller on its object one unit back along world z when A goes down.
class testController : public engine::Component {
  REFLECT_TYPE(testController);

 public:
  engine::Ref<engine::CharacterController> character;
  void Awake() override;
  void Update() override;
};

}  // namespace game
