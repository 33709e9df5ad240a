// Animation clips and animator controllers; a clip that reads is sampled, a controller
// that reads drives an animator for a few frames.
#include "fuzz/fuzz_support.h"
#include "platform/anim/anim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  const std::string_view text = fuzz::Text(data, size);
  std::string error;
  if (const auto clip = engine::AnimationClip::Parse(text, "Animations/Fuzz.clip.json", error)) {
    for (double t = -1; t < 6; t += 0.29)
      for (const auto& curve : clip->curves) (void)clip->Sample(curve, t, clip->loop);
  }
  if (const auto controller = engine::AnimatorController::Parse(text, "Animations/Fuzz.controller.json", error)) {
    engine::Engine e;
    auto* animator = e.CreateObject("Animated")->AddComponent<engine::Animator>();
    animator->controller = controller;
    for (const auto& p : controller->parameters) {
      animator->SetBool(p.name, true);
      animator->SetTrigger(p.name);
    }
    fuzz::RunFrames(e, 4);
  }
  return 0;
}
