// The Game scene headless with the finger held: the girl runs the first level with a train
// of ten segments, steering now and then, and is put back at the start before the end so
// every frame is a running one. A steady frame is one in which nothing is picked up or
// cut (those make and unmake objects), so the pick-ups and traps are cleared first. Frames
// and physics steps are timed apart; neither may allocate (the binary exits non-zero if one
// does).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "platform/reflect/reflect.h"
#include "prototype/prototype.h"

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kWarmUpFrames = 120;

struct GameRun {
  engine::RunOptions options;
  engine::GameHooks hooks;
  std::unique_ptr<engine::Session> session;
  std::int64_t frame = 0;

  GameRun() {
    options.headless = true;
    options.scene = "Game";
    options.prefsPath = "/dev/null/never";  // no store: the run keeps its values in memory
    hooks.registerTypes = [] {
      Prototype::RegisterPrototypeTypes();
      game::RegisterGameTypes();
    };
    session = std::make_unique<engine::Session>(options, hooks, std::make_unique<engine::SimulatedClock>());
    if (!session->Start()) {
      std::fprintf(stderr, "game bench: the Game scene did not start\n");
      std::exit(1);
    }
    Queue(engine::InputEvent::Type::Down, 270);  // the start tap, held from here on
    ClearEvents();
    engine().Frame(kFrame);
    Queue(engine::InputEvent::Type::Move, 430);  // over to the right side, clear of the gap
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
  }

  engine::Engine& engine() { return session->engine(); }

  // No pick-ups or traps; the train grown to ten segments instead.
  void ClearEvents() {
    for (engine::GameObject* go : engine().FindGameObjectsWithTag("HairAdder")) engine().Destroy(go);
    const engine::TypeInfo* gem = engine::Types::Find("CollectableHairPiecesController");
    for (const auto& o : engine().objects())
      if (o->alive() && (o->layer() == 12 || (gem && gem->find(*o)))) engine().Destroy(o.get());
    engine().Frame(kFrame);
    // Through the train's bindable call, as a level's data would make it.
    const engine::TypeInfo* train = engine::Types::Find("ClothController");
    const engine::MethodInfo* grow = train ? train->FindMethod("AddSegments") : nullptr;
    for (const auto& o : engine().objects())
      if (engine::Component* c = grow && o->alive() ? train->find(*o) : nullptr) grow->call(*c, engine::BindArg(9));
  }
  void Queue(engine::InputEvent::Type type, float x) {
    engine().System<engine::InputSystem>().Queue({0, type, engine::vec2(x, 300)});
  }

  // A slow weave on the right side of the track.
  void Frame() {
    if (frame % 40 == 0) Queue(engine::InputEvent::Type::Move, (frame / 40) % 2 ? 400.0f : 460.0f);
    BackToTheStart(engine());
    engine().Frame(kFrame);
    ++frame;
  }

  // Near the end of the track she is put back at the start, so every frame is a running one.
  static void BackToTheStart(engine::Engine& e) {
    engine::GameObject* girl = e.FindWithTag("Player");
    if (!girl || girl->transform().position().z < 250) return;  // short of the finish line
    girl->transform().SetPosition(engine::vec3(girl->transform().position().x, 0.04f, 0));
  }
};

void BM_GameSceneFrame(benchmark::State& state) {
  GameRun run;
  bench::MeasureSteady(state, "game scene frame", "allocs_per_frame", [&] { run.Frame(); });
  state.counters["physics_steps"] =
      benchmark::Counter(static_cast<double>(run.engine().time().fixedStepCount), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GameSceneFrame)->Unit(benchmark::kMicrosecond);

// One physics step of the running level on its own: the movement, the body, the trigger
// tests and the camera's follow step.
void BM_GameScenePhysicsStep(benchmark::State& state) {
  GameRun run;
  engine::Engine& e = run.engine();
  bench::MeasureSteady(state, "game scene physics step", "allocs_per_step", [&] {
    // A frame of exactly one step, the per-frame work trimmed to what a step needs.
    GameRun::BackToTheStart(e);
    e.Frame(e.time().fixedDeltaTime);
  });
}
BENCHMARK(BM_GameScenePhysicsStep)->Unit(benchmark::kMicrosecond);

// 40 simulated seconds of running, start to end, as one measured run.
void BM_GameScene40Seconds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GameRun run;
    state.ResumeTiming();
    for (int i = 0; i < static_cast<int>(40 / kFrame); ++i) run.Frame();
  }
}
BENCHMARK(BM_GameScene40Seconds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
