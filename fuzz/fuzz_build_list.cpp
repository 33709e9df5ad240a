// The build's scene list: scenes, the start scene, layer names and pairs.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  engine::Engine e;  // a fresh program run: layer settings start from the defaults
  engine::BuildScenes list;
  std::string error;
  if (list.Parse(fuzz::Text(data, size), "build.json", error)) {
    for (int i = -1; i <= static_cast<int>(list.sceneNames().size()); ++i) (void)list.SceneNameAt(i);
    (void)list.BuildIndexOf(list.startScene());
  }
  return 0;
}
