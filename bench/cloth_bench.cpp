// One frame of a dress train: cloth segments of 6 x 6 particles (15, the game's
// usual cap, and 40, the most we plan for), each stitched to the one before, the head held by an attachment to a moving body
// that a capsule rides beside. Reports the time per frame and fails if a
// steady frame allocates. BM_TrainOnTrack is the game's own train: 15 segments of 5 x 6
// dragged along a track of boxes that every cloth keeps out of (ClothCollider), one
// physics step a frame; with argument 1 every frame also rebuilds the solver's chain and
// tethers, as the frames do where the train grows, is cut or a hold begins.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/cloth/cloth.h"

namespace {

using namespace engine;

// Carries the train's head forward and from side to side, as the runner does.
class Carrier : public Component {
 public:
  void Update() override {
    t += Time::deltaTime();
    transform().SetPosition(vec3(std::sin(t * 2.0f), 1.2f, 5.0f * t));
  }
  float t = 0;
};

// A segment hangs from the one before it (stitched bottom to top) or, the first, from the body.
ClothStitcher* Hitch(GameObject& go, ClothActor& cloth, ClothActor* previous, Transform& body) {
  if (!previous) {
    auto* hold = go.AddComponent<ParticleAttachment>();
    hold->SetParticleGroup("top");
    hold->target = &body;
    return nullptr;
  }
  auto* stitcher = go.AddComponent<ClothStitcher>();
  stitcher->actor1 = previous;
  stitcher->actor2 = &cloth;
  stitcher->StitchGroups("bottom", "top");
  stitcher->PushToSolver();
  return stitcher;
}

struct Train {
  Train(Engine& e, int segments) {
    GameObject* body = e.CreateObject("Body");
    body->AddComponent<Carrier>();
    auto* legs = body->AddComponent<CapsuleCollider>();
    legs->radius = 0.3f;
    legs->height = 1.6f;
    ClothActor* previous = nullptr;
    for (int s = 0; s < segments; ++s) {
      GameObject* go = e.CreateObject("Segment" + std::to_string(s));
      go->transform().SetPosition(vec3(0, 1.0f, -1.0f * s));
      go->transform().SetEulerAngles(vec3(90, 0, 0));
      auto* cloth = go->AddComponent<ClothActor>();
      cloth->spacing = 0.2f;
      cloth->BuildGrid();
      cloth->colliders.push_back(legs);
      Hitch(*go, *cloth, previous, body->transform());
      previous = cloth;
      actors.push_back(cloth);
    }
  }
  // The train hangs together: every particle finite and near the head's path.
  bool Sane() const {
    for (const ClothActor* a : actors)
      for (int i = 0; i < a->particleCount(); ++i) {
        const vec3 p = a->GetParticlePosition(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.y < -0.01f || p.y > 50) return false;
      }
    return true;
  }
  std::vector<ClothActor*> actors;
};

void BM_TrainFrame(benchmark::State& state) {
  Engine e;
  const int segments = static_cast<int>(state.range(0));
  Train train(e, segments);
  const double frame = 1.0 / 60;
  for (int i = 0; i < 120; ++i) e.Frame(frame);  // warm up: every buffer at its size
  bench::MeasureSteady(state, "cloth train frame", "allocs_per_frame", [&] { e.Frame(frame); });
  state.counters["particles"] = segments * 36;
  if (!train.Sane()) {
    std::fprintf(stderr, "cloth train frame: the train came apart\n");
    std::exit(1);
  }
}
BENCHMARK(BM_TrainFrame)->Arg(15)->Arg(40)->Unit(benchmark::kMicrosecond);

// The runner's pace along a level: forward at 5 m/s, weaving, the train's head a metre up.
class Runner : public Component {
 public:
  void Update() override {
    t += Time::deltaTime();
    transform().SetPosition(vec3(1.2f * std::sin(t * 1.7f), 1.0f, 5.0f * t));
  }
  float t = 0;
};

void BM_TrainOnTrack(benchmark::State& state) {
  Engine e;
  GameObject* body = e.CreateObject("Runner");
  body->AddComponent<Runner>();
  // Track pieces 8.5 m long with gaps between, as the levels lay them out: 1.2 km, four
  // minutes at the runner's pace.
  for (int k = 0; k < 120; ++k) {
    GameObject* piece = e.CreateObject("Track" + std::to_string(k));
    piece->transform().SetPosition(vec3(0, -0.5f, 10.0f * k));
    piece->transform().SetLocalScale(vec3(6, 1, 8.5f));
    piece->AddComponent<BoxCollider>();
    piece->AddComponent<ClothCollider>();
  }
  std::vector<ClothActor*> actors;
  ClothActor* previous = nullptr;
  ClothStitcher* last = nullptr;
  for (int s = 0; s < 15; ++s) {
    GameObject* go = e.CreateObject("Segment" + std::to_string(s));
    go->transform().SetPosition(vec3(0, 1.0f, -0.6f * s));
    go->transform().SetEulerAngles(vec3(90, 0, 0));
    auto* cloth = go->AddComponent<ClothActor>();
    cloth->rows = 5;
    cloth->columns = 6;
    cloth->spacing = 0.15f;
    cloth->bendStiffness = 0.4f;
    cloth->gridCenter = vec3(0, -0.6f, 0);
    cloth->groundHeight = -12.0f;
    cloth->BuildGrid();
    last = Hitch(*go, *cloth, previous, body->transform());
    previous = cloth;
    actors.push_back(cloth);
  }
  const double frame = 1.0 / 50;
  for (int i = 0; i < 150; ++i) e.Frame(frame);  // on the move, lying on the track
  const bool rebuild = state.range(0) != 0;
  bench::MeasureSteady(state, "cloth train on a track", "allocs_per_frame", [&] {
    if (rebuild) last->PushToSolver();  // the same stitches again: the chain is built afresh
    e.Frame(frame);
  });
  state.counters["particles"] = 15 * 30;
  for (const ClothActor* a : actors)
    for (int i = 0; i < a->particleCount(); ++i) {
      const vec3 p = a->GetParticlePosition(i);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.y < -13) {
        std::fprintf(stderr, "cloth train on a track: the train came apart\n");
        std::exit(1);
      }
    }
}
BENCHMARK(BM_TrainOnTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
