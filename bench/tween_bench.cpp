// One frame with 10,000 running tweens, and a check that a steady frame
// allocates nothing (the binary exits non-zero if it does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "alloc_counter.h"
#include "platform/core/core.h"
#include "platform/tween/tween.h"

namespace {

constexpr int kTweens = 10000;

// Runs steady frames, reports allocations per frame and fails on any.
void SteadyFrames(benchmark::State& state, engine::Engine& e, const char* name) {
  for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60.0);  // warm-up: starts, list growth
  bench::MeasureSteady(state, name, "allocs_per_frame", [&] { e.Frame(1.0 / 60.0); });
  state.counters["tweens"] = engine::ActiveTweenCount();
  if (engine::ActiveTweenCount() != kTweens) {
    std::fprintf(stderr, "%s: %d tweens running, expected %d\n", name, engine::ActiveTweenCount(),
                 kTweens);
    std::exit(1);
  }
}

// The common case: endless back-and-forth moves of transforms with the default ease.
void BM_TransformMoves(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < kTweens; ++i) {
    engine::Transform* t = &e.CreateObject("o")->transform();
    engine::DoMove(t, engine::vec3(static_cast<float>(i % 100), 1, 5), 1.0f + static_cast<float>(i % 7))
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  SteadyFrames(state, e, "BM_TransformMoves");
}
BENCHMARK(BM_TransformMoves)->Unit(benchmark::kMillisecond);

// Setters and update callbacks through std::function, with a mix of eases and rotations.
void BM_FloatsAndRotations(benchmark::State& state) {
  engine::Engine e;
  float sink = 0;
  int updates = 0;
  for (int i = 0; i < kTweens / 2; ++i) {
    engine::DoVirtualFloat(0, 100, 2.0f, [&sink](float v) { sink += v; })
        .SetEase(static_cast<engine::Ease>(1 + i % 31))
        .SetLoops(-1, engine::LoopType::Restart)
        .OnUpdate([&updates] { ++updates; });
    engine::Transform* t = &e.CreateObject("o")->transform();
    engine::DoRotate(t, engine::vec3(0, 0, 360), 3.0f, engine::RotateMode::FastBeyond360)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1);
  }
  SteadyFrames(state, e, "BM_FloatsAndRotations");
  benchmark::DoNotOptimize(sink);
  benchmark::DoNotOptimize(updates);
}
BENCHMARK(BM_FloatsAndRotations)->Unit(benchmark::kMillisecond);

// Sequences of four moves each: 2,500 sequences drive 7,500 nested moves.
void BM_Sequences(benchmark::State& state) {
  engine::Engine e;
  for (int i = 0; i < kTweens / 4; ++i) {
    engine::Transform* t = &e.CreateObject("o")->transform();
    engine::NewSequence()
        .Append(engine::DoMoveX(t, 3, 0.5f))
        .Append(engine::DoMoveY(t, 2, 0.5f))
        .Join(engine::DoScale(t, 2.0f, 0.5f))
        .AppendInterval(0.25f)
        .AppendCallback([] {})
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  SteadyFrames(state, e, "BM_Sequences");
}
BENCHMARK(BM_Sequences)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
