// Playing one tween: moving it to a point in time, taking its start value
// when it starts, setting its value, and running its callbacks on the way.
#include <cmath>
#include <limits>

#include "platform/core/core.h"
#include "platform/tween/rotation.h"
#include "platform/tween/tween_system.h"

namespace engine {

using namespace tween_detail;

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// Whether a step to `position` stays inside the loop of the last step, so there
// is nothing to count, clamp or finish: most steps of a running tween.
bool StaysInLoop(const Hot& h, double position) {
  if ((h.flags & (kApplied | kCompleted)) != kApplied || h.kind == Kind::Sequence) return false;
  if (position == h.position || h.loopsDone != h.loop || !(h.duration > 0)) return false;
  const double played = position - h.delay;
  const double base = h.loop * h.duration;
  return played >= base && played < base + h.duration && (h.loops < 0 || played < h.duration * h.loops);
}

}  // namespace

// Moves the tween to `position` (seconds since it began playing, its delay
// included) and runs the callbacks on the way. False when it went away.
bool TweenSystem::Goto(std::uint32_t slot, double position) {
  Hot& h = hot(slot);
  const std::uint32_t serial = h.serial;
  if (!TargetAlive(h)) {
    Retire(slot, false);
    return false;
  }
  if (StaysInLoop(h, position)) {  // past the delay and the start, so none of the rest applies
    h.position = position;
    if (!Apply(slot, h.loop, position - h.delay - h.loop * h.duration)) return false;
    return !(h.callbacks & kOnUpdate) || Invoke(slot, &Cold::onUpdate);
  }
  if (!(position > 0)) position = 0;
  if (position < h.delay) {
    const bool back = position < h.position;
    h.position = position;
    if (back && (h.flags & kStarted)) {  // played back into the delay: the start value (target checked above)
      if (h.kind == Kind::Sequence) {
        RewindItems(slot);
        ResetCursor(slot);
      } else if (!Apply(slot, 0, 0)) {
        return false;
      }
      h.flags &= ~(kCompleted | kApplied);
      h.loopsDone = 0;
      h.loop = 0;
    }
    return Alive(slot, serial);
  }
  if (!(h.flags & kStarted)) {  // the first play: getters and OnStart run
    if (!Startup(slot)) return false;
    if (!Invoke(slot, &Cold::onStart)) return false;
    // User code has run: a scene load may have destroyed the target at once.
    if (!TargetAlive(h)) {
      Retire(slot, false);
      return false;
    }
  }

  const double span = h.duration;
  const bool endless = h.loops < 0;
  if (endless && !std::isfinite(position)) position = h.position;
  const double end = endless ? kForever : FullLength(h);
  if (position > end) position = end;
  const bool settled = (h.flags & kCompleted) || position < end;
  if ((h.flags & kApplied) && position == h.position && settled) return true;
  h.position = position;

  const double played = position - h.delay;
  int loop;
  double within;
  bool complete;
  if (!(span > 0)) {
    complete = true;
    loop = endless ? 0 : h.loops - 1;
    within = 0;
  } else if (!endless && played >= span * h.loops) {
    complete = true;
    loop = h.loops - 1;
    within = span;
  } else {
    complete = false;
    loop = h.loop;
    double base = loop * span;
    if (played < base || played >= base + span) {
      loop = std::max(0, static_cast<int>(std::floor(played / span)));
      base = loop * span;
    }
    h.loop = loop;
    within = played - base;
  }

  if (h.kind == Kind::Sequence) {
    if (!DriveSequence(slot, loop, within, complete)) return false;
  } else if (!Apply(slot, loop, within)) {
    return false;
  }
  h.flags |= kApplied;
  if ((h.callbacks & kOnUpdate) && !Invoke(slot, &Cold::onUpdate)) return false;

  if (h.kind != Kind::Sequence) {  // a sequence counts its loops as it plays them
    const int done = complete ? std::max(h.loops, 1) : loop;
    if (done < h.loopsDone) h.loopsDone = done;
    while (h.loopsDone < done) {
      ++h.loopsDone;
      if (h.kind == Kind::Call && !Invoke(slot, &Cold::call)) return false;
      if ((h.callbacks & kOnLoop) && !Invoke(slot, &Cold::onLoop)) return false;
    }
  }
  if (!complete) {
    h.flags &= ~kCompleted;
    return true;
  }
  if (!(h.flags & kCompleted)) {
    h.flags |= kCompleted;
    if (!Invoke(slot, &Cold::onComplete)) return false;
  }
  return true;
}

