/*
 * Runs three per-frame developer helpers that share no state with one another. The limiter's
 * arithmetic and the screenshot's naming sit in static functions that take the time as an
 * argument, so Update merely feeds them the clock and acts on the result.
 */
#include "game/flow/debug_hooks.h"

#include <charconv>
#include <cmath>

#include "platform/input/input.h"
#include "platform/render/render.h"

namespace game {
using namespace engine;

int FrameRateLimiter::SleepMilliseconds(float& maxFrames, double frameSeconds) {
  // The parameter is a reference, so a cap below 4 is raised in the component itself, which also
  // keeps the division below away from zero.
  if (maxFrames < 4) maxFrames = 4;
  else if (maxFrames >= 60) return 0;
  // The sleep is what the frame left of its budget: at a cap of 30, a 0.02 s frame leaves 33.3 -
  // 20, cut to 13 ms. A frame over budget goes negative and sleeps 0.
  const double ms = std::trunc(1000.0 / static_cast<double>(maxFrames) - frameSeconds * 1000.0);
  return ms >= 1 ? static_cast<int>(ms) : 0;
}

void FrameRateLimiter::Update() {
  const int ms = SleepMilliseconds(MaxFrames, Time::deltaTime());
  if (ms > 0) Time::SleepMainThread(ms / 1000.0);
}

void FrameRateLimiter::Bind(TypeBuilder<FrameRateLimiter>& b) { b.Field(REFLECT(MaxFrames)); }

std::string screenshot::FileName(float gameTime) {
  // The shortest text that reads back as the same float, as a float prints by default.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof(digits), gameTime).ptr;
  return "shot_" + std::string(digits, end) + ".png";
}

void screenshot::Update() {
  if (Input::GetDeveloperKey("F1")) ScreenCapture::CaptureScreenshot(FileName(Time::time()), 2);
}

void screenshot::Bind(TypeBuilder<screenshot>&) {}

void testController::Awake() { character = GetComponent<CharacterController>(); }

void testController::Update() {
  if (Input::GetDeveloperKeyDown("A"))
    if (CharacterController* c = character.get()) c->Move(vec3(0, 0, -1));
}

void testController::Bind(TypeBuilder<testController>& b) { b.Field(REFLECT(character)); }

}  // namespace game
