// The engine itself: construction and teardown, its systems, and the frame.
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/program_run.h"

namespace engine {
namespace {

// Returned by reference so the constructor and destructor can replace the pointer. The static is
// shared by all threads.
Engine*& CurrentSlot() {
  static Engine* current = nullptr;
  return current;
}

using detail::kTimeEpsilon;

}  // namespace

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options) {
  // Remembers the engine that was current, so a nested one can hand the place back when it is
  // destroyed.
  previous_ = CurrentSlot();
  CurrentSlot() = this;
  ProgramRun::Reset();
  Layers::ResetNames();  // project settings come back from the build list each run
  Layers::ResetCollisions();
  Log::ResetCounts();
  random_.Seed(options.seed);
  // Zero or a negative step falls back to 0.02.
  time_.fixedDeltaTime = options.fixedStep > 0 ? options.fixedStep : 0.02;
  clock_ = options.clock ? std::move(options.clock) : std::make_unique<SimulatedClock>();
  clockStart_ = clock_->Now();
  frameClock_ = clockStart_;
  // Null for any other clock; Frame then reads the time without moving it forward.
  simulated_ = dynamic_cast<SimulatedClock*>(clock_.get());
  codeScenes_ = detail::NewCodeScenes();
  // The first destroys and activations of a run find their lists with room.
  for (auto* list : {&destroyQueue_, &destroyBatch_, &walked_}) list->reserve(64);
  for (auto* list : {&componentDestroyQueue_, &componentDestroyBatch_}) list->reserve(64);
  timedDestroys_.reserve(64);
}

Engine::~Engine() {
  // Objects go first, while the systems their teardown may look up still exist.
  DestroyAll();
  // Systems go newest first: later layers may stand on earlier ones.
  frameOrder_.clear();
  joining_.clear();
  while (!systems_.empty()) systems_.pop_back();
  systemIndex_.clear();
  prefs_.Close();
  // An engine destroyed while a newer one is current leaves that one in place.
  if (CurrentSlot() == this) CurrentSlot() = previous_;
}

Engine& Engine::Current() {
  Engine* e = CurrentSlot();
  if (!e) {
    Log::Error("No engine is running");
    std::abort();
  }
  return *e;
}

Engine* Engine::CurrentOrNull() { return CurrentSlot(); }

void Engine::DestroyAll() {
  // RootObjects returns its own vector, so destroying objects cannot disturb this loop.
  for (GameObject* root : RootObjects()) DestroyNow(*root);
  ProcessDestroys();
  // Routine frames, with the locals they hold, are destroyed before objects_ is cleared.
  for (auto& e : routines_)
    if (e.handle) e.handle.destroy();
  routines_.clear();
  objects_.clear();
}


// ---------------------------------------------------------------- systems

void Engine::InsertSystem(std::type_index type, std::unique_ptr<EngineSystem> system) {
  EngineSystem* raw = system.get();
  systemIndex_[type] = raw;
  systems_.push_back(std::move(system));
  joining_.push_back(raw);
  // The system can be found at once, but inside a phase it must wait: inserting would shift the
  // vector EachSystem is walking.
  if (phaseDepth_ == 0) JoinSystems();
}

void Engine::ReportSecondSystem() {
  Log::Error("A system of this kind is already open; the new one is not installed");
}

void Engine::JoinSystems() {
  for (EngineSystem* s : joining_) {
    // Equal orders keep creation order.
    auto at = std::upper_bound(frameOrder_.begin(), frameOrder_.end(), s->frameOrder_,
                               [](int order, const EngineSystem* e) { return order < e->frameOrder_; });
    // With orders 100, 700 and 900 in place, a second 700 lands between 700 and 900.
    frameOrder_.insert(at, s);
  }
  joining_.clear();
}

void Engine::NotifyOnDisable(Component& c) { c.notifyDisable_ = true; }

// ---------------------------------------------------------------- frame