// Takes the start value, and for speed-based tweens works out the duration.
bool TweenSystem::Startup(std::uint32_t slot) {
  Hot& h = hot(slot);
  Cold& c = cold(slot);
  const std::uint32_t serial = h.serial;
  const bool relative = h.flags & kRelative;
  float distance = 0;
  ++depth_;  // getters are user code
  switch (h.kind) {
    case Kind::Call:
      break;
    case Kind::Float:
      if (!(h.flags & kFixedStart)) h.a.x = c.getFloat ? c.getFloat() : 0.0f;
      if (relative) h.b.x += h.a.x;
      distance = std::abs(h.b.x - h.a.x);
      break;
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::Scale: {
      vec3 v(0);
      if (h.kind == Kind::Vector3) v = c.getVector ? c.getVector() : vec3(0);
      else if (h.kind == Kind::Position) v = h.target->position();
      else if (h.kind == Kind::LocalPosition) v = h.target->localPosition();
      else v = h.target->localScale();
      h.a = vec4(v, 0);
      if (relative) h.b += h.a;
      distance = glm::length(vec3(h.b) - vec3(h.a));
      break;
    }
    case Kind::PositionAxis:
    case Kind::LocalPositionAxis: {
      const vec3 p = h.kind == Kind::PositionAxis ? h.target->position() : h.target->localPosition();
      h.a.x = p[h.axis];
      if (relative) h.b.x += h.a.x;
      distance = std::abs(h.b.x - h.a.x);
      break;
    }
    case Kind::Rotation:
    case Kind::Rotate:
    case Kind::LocalRotate: {
      quat from(1, 0, 0, 0);
      if (h.kind == Kind::Rotation) from = c.getRotation ? c.getRotation() : from;
      else from = h.kind == Kind::Rotate ? h.target->rotation() : h.target->localRotation();
      distance = StartRotation(h, from);
      break;
    }
    case Kind::Path:
    case Kind::LocalPath:
      c.path.Start(h.kind == Kind::Path ? h.target->position() : h.target->localPosition(), relative);
      distance = c.path.length();
      break;
    case Kind::Sequence:
      MeasureItems(slot);
      break;
  }
  --depth_;
  if (!Alive(slot, serial)) return false;
  h.flags |= kStarted;
  if (h.flags & kSpeedBased) {
    const double speed = h.duration;
    if (speed > 0) {
      h.duration = distance / speed;
    } else {
      Log::Error("Tween: a speed-based tween needs a positive speed; it ends at once");
      h.duration = 0;
    }
  }
  h.rate = h.duration > 0 ? 1 / h.duration : 0;
  return true;
}

float TweenSystem::Progress(std::uint32_t slot, double ratio) {
  const Hot& h = hot(slot);
  const float r = static_cast<float>(ratio);
  return (h.flags & kCurve) ? cold(slot).curve.Evaluate(r) : EaseValue(h.ease, r);
}

