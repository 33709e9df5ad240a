// One frame over 10,000 objects, each with one per-frame component.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "alloc_counter.h"
#include "platform/core/core.h"

namespace {

class Spin : public engine::Component {
 public:
  void Update() override { angle += speed * engine::Time::deltaTime(); }
  float angle = 0;
  float speed = 90;
};

void BM_FrameOver10kComponents(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < 10000; ++i) e.CreateObject("o")->AddComponent<Spin>();
  for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60.0);  // warm-up: starts, list growth
  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    e.Frame(1.0 / 60.0);
    ++frames;
  }
  const auto allocs = window.Count();
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  if (allocs != 0) {
    std::fprintf(stderr, "steady frame allocated %llu times over %lld frames\n",
                 static_cast<unsigned long long>(allocs), static_cast<long long>(frames));
    std::exit(1);
  }
}
BENCHMARK(BM_FrameOver10kComponents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