void Engine::RunStep(float dt) {
  time_.inFixedStep = true;
  time_.deltaTime = dt;
  time_.fixedTime += dt;
  ++time_.fixedStepCount;
  auto& list = lists_[2];
  // The count is taken first, so components appended during the pass wait for the next one.
  // Indexing stays valid if the vector reallocates, and null slots are skipped.
  for (std::size_t i = 0, n = list.size(); i < n; ++i)
    if (Component* c = list[i]; c && c->started_) c->FixedUpdate();
  CompactLists();
  EachSystem([&](EngineSystem& s) { s.FixedStep(dt); });
  ResumeRoutines(WaitKind::FixedStep);
  time_.inFixedStep = false;
}

void Engine::Frame(double unscaledDelta) {
  if (unscaledDelta < 0 || !std::isfinite(unscaledDelta)) unscaledDelta = 0;
  TimeState& t = time_;
  // Moves to an absolute time so slept time is not counted twice: a frame begun at 2.0 with delta
  // 0.016 ends at 2.016 even if 0.01 was slept.
  if (simulated_) simulated_->AdvanceTo(frameClock_ + unscaledDelta);
  frameClock_ = clock_->Now();
  ++t.frameCount;
  t.unscaledDeltaTime = unscaledDelta;
  t.unscaledTime += unscaledDelta;
  const double scale = std::max(0.0, t.timeScale);
  // The cap comes before the scale: a 1 s hitch at scale 2 gives 2/3 s with the default maximum.
  t.frameDeltaTime = std::min(unscaledDelta, t.maximumDeltaTime) * scale;
  t.deltaTime = t.frameDeltaTime;
  t.time += t.frameDeltaTime;

  EachSystem([&](EngineSystem& s) { s.FrameStart(); });
  FlushStarts();  // a component's first physics step also follows its Start

  t.accumulator += t.frameDeltaTime;
  int steps = 0;
  // The epsilon lets a step run when rounding leaves the accumulator just short of it. 0.05 s at
  // 0.02 runs two steps and carries 0.01.
  while (t.fixedDeltaTime > 0 && t.accumulator + kTimeEpsilon >= t.fixedDeltaTime && steps < t.maxStepsPerFrame) {
    t.accumulator -= t.fixedDeltaTime;
    RunStep(static_cast<float>(t.fixedDeltaTime));
    ++steps;
  }
  // Past the step limit, whole steps are dropped and the fraction kept: 1/3 s at 0.02 runs 8
  // steps, leaves about 0.173 and keeps 0.013.
  if (t.accumulator >= t.fixedDeltaTime) t.accumulator = std::fmod(t.accumulator, t.fixedDeltaTime);
  if (t.accumulator < 0) t.accumulator = 0;
  // RunStep left the fixed step here; the per-frame calls need the frame's time again.
  t.deltaTime = t.frameDeltaTime;

  // Catches components that arrived during the physics steps, before their first Update.
  FlushStarts();
  {
    auto& list = lists_[0];
    for (std::size_t i = 0, n = list.size(); i < n; ++i)
      if (Component* c = list[i]; c && c->started_) c->Update();
    CompactLists();
  }
  ResumeRoutines(WaitKind::Frame);
  EachSystem([&](EngineSystem& s) { s.AfterUpdate(); });
  {
    auto& list = lists_[1];
    for (std::size_t i = 0, n = list.size(); i < n; ++i)
      if (Component* c = list[i]; c && c->started_) c->LateUpdate();
    CompactLists();
  }
  EachSystem([&](EngineSystem& s) { s.AfterLateUpdate(); });
  EachSystem([&](EngineSystem& s) { s.Draw(); });
  ProcessDestroys();
  EachSystem([&](EngineSystem& s) { s.FrameEnd(); });
  // Comes last, so a scene is replaced only when no component or system pass is running.
  ProcessSceneLoad();
}

}  // namespace engine
