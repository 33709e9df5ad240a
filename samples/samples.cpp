// What the samples add to a run: their types and their scene.
#include "samples/samples.h"

#include "platform/data/data.h"

namespace samples {
using namespace engine;

void DemoClickCounter::Bind(TypeBuilder<DemoClickCounter>& b) {
  b.Field(REFLECT(label));
  b.Field(REFLECT(radial));
  b.Method(REFLECT(Clicked));
  b.Method(REFLECT(SliderMoved));
}

void RegisterSampleTypes() { Types::Register<DemoClickCounter>(); }

void RegisterSampleScenes(Engine& engine) {
  engine.RegisterScene("Demo", [](Engine& e) {
    BuildDemoScene(e);
    BuildDemoCanvas(e);
  });
}

}  // namespace samples
