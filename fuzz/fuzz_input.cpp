// Scripted input and replay files: parsed, and a script that reads is played into an
// engine set up as its header asks (screen, step, seed), for a bounded number of frames.
#include "fuzz/fuzz_support.h"
#include "platform/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  engine::InputScript script;
  std::string error;
  if (!script.Parse(fuzz::Text(data, size), "input.txt", error)) return 0;
  for (const engine::InputEvent& ev : script.events) (void)engine::InputScript::Format(ev);
  engine::Engine::Options options;
  options.seed = script.seed;
  options.fixedStep = script.fixedStep;
  engine::Engine e(std::move(options));
  e.SetScreenSize(script.width, script.height);
  engine::InputSystem& input = e.System<engine::InputSystem>();
  input.SetScript(script.events);
  for (int frame = 0; frame < 240 && !input.scriptDone(); ++frame) {
    // Long gaps between events pass in one long frame, as a slow machine's would.
    const double next = script.events.empty() ? 0 : script.events.back().time;
    e.Frame(frame < 200 ? 1.0 / 30 : std::max(1.0 / 30, next));
    (void)engine::Input::GetAxis("Horizontal");
    (void)engine::Input::mousePosition();
  }
  return 0;
}
