// Audio: a steady frame with playing voices over the loopback mixer, and decoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "alloc_counter.h"
#include "platform/audio/audio.h"
#include "platform/core/core.h"

namespace {

std::shared_ptr<engine::AudioClip> Tone(double seconds) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i * 97) % 20000 - 10000);
  return engine::AudioClip::Create("tone", 44100, 1, std::move(pcm));
}

void BM_LoopbackFrame(benchmark::State& state) {
  engine::Engine e;
  auto device = state.range(1) ? engine::AudioDevice::Loopback : engine::AudioDevice::Silent;
  e.AddSystem(std::make_unique<engine::AudioSystem>(e, device));
  auto clip = Tone(2.0);
  for (int i = 0; i < state.range(0); ++i) {
    auto* s = e.CreateObject("s")->AddComponent<engine::AudioSource>();
    s->clip = clip;
    s->loop = true;
    s->Play();
  }
  // Warm-up past the kept mix window, so the buffer has its full size.
  for (int i = 0; i < 60 * 25; ++i) e.Frame(1.0 / 60.0);
  bench::MeasureSteady(state, "audio frame", "allocs_per_frame", [&] { e.Frame(1.0 / 60.0); });
}
BENCHMARK(BM_LoopbackFrame)->Args({8, 1})->Args({32, 1})->Args({32, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