// Sets the value at `within` seconds into loop `loop`.
// The caller has checked that the target lives.
bool TweenSystem::Apply(std::uint32_t slot, int loop, double within) {
  Hot& h = hot(slot);
  if (h.kind == Kind::Call || h.kind == Kind::Sequence) return true;
  double ratio = h.duration > 0 ? within * h.rate : 1.0;
  if (h.loopType == LoopType::Yoyo && (loop & 1)) ratio = 1 - ratio;
  const float progress = Progress(slot, ratio);
  const float loops = h.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
  const float f = progress + loops;
  const bool snap = h.flags & kSnapping;
  const std::uint32_t serial = h.serial;
  Cold& c = cold(slot);
  Transform* t = h.target;
  switch (h.kind) {
    case Kind::Float: {
      float v = h.a.x + (h.b.x - h.a.x) * f;
      if (snap) v = std::round(v);
      if (c.setFloat) {
        ++depth_;
        c.setFloat(v);
        --depth_;
      }
      return Alive(slot, serial);
    }
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::Scale: {
      vec3 v = vec3(h.a) + (vec3(h.b) - vec3(h.a)) * f;
      if (snap) v = glm::round(v);
      if (h.kind == Kind::Position) t->SetPosition(v);
      else if (h.kind == Kind::LocalPosition) t->SetLocalPosition(v);
      else if (h.kind == Kind::Scale) t->SetLocalScale(v);
      else if (c.setVector) {
        ++depth_;
        c.setVector(v);
        --depth_;
        return Alive(slot, serial);
      }
      return true;
    }
    case Kind::PositionAxis:
    case Kind::LocalPositionAxis: {
      // Only this axis: moves of the other axes may run beside this one.
      float v = h.a.x + (h.b.x - h.a.x) * f;
      if (snap) v = std::round(v);
      // A root's world position is its local one: no world matrix to rebuild.
      const bool world = h.kind == Kind::PositionAxis && t->parent();
      vec3 p = world ? t->position() : t->localPosition();
      p[h.axis] = v;
      if (world) t->SetPosition(p);
      else t->SetLocalPosition(p);
      return true;
    }
    case Kind::Rotation:
    case Kind::Rotate:
    case Kind::LocalRotate: {
      const quat q = RotationAt(h, progress, loops);
      if (h.kind == Kind::Rotate) t->SetRotation(q);
      else if (h.kind == Kind::LocalRotate) t->SetLocalRotation(q);
      else if (c.setRotation) {
        ++depth_;
        c.setRotation(q);
        --depth_;
        return Alive(slot, serial);
      }
      return true;
    }
    case Kind::Path:
    case Kind::LocalPath: {
      vec3 p = c.path.At(progress) + (c.path.last() - c.path.first()) * loops;
      if (snap) p = glm::round(p);
      if (h.kind == Kind::Path) t->SetPosition(p);
      else t->SetLocalPosition(p);
      return true;
    }
    case Kind::Call:
    case Kind::Sequence:
      break;
  }
  return true;
}

// ---------------------------------------------------------------- helpers

bool TweenSystem::TargetAlive(const Hot& h) {
  return (!h.targetLife || h.targetLife->alive) && (!h.linkLife || h.linkLife->alive);
}

// Whether work on `slot` may go on: it lives and no kill waits on it or a sequence holding it.
bool TweenSystem::Alive(std::uint32_t slot, std::uint32_t serial) {
  if (hot(slot).serial != serial) return false;
  for (std::uint32_t s = slot;;) {
    const Hot& h = hot(s);
    if (h.killRequest) return false;
    if (!h.parent) return true;
    s = h.parent - 1;
  }
}

// Runs a stored callback. It is taken out while it runs, so the callback may
// replace itself or kill its tween; swaps, unlike moves, cost a few words.
// False when the tween should stop.
bool TweenSystem::Invoke(std::uint32_t slot, std::function<void()> Cold::*callback) {
  const std::uint32_t serial = hot(slot).serial;
  std::function<void()>& stored = cold(slot).*callback;
  if (stored) {
    std::function<void()> fn = std::move(stored);
    stored = nullptr;
    ++depth_;
    fn();
    --depth_;
    if (hot(slot).serial == serial && !stored) stored = std::move(fn);
  }
  return Alive(slot, serial);
}

}  // namespace engine
