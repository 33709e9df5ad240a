// Scene files: checked, built with the platform's types, and run for a few frames.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  engine::Engine e;
  std::string error;
  const auto roots = engine::BuildFromText(e, fuzz::Text(data, size), "Fuzz.json", error);
  if (!roots.empty()) fuzz::RunFrames(e, 3);
  return 0;
}
