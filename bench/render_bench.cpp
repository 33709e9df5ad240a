// The demo scene with 2,000 extra meshes and 5,000 particles: its draw list built
// without GL (a steady frame must not allocate), and whole frames drawn into a hidden
// window, whose frames per second are reported, not asserted. Without a display or GL
// the window half says so and is left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "samples/samples.h"

namespace {

std::unique_ptr<engine::Window> g_window;

samples::DemoSceneOptions Options(const benchmark::State& state) {
  samples::DemoSceneOptions options;
  options.extraMeshes = static_cast<int>(state.range(0));
  options.extraParticles = static_cast<int>(state.range(1));
  return options;
}

// A frame without GL plus its draw list (culling, sorting, glyph and particle quads):
// all a frame does before a backend draws.
void BM_DrawListBuild(benchmark::State& state) {
  engine::Engine e;
  e.SetScreenSize(540, 960);
  engine::Renderer& renderer = e.System<engine::Renderer>();
  samples::BuildDemoScene(e, Options(state));
  // Warm-up: the fountain filled up to its steady count (long frames fill it fast), then
  // more than a whole cycle of the burst at the measured rate, so the list's storage has grown.
  for (int i = 0; i < 12; ++i) e.Frame(0.25);
  for (int i = 0; i < 120; ++i) {
    e.Frame(1.0 / 60.0);
    renderer.BuildDrawList();
  }
  bench::MeasureSteady(state, "draw list", "allocs_per_frame", [&] {
    e.Frame(1.0 / 60.0);
    benchmark::DoNotOptimize(renderer.BuildDrawList().items.data());
  });
  const engine::DrawList& list = renderer.drawList();
  state.counters["items"] = static_cast<double>(list.items.size());
  state.counters["objects"] = list.counts.objectsDrawn;
  state.counters["particles"] = list.counts.particlesDrawn;
}
BENCHMARK(BM_DrawListBuild)->Args({2000, 5000})->Args({0, 0})->Unit(benchmark::kMillisecond);

void BM_DemoSceneFrame(benchmark::State& state) {
  engine::Engine e;
  const glm::ivec2 size = g_window->drawableSize();
  e.SetScreenSize(size.x, size.y);
  engine::Renderer& renderer = e.System<engine::Renderer>();
  std::string error;
  if (!renderer.StartGl(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  samples::BuildDemoScene(e, Options(state));
  // Warm-up: GPU copies made, the fountain filled up to its steady count (long frames fill it
  // fast), then more than a whole cycle of the burst at the measured rate.
  for (int i = 0; i < 12; ++i) e.Frame(0.25);
  for (int i = 0; i < 120; ++i) e.Frame(1.0 / 60.0);
  bench::AllocationWindow allocations;
  std::int64_t frames = 0;
  for (auto _ : state) {
    g_window->PollEvents();
    e.Frame(1.0 / 60.0);
    g_window->Swap();
    ++frames;
  }
  const auto allocs = allocations.Count();
  const engine::RenderStats& stats = renderer.stats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["objects"] = stats.objectsDrawn;
  state.counters["particles"] = stats.particlesDrawn;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
  renderer.StopGl();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  engine::WindowSettings settings;
  settings.hidden = true;
  settings.vsync = false;
  settings.samples = 0;
  std::string error;
  g_window = engine::Window::Open(settings, error);
  if (g_window) {
    std::printf("drawing with %s video driver\n", g_window->videoDriver().c_str());
    benchmark::RegisterBenchmark("BM_DemoSceneFrame", BM_DemoSceneFrame)
        ->Args({2000, 5000})
        ->Args({0, 0})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  } else {
    std::printf("window frames skipped: %s\n", error.c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}
