// What the samples add to a run: their types and their scene.
#include "samples/samples.h"

#include "platform/data/data.h"

namespace samples {
using namespace engine;

void RegisterSampleTypes() {
  Types::Register<DemoClickCounter>("DemoClickCounter")
      .Field("label", &DemoClickCounter::label)
      .Field("radial", &DemoClickCounter::radial)
      .Method("Clicked", &DemoClickCounter::Clicked)
      .Method("SliderMoved", &DemoClickCounter::SliderMoved);
}

void RegisterSampleScenes(Engine& engine) {
  engine.RegisterScene("Demo", [](Engine& e) {
    BuildDemoScene(e);
    BuildDemoCanvas(e);
  });
}

}  // namespace samples
