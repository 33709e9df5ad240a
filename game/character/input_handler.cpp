/*
 * Polls mouse button 0 and the pointer's x each frame and raises the three static events from
 * them. Start works out the screen's proportion factor once, and each later swipe value is scaled
 * by it. The press, the held frames and the release share the last x and the held flag.
 */
#include "game/character/input_handler.h"

#include <cmath>

#include "platform/input/input.h"

namespace game {
using namespace engine;

void InputHandler::Awake() {
  instance.Claim(this, SecondInstance::DestroyComponent);
  _mainCamera = Camera::main();
}

void InputHandler::Start() { InitializeAspectRatio(); }

void InputHandler::Update() { InputHandle(); }

// With the header's aspects, 18:39 (about 0.46) gives t = 0 and 9:16 (0.5625) gives t = 1; a 3:4
// screen (0.75) gives about 2.86, past the maximum. Anything narrower than 18:39 stays at the
// minimum factor. The two aspects must differ, as their difference is the divisor.
void InputHandler::InitializeAspectRatio() {
  const float d = _defaultAspect.x / _defaultAspect.y;
  const float m = _maxAspect.x / _maxAspect.y;
  const Camera* camera = _mainCamera.get();
  const float a = camera ? camera->aspect() : static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
  // Wider screens than the less-tall reference extrapolate along the same line.
  const float t = a > d ? (a - d) / (m - d) : 0.0f;
  _aspectRationPercent = _minAspectPercent + t * (_maxAspectPercent - _minAspectPercent);
}

void InputHandler::InputHandle() {
  if (Input::GetMouseButtonDown(0)) {
    OnTapStart.Raise();
    // Stored before the swipe check, so the press frame gives a swipe of 0 and not a jump from
    // where the last press ended.
    _prevMousePosX = Input::mousePosition().x;
    _tapHold = true;
    if (Input::GetMouseButton(0)) SwipeInputHandleCheck();
  } else if (_tapHold && Input::GetMouseButton(0)) {
    SwipeInputHandleCheck();
  }
  // Reported even when this handler saw no press (one begun before the scene loaded).
  if (Input::GetMouseButtonUp(0)) {
    OnTapStop.Raise();
    _tapHold = false;
  }
}

void InputHandler::SwipeInputHandleCheck() {
  const float x = Input::mousePosition().x;
  const float dx = x - _prevMousePosX;
  const float w = static_cast<float>(Screen::width());
  const float dt = Time::deltaTime();
  // Factor 1, intensity 5, a 0.02 s frame and 54 pixels on a 1080-wide screen give 100 * 0.02 * 5
  // * 0.05 = 0.5.
  float v = _aspectRationPercent * 100.0f * dt * _swipeIntesity * std::abs(dx) / w;
  if (dx < 0) v = -v;
  OnSwipe.Raise(v);
  _prevMousePosX = x;
}

// Repeats the formula of SwipeInputHandleCheck without the distance, so a change to one must be
// made in the other.
float InputHandler::ShiftPerPixel(float dt) const {
  return _aspectRationPercent * 100.0f * dt * _swipeIntesity / static_cast<float>(Screen::width());
}

void InputHandler::Bind(TypeBuilder<InputHandler>& b) {
  b.Field(REFLECT(_swipeIntesity));
  b.Field(REFLECT(_minAspectPercent));
  b.Field(REFLECT(_maxAspectPercent));
  b.Field(REFLECT(_defaultAspect));
  b.Field(REFLECT(_maxAspect));
}

}  // namespace game
