// One frame of a head of hair: 12 strands of 8 jiggle bones each, swaying in the
// wind while the head moves, and a check that a steady frame allocates nothing
// (the binary exits non-zero if it does).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "alloc_counter.h"
#include "platform/core/core.h"
#include "platform/jiggle/jiggle.h"

namespace {

constexpr int kStrands = 12;
constexpr int kBones = 8;

void BM_HairFrame(benchmark::State& state) {
  engine::Engine e;
  engine::Transform* head = &e.CreateObject("head")->transform();
  for (int s = 0; s < kStrands; ++s) {
    engine::Transform* parent = &e.CreateObject("strand" + std::to_string(s), head)->transform();
    parent->SetLocalEulerAngles(engine::vec3(0, 30.0f * static_cast<float>(s), 20));
    parent->SetLocalScale(engine::vec3(1, 1.5f, 1));
    for (int b = 0; b < kBones; ++b) {
      engine::Transform* bone = &e.CreateObject("bone", parent)->transform();
      if (b > 0) bone->SetLocalPosition(engine::vec3(0, -0.25f, 0));
      auto* j = bone->gameObject().AddComponent<engine::JiggleBone>();
      j->tipOffset = engine::vec3(0, -0.25f, 0);
      j->stiffness = b == 0 ? 0.2f : 0.25f;
      j->dampening = 0.65f;
      j->inertia = 0.85f;
      j->gravity = engine::vec3(0, -2, 0);
      j->windEnabled = true;
      j->windStrength = 3;
      parent = bone;
    }
  }
  int frame = 0;
  auto step = [&] {
    const float t = static_cast<float>(frame++) / 60.0f;
    head->SetLocalPosition(engine::vec3(std::sin(t * 2.0f), 0, t));
    e.Frame(1.0 / 60.0);
  };
  for (int i = 0; i < 10; ++i) step();  // warm-up: starts, the solver's list
  bench::MeasureSteady(state, "BM_HairFrame", "allocs_per_frame", step);
  state.counters["bones"] = kStrands * kBones;
}
BENCHMARK(BM_HairFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
