// Prefab files: checked, instantiated twice (the second copy from the same parsed data), run.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  engine::Engine e;
  std::string error;
  const auto prefab = engine::Prefab::Parse(fuzz::Text(data, size), "Prefabs/Fuzz.json", error);
  if (!prefab) return 0;
  engine::GameObject* first = prefab->Build(e, nullptr);
  if (first) prefab->Build(e, &first->transform());
  fuzz::RunFrames(e, 2);
  return 0;
}
