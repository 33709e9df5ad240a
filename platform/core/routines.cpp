// Routines: coroutines owned by a component, resumed at the frame's waiting points.
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/engine_internal.h"
#include "platform/core/log.h"

namespace engine {

using detail::kTimeEpsilon;

namespace {
Routine::promise_type& PromiseOf(Routine::Handle h) { return h.promise(); }
}  // namespace

Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  wait = WaitKind::Frame;
  frame = Engine::Current().time().frameCount;
  return {};
}
// The wait is only recorded here; ResumeRoutines judges it. At game time 10.0, a wait of 0.5 gives
// until = 10.5, and the stored frame keeps even a zero wait from ending in the same frame.
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForSeconds w) {
  Engine& e = Engine::Current();
  wait = WaitKind::GameTime;
  until = e.time().time + w.seconds;
  frame = e.time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  Engine& e = Engine::Current();
  wait = WaitKind::RealTime;
  until = e.realtimeSinceStartup() + w.seconds;
  frame = e.time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitForFixedUpdate) {
  wait = WaitKind::FixedStep;
  // Here frame holds the fixed-step count, not the frame number, because the FixedStep pass
  // compares it with fixedStepCount.
  frame = Engine::Current().time().fixedStepCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitUntil w) {
  wait = WaitKind::Until;
  condition = std::move(w.condition);
  frame = Engine::Current().time().frameCount;
  return {};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(Routine&& nested) {
  wait = WaitKind::Child;
  // Release() takes the coroutine from the nested Routine, which would otherwise destroy it;
  // ResumeEntry starts it once the parent has suspended.
  childHandle = nested.Release();
  return {};
}

// Takes over the coroutine and runs it to its first wait before returning, so the routine may
// already have ended when the caller gets its id.
RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner || !owner->live_) {
    Log::Error("A routine couldn't be started because its component is inactive or disabled");
    h.destroy();
    return {};
  }
  const std::uint64_t id = nextRoutineId_++;
  routines_.push_back({h, owner, id, false});
  ResumeEntry(routines_.size() - 1);
  return RoutineHandle{id};
}

void Engine::ResumeEntry(std::size_t index) {
  Routine::Handle h = routines_[index].handle;
  const std::uint64_t id = routines_[index].id;
  Routine::promise_type& p = PromiseOf(h);
  p.wait = WaitKind::None;
  const std::uint64_t outer = runningRoutine_;
  runningRoutine_ = id;
  h.resume();
  runningRoutine_ = outer;
  RoutineEntry& e = routines_[index];  // the vector may have grown
  // Dead here means the routine was stopped during its own step, which left its coroutine for this
  // code to destroy.
  if (e.dead || h.done()) {
    if (!e.dead) {
      e.dead = true;
      routinesDirty_ = true;
      // Wake a parent waiting on this routine.
      for (auto& other : routines_)
        if (!other.dead && other.handle && PromiseOf(other.handle).wait == WaitKind::Child &&
            PromiseOf(other.handle).child == id) {
          PromiseOf(other.handle).wait = WaitKind::Frame;
          // Frame -1 counts as earlier than the current frame, so the next non-fixed pass to reach
          // the parent can resume it without waiting for a new frame.
          PromiseOf(other.handle).frame = -1;
        }
    }
    if (e.handle) e.handle.destroy();
    e.handle = {};
    return;
  }
  if (p.wait == WaitKind::Child && p.childHandle) {
    Routine::Handle child = std::exchange(p.childHandle, {});
    const std::uint64_t childId = nextRoutineId_++;
    // Set before the child runs, because a child that ends in its first step finds its parent by
    // this id.
    p.child = childId;
    // Copied before push_back, which can move the entries and leave e dangling. The child shares
    // the owner, so StopRoutines ends both.
    Component* owner = e.owner;
    routines_.push_back({child, owner, childId, false});
    ResumeEntry(routines_.size() - 1);
  }
}

void Engine::ResumeRoutines(WaitKind phase) {
  const double now = time_.time;
  const double real = realtimeSinceStartup();
  // n is fixed at the start, so routines added during the pass, whose first step has already run,
  // wait for a later one.
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (e.dead || !e.handle) continue;
    const Routine::promise_type& p = PromiseOf(e.handle);
    bool ready = false;
    if (phase == WaitKind::FixedStep) {
      ready = p.wait == WaitKind::FixedStep && time_.fixedStepCount > p.frame;
    } else {
      const bool laterFrame = time_.frameCount > p.frame;
      switch (p.wait) {
        case WaitKind::None: ready = true; break;
        case WaitKind::Frame: ready = laterFrame; break;
        case WaitKind::GameTime: ready = laterFrame && now + kTimeEpsilon >= p.until; break;
        case WaitKind::RealTime: ready = laterFrame && real + kTimeEpsilon >= p.until; break;
        case WaitKind::Until: ready = laterFrame && (!p.condition || p.condition()); break;
        default: break;
      }
    }
    if (ready) ResumeEntry(i);
  }
  CompactRoutines();
}

void Engine::CompactRoutines() {
  // Erasing shifts the indexes that a running ResumeEntry still uses, so removal waits until no
  // routine runs.
  if (!routinesDirty_ || runningRoutine_ != 0) return;
  std::erase_if(routines_, [](const RoutineEntry& e) { return e.dead && !e.handle; });
  routinesDirty_ = false;
}

void Engine::StopRoutine(RoutineHandle handle) {
  for (auto& e : routines_) {
    if (e.id != handle.id || e.dead) continue;
    e.dead = true;
    routinesDirty_ = true;
    // A coroutine can't be destroyed during its own step, so the running one is only marked dead
    // and ResumeEntry frees it afterwards.
    if (e.id != runningRoutine_ && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

void Engine::StopRoutines(Component* owner) {
  for (auto& e : routines_) {
    if (e.owner != owner || e.dead) continue;
    e.dead = true;
    routinesDirty_ = true;
    // A routine that stops its own owner finishes its current step first.
    if (e.id != runningRoutine_ && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

std::size_t Engine::routineCount() const {
  // A parent waiting on a nested routine and that nested routine count as two.
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return !e.dead; }));
}

}  // namespace engine
