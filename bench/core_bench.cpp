// One frame over 10,000 objects, each with one per-frame component.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/core/core.h"

namespace {

// Update is a single multiply-add on the component's own fields, so the frame time is mostly the
// engine's cost of reaching 10,000 components.
class Spin : public engine::Component {
 public:
  void Update() override { angle += speed * engine::Time::deltaTime(); }
  // Grows without wrapping: at speed 90, a 1/60 s frame adds 1.5.
  float angle = 0;
  float speed = 90;
};

void BM_FrameOver10kComponents(benchmark::State& state) {
  engine::Engine e;
  // Built before measuring, so creation is not counted as frame cost.
  for (int i = 0; i < 10000; ++i) e.CreateObject("o")->AddComponent<Spin>();
  for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60.0);  // warm-up: starts, list growth
  bench::MeasureSteady(state, "frame over 10,000 components", "allocs_per_frame", [&] { e.Frame(1.0 / 60.0); });
}
BENCHMARK(BM_FrameOver10kComponents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
