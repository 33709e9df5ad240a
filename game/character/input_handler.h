#pragma once
// The player's finger as three events: a press begins, a press ends, and each
// held frame a sideways swipe value scaled by the screen width, the frame time
// and the screen's proportions.
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

class InputHandler : public engine::Component {
  REFLECT_TYPE(InputHandler);

 public:
  static inline engine::InstanceSlot<InputHandler> instance;
  static inline engine::Event<float> OnSwipe;
  static inline engine::Event<> OnTapStart;
  static inline engine::Event<> OnTapStop;

  bool TapHold() const { return _tapHold; }

  void Awake() override;
  void Start() override;
  void Update() override;

  void InitializeAspectRatio();
  void InputHandle();
  void SwipeInputHandleCheck();

  float aspectFactor() const { return _aspectRationPercent; }
  // The sideways shift a frame of `dt` seconds gives for each pixel the finger moves.
  float ShiftPerPixel(float dt) const;

 private:
  float _swipeIntesity = 0;
  float _minAspectPercent = 1;
  float _maxAspectPercent = 0;
  engine::vec2 _defaultAspect{18, 39};
  engine::vec2 _maxAspect{9, 16};
  float _prevMousePosX = 0;
  bool _tapHold = false;
  float _aspectRationPercent = 0;
  engine::Ref<engine::Camera> _mainCamera;
};

}  // namespace game
