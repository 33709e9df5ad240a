// One physics step of a level-sized world: a running capsule controller, 15
// small dynamic spheres, 200 triggers, 30 moving kinematic boxes, 10 static
// track pieces. Reports the time per step and fails if a steady step allocates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "alloc_counter.h"
#include "platform/physics/physics.h"

namespace {

using namespace engine;

constexpr float kTrackLength = 200.0f;

// Counts trigger entries, as pick-ups and sensors would react to them.
class EnterCounter : public Component, public TriggerListener {
 public:
  void OnTriggerEnter(Collider&) override { ++count; }
  int count = 0;
};

// Runs along the track and starts over at its end.
class Runner : public Component {
 public:
  void FixedUpdate() override {
    CharacterController* cc = controller;
    cc->Move(vec3(0, 0, 10 * Time::deltaTime()) + vec3(0, -9.81f * Time::deltaTime(), 0));
    if (transform().position().z > kTrackLength - 10) transform().SetPosition(vec3(0, 0.1f, 2));
  }
  CharacterController* controller = nullptr;
};

// Slides side to side like a saw.
class Slider : public Component {
 public:
  void FixedUpdate() override {
    phase += Time::deltaTime() * 2.0f;
    body->MovePosition(vec3(origin.x + 2.5f * std::sin(phase), origin.y, origin.z));
  }
  Rigidbody* body = nullptr;
  vec3 origin{0.0f};
  float phase = 0;
};

// Brings spheres that roll off the track back on it.
class Recycler : public Component {
 public:
  void FixedUpdate() override {
    if (transform().position().y < -5.0f) transform().SetPosition(home);
  }
  vec3 home{0.0f};
};

struct Level {
  explicit Level(Engine& e) {
    for (int i = 0; i < 10; ++i) {
      GameObject* piece = e.CreateObject("Track");
      piece->transform().SetPosition(vec3(0, -0.5f, 10 + 20.0f * static_cast<float>(i)));
      piece->AddComponent<BoxCollider>()->size = vec3(8, 1, 20);
    }
    for (int i = 0; i < 200; ++i) {
      GameObject* t = e.CreateObject("Trigger");
      t->SetTag(i % 2 ? "HairAdder" : "Fail");
      t->transform().SetPosition(vec3(static_cast<float>(i % 3 - 1) * 1.5f, 1.0f, 3.0f + 0.95f * static_cast<float>(i)));
      auto* box = t->AddComponent<BoxCollider>();
      box->size = vec3(1, 1, 0.5f);
      box->isTrigger = true;
      t->AddComponent<EnterCounter>();
    }
    for (int i = 0; i < 30; ++i) {
      GameObject* saw = e.CreateObject("Saw");
      saw->SetLayer(12);
      const vec3 origin(0, 0.5f, 8.0f + 6.0f * static_cast<float>(i));
      saw->transform().SetPosition(origin);
      saw->AddComponent<BoxCollider>()->size = vec3(0.8f);
      auto* rb = saw->AddComponent<Rigidbody>();
      rb->isKinematic = true;
      auto* slider = saw->AddComponent<Slider>();
      slider->body = rb;
      slider->origin = origin;
      slider->phase = static_cast<float>(i);
    }
    for (int i = 0; i < 15; ++i) {
      GameObject* ball = e.CreateObject("Ball");
      const vec3 home(static_cast<float>(i % 3 - 1) * 2.0f, 2.0f, 9.0f + 12.0f * static_cast<float>(i));
      ball->transform().SetPosition(home);
      ball->AddComponent<SphereCollider>()->radius = 0.25f;
      ball->AddComponent<Rigidbody>()->mass = 0.5f;
      ball->AddComponent<Recycler>()->home = home;
    }
    GameObject* runner = e.CreateObject("Runner");
    runner->SetTag("Player");
    runner->SetLayer(9);
    runner->transform().SetPosition(vec3(0, 0.1f, 2));
    auto* cc = runner->AddComponent<CharacterController>();
    cc->center = vec3(0, 1, 0);
    runner->AddComponent<Runner>()->controller = cc;
    runner->AddComponent<EnterCounter>();
  }
};

void BM_LevelStep(benchmark::State& state) {
  Engine e;
  Level level(e);
  const double step = e.time().fixedDeltaTime;
  // Warm-up: two full runs of the track, so every pair and pool has been met.
  for (int i = 0; i < 2000; ++i) e.Frame(step);
  bench::MeasureSteady(state, "physics step", "allocs_per_step", [&] { e.Frame(step); });  // one step each
}
BENCHMARK(BM_LevelStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
