/*
 * Runs tweens and sequences from a pool of slots, each split into Hot and Cold data and named by a
 * handle of slot and serial. Each frame and each fixed step walks a run list and moves its tweens
 * forward through Goto, which turns a position into a loop and a time within it; Apply then writes
 * the value, or DriveSequence passes the time on to the items' own Goto. User callbacks, getters
 * and setters may kill or make tweens at nearly any point, so kills of a busy tween wait for
 * Settle, and retired slots are cleared and reused only by FlushRetired, once no callback or
 * update is on the stack. The Do functions at the end fill a fresh slot; its start value is read
 * when it first plays, not when it is made.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/log.h"
#include "platform/tween/tween_system.h"

namespace engine {

using namespace tween_detail;

namespace {

// Passed to Goto to mean the very end; Goto cuts it down to the tween's full length.
constexpr double kForever = std::numeric_limits<double>::infinity();

// Serials count on across engines, so a handle kept from an earlier program run
// never matches a tween of a later one. They only name tweens; nothing depends
// on their values.
std::uint32_t g_lastSerial = 0;
// Skips 0 when the counter wraps, since serial 0 marks a free slot and an empty handle: after
// 4294967295 comes 1.
std::uint32_t NextSerial() {
  if (++g_lastSerial == 0) ++g_lastSerial;
  return g_lastSerial;
}

vec4 FromQuat(const quat& q) { return {q.x, q.y, q.z, q.w}; }
// The quat constructor takes w first while the vec4 keeps it last, so the order changes here on
// purpose.
quat ToQuat(const vec4& v) { return quat(v.w, v.x, v.y, v.z); }

}  // namespace

// Assigning nullptr destroys the stored captures, and their destructors may call back into the
// system. FlushRetired therefore puts the slot on the free list only after this has returned.
void Cold::Clear() {
  onStart = nullptr;
  onUpdate = nullptr;
  onLoop = nullptr;
  onComplete = nullptr;
  onKill = nullptr;
  call = nullptr;
  getFloat = nullptr;
  setFloat = nullptr;
  getVector = nullptr;
  setVector = nullptr;
  getRotation = nullptr;
  setRotation = nullptr;
  targetToken.reset();
  linkToken.reset();
  curve = AnimationCurve();
  path.Clear();
  items.clear();
  length = 0;
  lastStart = 0;
}

// ---------------------------------------------------------------- the system

TweenSystem::~TweenSystem() {
  // Drop the callbacks while the pool is whole: their captures may call back in.
  ++depth_;
  for (std::uint32_t slot = 0; slot < slotCount_; ++slot) {
    // With its serial at 0 the slot no longer answers to handles held by the captures that Clear
    // destroys next. The raised depth_ is never lowered, so FlushRetired does nothing during the
    // teardown.
    hot(slot).serial = 0;
    cold(slot).Clear();
  }
}

// Creates the system on first use. Find, below, returns null instead, so queries and handle calls
// don't bring a system into being.
TweenSystem& TweenSystem::Get() {
  Engine& e = Engine::Current();
  if (auto* s = e.GetSystem<TweenSystem>()) return *s;
  return e.AddSystem(std::make_unique<TweenSystem>(e));
}

TweenSystem* TweenSystem::Find() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->GetSystem<TweenSystem>() : nullptr;
}

Tween TweenSystem::Make(Kind kind, float duration) {
  // Written as a negated comparison so that NaN fails it too; infinity is caught by the second
  // test.
  if (!(duration >= 0) || !std::isfinite(duration)) {
    Log::Error("Tween: a duration must be a number of seconds, 0 or more (got " + std::to_string(duration) +
               "); 0 is used");
    duration = 0;
  }
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // A new block is added when the slots handed out so far exactly fill the existing ones. Blocks
    // are allocated one by one and only their pointers move when blocks_ grows, so a Hot or Cold
    // reference stays valid while a callback makes more tweens.
    if ((slotCount_ & kBlockMask) == 0) blocks_.push_back(std::make_unique<Block>());
    slot = slotCount_++;
  }
  Hot& h = hot(slot);
  h = Hot{};
  h.serial = NextSerial();
  h.kind = kind;
  // A sequence defaults to Linear so that its timeline runs at an even pace; the items bring their
  // own eases.
  h.ease = kind == Kind::Sequence ? Ease::Linear : defaultEase;
  h.flags = kPlaying;
  h.duration = duration;
  // Both stamps are taken because SetClock may later move the tween to the fixed-step list, where
  // Run compares madeStep instead of madeFrame.
  h.madeFrame = engine_.time().frameCount;
  h.madeStep = engine_.time().fixedStepCount;
  // New tweens start on the frame list; SetClock moves the entry if another clock is chosen.
  lists_[0].push_back({slot, h.serial});
  ++live_;
  return Tween(slot, h.serial);
}

Sequence TweenSystem::MakeSequence() {
  const Tween t = Make(Kind::Sequence, 0);
  return Sequence(t.slot_, t.serial_);
}

Hot* TweenSystem::Resolve(const Tween& t) {
  // The slot is checked against slotCount_ before it is used, because hot() of a slot never handed
  // out would reach past the blocks. A reused slot has a new serial, so old handles resolve to
  // null.
  if (t.serial_ == 0 || t.slot_ >= slotCount_) return nullptr;
  Hot& h = hot(t.slot_);
  return h.serial == t.serial_ ? &h : nullptr;
}

void TweenSystem::AfterUpdate() {
  const TimeState& t = engine_.time();
  Run(0, t.frameCount, t.frameDeltaTime, t.unscaledDeltaTime);
}

void TweenSystem::FixedStep(float dt) { Run(1, engine_.time().fixedStepCount, dt, dt); }

void TweenSystem::Run(int list, std::int64_t stamp, double gameDelta, double realDelta) {
  ++updating_;
  // The list may grow while it runs; tweens made now wait for the next run.
  for (std::size_t i = 0; i < lists_[list].size(); ++i) {
    // Copied, not referenced: callbacks run by Advance may make tweens, and the push into this
    // list may move its storage.
    const Entry e = lists_[list][i];
    Hot& h = hot(e.slot);
    if (e.serial == 0 || h.serial != e.serial) {
      // Stale entries are only noted here and removed by FlushRetired, because erasing now would
      // shift the entries still to be visited.
      listDirty_[list] = true;
      continue;
    }
    // Paused tweens keep their entry and are passed over. A tween made in frame 10 is skipped
    // while stamp is 10 and first advances in frame 11, so it doesn't receive time that passed
    // before it existed.
    if (!(h.flags & kPlaying) || (list == 1 ? h.madeStep : h.madeFrame) >= stamp) continue;
    const double delta = h.clock == TweenClock::Real ? realDelta : gameDelta;
    // With no time passed, such as a game clock standing still, the tween is left alone: no start,
    // no value and no OnUpdate.
    if (delta > 0) Advance(e.slot, delta);
  }
  --updating_;
  FlushRetired();
}

void TweenSystem::Advance(std::uint32_t slot, double delta) {
  Hot& h = hot(slot);
  const std::uint32_t serial = h.serial;
  // While busy is above 0, Kill only leaves a killRequest, so Goto never has its tween retired by
  // a Kill from its own callbacks. Settle acts on the request afterwards.
  ++h.busy;
  Goto(slot, h.position + delta);
  --h.busy;  // a killed slot is not reused before the run ends, so this is safe
  if (h.serial != serial || h.killRequest || (h.flags & kCompleted)) Settle(slot, serial);
}

// Carries out kills asked for during callbacks, and kills finished tweens.
void TweenSystem::Settle(std::uint32_t slot, std::uint32_t serial) {
  Hot& h = hot(slot);
  // Loops because Complete runs callbacks that may leave another request, or may itself retire the
  // tween when its target is gone; the serial test then ends the loop.
  while (h.serial == serial) {
    if (h.killRequest == 2) {
      h.killRequest = 0;
      Complete(slot);
      continue;
    }
    // A finished tween is retired here, so OnKill also runs after a normal completion. Sequence
    // items don't pass through Advance, so they stay alive after completing and can be played
    // again by the next loop.
    if (h.killRequest == 1 || (h.flags & kCompleted)) Retire(slot, true);
    return;
  }
}

void TweenSystem::Complete(std::uint32_t slot) {
  Hot& h = hot(slot);
  ++h.busy;
  if (h.loops < 0) {  // endless: to the end of the current loop
    const double played = std::max(0.0, h.position - h.delay);
    const bool timed = (h.flags & kStarted) && h.duration > 0;
    // Turns an endless tween into a finite one that ends with the loop it is in. With 2-second
    // loops and 5 seconds played, floor(2.5) + 1 gives 3 loops, so it ends at 6 seconds. Before
    // the start, or with no duration, it counts as one loop.
    h.loops = timed ? static_cast<int>(std::floor(played / h.duration)) + 1 : 1;
  }
  Goto(slot, kForever);
  --h.busy;
}

void TweenSystem::Kill(std::uint32_t slot, bool complete) {
  Hot& h = hot(slot);
  if (h.parent) {
    Log::Error("Tween: a tween inside a sequence is controlled by its sequence");
    return;
  }
  if (h.busy) {  // finish the current step first; Settle does the rest
    // The stronger request wins: once complete-and-kill (2) has been asked for, a later plain kill
    // (1) doesn't lower it.
    h.killRequest = std::max<std::uint8_t>(h.killRequest, complete ? 2 : 1);
    return;
  }
  const std::uint32_t serial = h.serial;
  if (complete) Complete(slot);
  // Complete may already have retired the tween, for instance because its target died, so the
  // serial is compared before retiring it.
  if (h.serial == serial) Retire(slot, true);
  FlushRetired();
}

void TweenSystem::KillAll(bool complete) {
  // The count is taken once, so slots added by callbacks during the sweep are not visited. Items
  // are left out because Kill refuses a tween with a parent; they go when their sequence is
  // retired.
  for (std::uint32_t slot = 0, n = slotCount_; slot < n; ++slot)
    if (hot(slot).serial != 0 && hot(slot).parent == 0) Kill(slot, complete);
}

bool TweenSystem::IsPlaying(std::uint32_t slot) {
  const Hot& h = hot(slot);
  if (h.flags & kCompleted) return false;
  // An item has no say of its own: unless it has completed, it counts as playing when the sequence
  // around it does, followed up to the outermost one.
  if (h.parent) return IsPlaying(h.parent - 1);
  return (h.flags & kPlaying) != 0;
}

void TweenSystem::SetClock(std::uint32_t slot, TweenClock clock) {
  Hot& h = hot(slot);
  const int from = ListOf(h.clock);
  const int to = ListOf(clock);
  h.clock = clock;
  // Tweens on the same list need no move, since Run reads the clock for each tween. An item inside
  // a sequence has no list entry at all; AddToSequence dropped it.
  if (from == to || h.parent) return;
  DropEntry(slot, from);
  lists_[to].push_back({slot, h.serial});
}

void TweenSystem::DropEntry(std::uint32_t slot, int list) {
  auto& entries = lists_[list];
  const std::uint32_t serial = hot(slot).serial;
  // Searched from the back, where the entries of recently made tweens are.
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].slot == slot && entries[i].serial == serial) {
      entries[i].serial = 0;  // in place: the list may be running
      listDirty_[list] = true;
      return;
    }
  }
}

bool TweenSystem::TargetAlive(const Hot& h) {
  // A null life pointer means nothing is watched. Otherwise both the target and the linked object
  // must live for the tween to go on.
  return (!h.targetLife || h.targetLife->alive) && (!h.linkLife || h.linkLife->alive);
}

// Whether work on `slot` may go on: it lives and no kill waits on it or a sequence holding it.
bool TweenSystem::Alive(std::uint32_t slot, std::uint32_t serial) {
  if (hot(slot).serial != serial) return false;
  for (std::uint32_t s = slot;;) {
    const Hot& h = hot(s);
    // Checked on the tween and on each sequence around it, so a kill asked for on an outer
    // sequence also stops the work going on inside its nested items.
    if (h.killRequest) return false;
    if (!h.parent) return true;
    s = h.parent - 1;
  }
}

// Runs a stored callback. It is moved out while it runs, so the callback may
// replace itself or kill its tween. False when the tween should stop.
bool TweenSystem::Invoke(std::uint32_t slot, std::function<void()> Cold::*callback) {
  const std::uint32_t serial = hot(slot).serial;
  std::function<void()>& stored = cold(slot).*callback;
  if (stored) {
    std::function<void()> fn = std::move(stored);
    stored = nullptr;
    // While depth_ is above 0, FlushRetired returns at once, so a kill made by the callback can't
    // clear this slot under the references held here.
    ++depth_;
    fn();
    --depth_;
    std::function<void()>& again = cold(slot).*callback;
    // Put back only if the tween still lives and the callback didn't store a replacement, which
    // would otherwise be overwritten.
    if (hot(slot).serial == serial && !again) again = std::move(fn);
  }
  return Alive(slot, serial);
}

void TweenSystem::Retire(std::uint32_t slot, bool runOnKill) {
  Hot& h = hot(slot);
  if (h.serial == 0) return;
  // Zeroed before anything else: handles stop resolving, and a second Retire on the same slot
  // returns early, so live_ is lowered once and the slot enters retired_ once.
  h.serial = 0;
  --live_;
  listDirty_[0] = listDirty_[1] = true;
  retired_.push_back(slot);
  // Items go down with their sequence, nested ones included, but with runOnKill false, so their
  // own OnKill doesn't run. The serial test skips items that went away earlier.
  if (h.kind == Kind::Sequence)
    for (const Item& it : cold(slot).items)
      if (!it.isCallback && hot(it.slot).serial == it.serial) Retire(it.slot, false);
  if (runOnKill && (h.callbacks & kOnKill)) {
    // Moved out before the call so that the running function doesn't depend on the slot. The slot
    // itself isn't cleared until FlushRetired.
    std::function<void()> fn = std::move(cold(slot).onKill);
    cold(slot).onKill = nullptr;
    ++depth_;
    fn();
    --depth_;
  }
}

void TweenSystem::FlushRetired() {
  // Waits until no user code and no list run is on the stack. The flushing_ flag handles kills
  // made by captures being destroyed below: their nested call returns here, and the loop already
  // running picks up the slots they added.
  if (depth_ > 0 || updating_ > 0 || flushing_) return;
  flushing_ = true;
  // Clearing a slot destroys its callbacks, whose captures may kill more tweens.
  while (!retired_.empty()) {
    // Taken off the list before Clear, because destroyed captures may push more slots onto
    // retired_.
    const std::uint32_t slot = retired_.back();
    retired_.pop_back();
    cold(slot).Clear();
    hot(slot) = Hot{};
    // Released only after both halves are reset, so a tween made by a dying capture can't land in
    // a half-cleared slot.
    free_.push_back(slot);
  }
  for (int list = 0; list < 2; ++list) {
    if (!listDirty_[list]) continue;
    std::erase_if(lists_[list], [this](const Entry& e) { return e.serial == 0 || hot(e.slot).serial != e.serial; });
    listDirty_[list] = false;
  }
  flushing_ = false;
}

// ---------------------------------------------------------------- playing one tween

// Moves the tween to `position` (seconds since it began playing, its delay
// included) and runs the callbacks on the way. False when it went away.
bool TweenSystem::Goto(std::uint32_t slot, double position) {
  Hot& h = hot(slot);
  const std::uint32_t serial = h.serial;
  // A tween whose target or linked object has died is retired quietly, without OnComplete or
  // OnKill.
  if (!TargetAlive(h)) {
    Retire(slot, false);
    return false;
  }
  // Turns negative positions and NaN into 0.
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
      // kStarted stays set, so playing forward again uses the start value already taken and
      // doesn't repeat OnStart. Clearing loopsDone lets the loops be counted and reported anew.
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
  // OnStart may have just made the loops endless while the end was asked for. An endless tween has
  // no end to go to, so it keeps its place.
  if (endless && !std::isfinite(position)) position = h.position;
  const double end = endless ? kForever : FullLength(h);
  if (position > end) position = end;
  // At the end but not yet completed, the tween must go on past the early return below, or
  // OnComplete would not run.
  const bool settled = (h.flags & kCompleted) || position < end;
  if ((h.flags & kApplied) && position == h.position && settled) return true;
  h.position = position;

  const double played = position - h.delay;
  int loop;
  double within;
  bool complete;
  // Zero-length tweens complete at once, in their last loop; an endless one counts as loop 0.
  if (!(span > 0)) {
    complete = true;
    loop = endless ? 0 : h.loops - 1;
    // Kept as the last loop's full span rather than the start of the next loop. Three loops of 2
    // seconds, 6 seconds played, give loop 2 and within 2, so the tween rests on its end value and
    // not back at the start.
    within = 0;
  } else if (!endless && played >= span * h.loops) {
    complete = true;
    loop = h.loops - 1;
    within = span;
  } else {
    complete = false;
    loop = h.loop;
    double base = loop * span;
    // The division runs only when the time has left the remembered loop. With 2-second loops, 3
    // seconds played and loop 0 remembered, 3 is past 0 + 2, so loop becomes floor(1.5) = 1, base
    // 2 and within 1.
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
    // Played backwards, loops no longer behind the position are uncounted, so they are reported
    // again on the next way forward.
    if (done < h.loopsDone) h.loopsDone = done;
    // One step may cross several loops, and each gets its own callbacks: a step of 2.5 seconds
    // over 1-second loops runs this body twice. The count is raised first, so a callback reading
    // CompletedLoops sees its own loop included.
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
    // Set before the callback so that OnComplete runs once per completion. Playing back below the
    // end clears the flag, and reaching the end again runs it again.
    h.flags |= kCompleted;
    if (!Invoke(slot, &Cold::onComplete)) return false;
  }
  return true;
}

// Takes the start value, and for speed-based tweens works out the duration.
bool TweenSystem::Startup(std::uint32_t slot) {
  // Runs once per tween, from its first Goto at or past the delay. Each case leaves the start in a
  // and the end in b, and measures the distance that speed-based timing divides by the speed.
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
      // From here on b is an absolute end. A relative move by 2 that starts at 3 gets b = 5 and a
      // distance of 2.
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
      // The path takes its start point and the relative flag itself, so a and b are not used for
      // paths.
      c.path.Start(h.kind == Kind::Path ? h.target->position() : h.target->localPosition(), relative);
      distance = c.path.length();
      break;
    case Kind::Sequence: {
      // Item ends are measured now, in case a tween's options changed after it went in.
      double length = c.length;
      for (Item& it : c.items) {
        if (!it.isCallback) {
          const Hot& child = hot(it.slot);
          // An item that went away before the start takes no time. One added at 1 second with 2
          // seconds of length, and then given 2 loops, now ends at 5 instead of 3.
          it.end = it.start + (child.serial == it.serial ? FullLength(child) : 0);
        }
        // Starts from the length built up while adding, so an interval appended after the last
        // item is kept.
        length = std::max(length, it.end);
      }
      h.duration = length;
      ResetCursor(slot);
      break;
    }
  }
  --depth_;
  // A getter may have killed this tween or a sequence holding it.
  if (!Alive(slot, serial)) return false;
  h.flags |= kStarted;
  if (h.flags & kSpeedBased) {
    // Until now duration held the speed, in units or degrees per second. A distance of 10 at speed
    // 5 gives 2 seconds; a distance of 0 gives 0 and the tween completes at once.
    const double speed = h.duration;
    if (speed > 0) {
      h.duration = distance / speed;
    } else {
      Log::Error("Tween: a speed-based tween needs a positive speed; it ends at once");
      h.duration = 0;
    }
  }
  // Lets Apply multiply instead of divide on each update. It stays 0 for a zero-length tween,
  // which Apply handles apart.
  h.rate = h.duration > 0 ? 1 / h.duration : 0;
  return true;
}

namespace {

constexpr vec3 kAxes[3] = {kRight, kUp, kForward};  // the Euler angles' axes: x pitch, y yaw, z roll

// The one axis whose angle changes, or -1.
int OnlyAxis(const vec3& change) {
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (change[i] == 0) continue;
    if (axis >= 0) return -1;
    axis = i;
  }
  return axis;
}

quat Turn(int axis, float degrees) { return glm::angleAxis(glm::radians(degrees), kAxes[axis]); }

}  // namespace

// Sets up a rotation from `from`; returns the angle to turn, in degrees. Turns
// about one axis keep their fixed parts, so each update needs one sine.
float TweenSystem::StartRotation(Hot& h, const quat& from) {
  const vec3 end(h.b);
  const bool relative = h.flags & kRelative;
  h.a = FromQuat(from);
  switch (h.rotateMode) {
    case RotateMode::Fast: {
      quat to = EulerToQuat(relative ? QuatToEuler(from) + end : end);
      if (glm::dot(from, to) < 0) to = -to;  // the short way
      h.b = FromQuat(to);
      // After the sign change the turn is at most 180 degrees. From yaw 0 to yaw 270 this mode
      // turns 90 degrees the other way, and a speed-based tween is timed by those 90.
      return glm::degrees(glm::angle(to * glm::inverse(from)));
    }
    case RotateMode::FastBeyond360: {
      const vec3 start = QuatToEuler(from);
      const vec3 target = relative ? start + end : end;
      // Here a and b hold Euler angles, not quaternions. They stay so when several angles change,
      // and RotationAt then blends the angles themselves.
      h.a = vec4(start, 0);
      h.b = vec4(target, 0);
      if (const int axis = OnlyAxis(target - start); axis >= 0) {
        // rotation = yaw * pitch * roll: the factors before and after the turning one stay.
        const quat yaw = Turn(1, start.y), pitch = Turn(0, start.x), roll = Turn(2, start.z);
        const quat identity(1, 0, 0, 0);
        h.a = FromQuat(axis == 1 ? identity : axis == 0 ? yaw : yaw * pitch);
        h.b = FromQuat(axis == 1 ? pitch * roll : axis == 0 ? roll : identity);
        h.axis = static_cast<std::uint8_t>(axis);
        // The angle is kept as a number so that turns past 360 survive. From yaw 30 to yaw 390,
        // spinFrom is 30 and spinBy 360, so halfway the yaw is 210 rather than no change at all.
        h.spinFrom = start[axis];
        h.spinBy = target[axis] - start[axis];
        h.flags |= kSpin;
      }
      return glm::length(target - start);
    }
    case RotateMode::WorldAxisAdd:
    case RotateMode::LocalAxisAdd:
      // These modes add to the start whether or not the tween is relative. With several axes, b
      // keeps the Euler angles to add and a the start rotation, which RotationAt combines on the
      // matching side.
      if (const int axis = OnlyAxis(end); axis >= 0) {
        const bool world = h.rotateMode == RotateMode::WorldAxisAdd;
        // The turn sits between a and b. Placing the start rotation after it turns about the
        // world's or parent's axis; placing it before turns about the object's own axis.
        h.a = FromQuat(world ? quat(1, 0, 0, 0) : from);
        h.b = FromQuat(world ? from : quat(1, 0, 0, 0));
        h.axis = static_cast<std::uint8_t>(axis);
        h.spinFrom = 0;
        h.spinBy = end[axis];
        h.flags |= kSpin;
      }
      return glm::length(end);
  }
  return 0;
}

quat TweenSystem::RotationAt(const Hot& h, float progress, float loops) const {
  const float f = progress + loops;
  // Progress and whole loops add up in the angle, so incremental loops need no case of their own
  // here: a 90-degree turn halfway through loop 2 stands at 225 degrees.
  if (h.flags & kSpin) return ToQuat(h.a) * Turn(h.axis, h.spinFrom + h.spinBy * f) * ToQuat(h.b);
  switch (h.rotateMode) {
    case RotateMode::Fast: {
      const quat from = ToQuat(h.a);
      const quat to = ToQuat(h.b);
      quat q = glm::slerp(from, to, progress);
      if (loops != 0) {  // incremental loops: the whole turn again per loop
        const quat turn = to * glm::inverse(from);
        const float angle = glm::angle(turn);
        // The whole turns are applied on top of the slerp because progress covers one loop only. A
        // turn of almost no angle has no usable axis, and nothing to repeat.
        if (angle > 1e-6f) q = glm::angleAxis(angle * loops, glm::axis(turn)) * q;
      }
      return q;
    }
    case RotateMode::FastBeyond360:
      return EulerToQuat(vec3(h.a) + (vec3(h.b) - vec3(h.a)) * f);
    case RotateMode::WorldAxisAdd:
      return EulerToQuat(vec3(h.b) * f) * ToQuat(h.a);
    case RotateMode::LocalAxisAdd:
      return ToQuat(h.a) * EulerToQuat(vec3(h.b) * f);
  }
  return ToQuat(h.a);
}

// The result may leave the 0 to 1 range for eases that overshoot. Apply lets that through, while
// InnerTime clamps it.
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
  // A zero-length tween takes its end value at once. within runs from 0 to duration, so the ratio
  // runs from 0 to 1.
  double ratio = h.duration > 0 ? within * h.rate : 1.0;
  // Odd yoyo loops run the ratio backwards before easing, so the way back mirrors the way out. A
  // yoyo with an even number of loops therefore finishes on its start value.
  if (h.loopType == LoopType::Yoyo && (loop & 1)) ratio = 1 - ratio;
  const float progress = Progress(slot, ratio);
  const float loops = h.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
  // Incremental loops carry the value on: from 0 to 10 with a linear ease, halfway through loop 2,
  // f is 2.5 and the value 25.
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
      // The setter is user code and may have killed the tween or a sequence holding it, so the
      // caller must learn whether to go on.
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
      const bool world = h.kind == Kind::PositionAxis;
      // Read afresh on each update, so whatever else moved the other two axes is kept and only
      // h.axis is replaced.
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
      // Each incremental loop begins where the last one ended, by shifting the path by the
      // distance between its first and last points.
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

// ---------------------------------------------------------------- sequences

void TweenSystem::ResetCursor(std::uint32_t sequence) {
  Hot& h = hot(sequence);
  h.cursorLoop = 0;
  h.cursorTime = -1;  // before the start, so items at 0 are played
  // An index equal to the item count means no item is waiting at the current time, so DriveTo goes
  // straight on to find its first stop.
  h.cursorIndex = static_cast<std::int32_t>(cold(sequence).items.size());
  h.cursorBackward = false;
}

// The sequence's timeline time at `within` seconds into loop `loop`, through its ease.
double TweenSystem::InnerTime(std::uint32_t slot, int loop, double within) {
  // Needs a duration above 0, because it divides by it; DriveSequence handles empty timelines
  // before calling.
  const Hot& h = hot(slot);
  double ratio = within / h.duration;
  if (h.loopType == LoopType::Yoyo && (loop & 1)) ratio = 1 - ratio;
  // Held inside the timeline, so an overshooting ease can't run past either end. With 4 seconds, a
  // yoyo, loop 1 and within 1, the linear ratio 0.25 turns into 0.75 and the time is 3.
  return std::clamp(static_cast<double>(Progress(slot, ratio)), 0.0, 1.0) * h.duration;
}

bool TweenSystem::DriveSequence(std::uint32_t slot, int loop, double within, bool complete) {
  Hot& h = hot(slot);
  const std::uint32_t serial = h.serial;
  // All items of a zero-length sequence sit at time 0, so one visit there plays them; the loops
  // are not repeated.
  if (!(h.duration > 0)) {
    if (!DriveTo(slot, 0)) return false;
  } else {
    // Played backwards across loops (by an outer sequence's yoyo): carry on from here.
    if (h.cursorLoop > loop) h.cursorLoop = loop;
    // Finishes each loop left behind before entering the next, so a long step still plays the
    // items and callbacks it jumps over. For an odd yoyo loop, InnerTime at the full duration
    // gives 0, its far end.
    while (h.cursorLoop < loop) {
      if (!DriveTo(slot, InnerTime(slot, h.cursorLoop, h.duration))) return false;
      // A loop already counted before the timeline was played back is not reported a second time.
      if (h.loopsDone <= h.cursorLoop) {
        h.loopsDone = h.cursorLoop + 1;
        if (!Invoke(slot, &Cold::onLoop)) return false;
      }
      ++h.cursorLoop;
      if (h.loopType != LoopType::Yoyo) {  // restart: every item back to its start
        // ResetCursor sets the loop back to 0, so the number is saved and restored around it. A
        // yoyo skips this block because its next loop carries on backwards from where it stands.
        const int next = h.cursorLoop;
        RewindItems(slot);
        ResetCursor(slot);
        h.cursorLoop = next;
        if (!Alive(slot, serial)) return false;  // setters are user code
      }
    }
    if (!DriveTo(slot, InnerTime(slot, loop, within))) return false;
  }
  const int loops = std::max(h.loops, 1);
  // The last loop ends without a following one, so the loop above doesn't count it. A zero-length
  // sequence jumps to its full count here with a single OnLoop.
  if (complete && h.loopsDone < loops) {
    h.loopsDone = loops;
    if (!Invoke(slot, &Cold::onLoop)) return false;
  }
  return true;
}

// Plays the timeline from the cursor to `time`, stopping at every item's start
// and end on the way, so callbacks and tweens take their turns in time order
// (items at the same time in the order they were added).
bool TweenSystem::DriveTo(std::uint32_t slot, double time) {
  Hot& h = hot(slot);
  const std::vector<Item>& items = cold(slot).items;
  const int n = static_cast<int>(items.size());
  for (;;) {
    while (h.cursorIndex < n) {
      // Advanced before the item plays, so a pass that is cut short goes on with the next item and
      // doesn't play the same one twice.
      const int j = h.cursorIndex++;
      // Going backwards the items are visited in reverse order, so later ones are undone before
      // earlier ones at the same moment.
      if (!PlayItem(slot, items[static_cast<std::size_t>(h.cursorBackward ? n - 1 - j : j)], h.cursorTime))
        return false;
    }
    if (h.cursorTime == time) return true;
    const bool backward = time < h.cursorTime;
    // Finds the nearest item start or end strictly between the cursor and the goal. With items
    // from 0 to 1 and 1 to 3, going from -1 to time 2 stops at 0, 1 and 2. At 1 the first item is
    // completed before the second one starts.
    double next = time;
    for (const Item& it : items) {
      for (const double t : {it.start, it.end}) {
        if (backward ? (t < h.cursorTime && t > next) : (t > h.cursorTime && t < next)) next = t;
      }
    }
    h.cursorTime = next;
    h.cursorIndex = 0;
    h.cursorBackward = backward;
  }
}

bool TweenSystem::PlayItem(std::uint32_t sequence, const Item& it, double time) {
  const std::uint32_t serial = hot(sequence).serial;
  if (it.isCallback) {
    // Exact comparison works because DriveTo takes its stops from the stored start times
    // themselves. The callback runs when the cursor lands on it in either direction.
    if (time == it.start && it.callback) {
      ++depth_;
      it.callback();
      --depth_;
    }
  } else if (hot(it.slot).serial == it.serial) {
    const double local = time - it.start;
    if (time >= it.end) Goto(it.slot, kForever);  // exactly to its end
    else if (local >= 0) Goto(it.slot, local);
    else if (hot(it.slot).flags & kApplied) Goto(it.slot, 0);  // played back before its start
  }
  return Alive(sequence, serial);
}

// Puts every started item back to its start value, last first, without callbacks.
void TweenSystem::RewindItems(std::uint32_t sequence) {
  const std::vector<Item>& items = cold(sequence).items;
  // The order matters when items share a target. After moves from 0 to 5 and then 5 to 9, undoing
  // the second gives 5 and the first then gives 0, the value before the sequence.
  for (std::size_t j = items.size(); j-- > 0;) {
    const Item& it = items[j];
    if (it.isCallback || hot(it.slot).serial != it.serial) continue;
    Hot& child = hot(it.slot);
    if (!(child.flags & kStarted)) continue;
    if (!TargetAlive(child)) {
      Retire(it.slot, false);
      continue;
    }
    if (child.kind == Kind::Sequence) {
      RewindItems(it.slot);
      ResetCursor(it.slot);
    } else if (!Apply(it.slot, 0, 0)) {
      continue;
    }
    child.position = 0;
    child.loopsDone = 0;
    child.loop = 0;
    // kStarted is kept, so the next loop plays from the same start values and doesn't run OnStart
    // again. Clearing kCompleted lets OnComplete run in each loop.
    child.flags &= ~(kCompleted | kApplied);
  }
}

void TweenSystem::AddToSequence(const Tween& sequence, Where where, double at, const Tween* tween,
                                std::function<void()>* callback) {
  Hot* s = Resolve(sequence);
  if (!s || s->kind != Kind::Sequence) return;  // a finished sequence takes nothing
  // Startup measures the timeline once and the cursor counts items by index, so the list must not
  // change after that.
  if (s->flags & kStarted) {
    Log::Error("Sequence: items must be added before the sequence starts");
    return;
  }
  const std::uint32_t seqSlot = sequence.slot_;
  Cold& sc = cold(seqSlot);
  if (where == Where::End) {
    at = sc.length;
  } else if (where == Where::WithLast) {
    at = sc.lastStart;
  } else if (!(at >= 0) || !std::isfinite(at)) {
    Log::Error("Sequence: an insert position must be 0 or more; 0 is used");
    at = 0;
  }
  if (callback) {
    Item it;
    it.isCallback = true;
    it.callback = std::move(*callback);
    // A callback takes no time. Inserted beyond the current end, it still lengthens the sequence
    // to reach it.
    it.start = it.end = at;
    sc.items.push_back(std::move(it));
    sc.length = std::max(sc.length, at);
    s->duration = sc.length;
    return;
  }
  Hot* child = Resolve(*tween);
  if (!child) {
    // An empty handle, such as one returned for a missing target, is passed over without a second
    // message.
    if (tween->serial_ != 0) Log::Error("Sequence: the tween to add has already finished");
    return;
  }
  const std::uint32_t childSlot = tween->slot_;
  bool inside = childSlot == seqSlot;
  // Walks up from the sequence to refuse a tween that is the sequence itself or one that holds it;
  // such a ring would make Goto call itself without end.
  for (std::uint32_t p = s->parent; p && !inside; p = hot(p - 1).parent) inside = p - 1 == childSlot;
  if (inside || child->parent || (child->flags & kStarted) || child->position > 0) {
    Log::Error("Sequence: a tween goes into one sequence, before it has started");
    return;
  }
  if (child->flags & kSpeedBased) {
    Log::Error("Sequence: a speed-based tween cannot go in a sequence; its speed is used as seconds");
    child->flags &= ~kSpeedBased;
  }
  // An endless item would leave the sequence without an end, so it plays once.
  if (child->loops < 0) child->loops = 1;
  // From here only the sequence moves the tween on. Left in its run list, it would also be
  // advanced by Run and receive its time twice.
  DropEntry(childSlot, ListOf(child->clock));
  // Stored plus 1, so that 0 can mean no parent although slot 0 is a valid slot.
  child->parent = seqSlot + 1;
  const double full = FullLength(*child);
  Item it;
  it.slot = childSlot;
  it.serial = child->serial;
  it.start = at;
  it.end = at + full;
  sc.items.push_back(std::move(it));
  sc.lastStart = at;
  // Append a 2-second tween, then Join one of 3 seconds: both start at 0 and length becomes 3, so
  // the next Append starts at 3.
  sc.length = std::max(sc.length, at + full);
  // Kept equal to the length so that Duration already answers before the sequence starts.
  s->duration = sc.length;
}

// ---------------------------------------------------------------- handles

namespace {

// The result of one handle lookup, meant for immediate use: hot belongs to the handle's tween only
// until the slot is retired.
struct Access {
  TweenSystem* sys = nullptr;
  Hot* hot = nullptr;
  explicit operator bool() const { return hot != nullptr; }
};

Access Reach(const Tween& t) {
  Access a;
  a.sys = TweenSystem::Find();
  if (a.sys) a.hot = a.sys->Resolve(t);
  return a;
}

// Guards options that Startup or the delay check has already used. Call it only with a resolved
// Access, since it reads a.hot.
bool Before(const Access& a, const char* what) {
  if (!(a.hot->flags & kStarted)) return true;
  Log::Error(std::string("Tween: ") + what + " is set before the tween starts; ignored");
  return false;
}

}  // namespace

bool Tween::IsActive() const { return static_cast<bool>(Reach(*this)); }

bool Tween::IsPlaying() const {
  const Access a = Reach(*this);
  return a && a.sys->IsPlaying(slot_);
}

void Tween::Pause() const {
  if (const Access a = Reach(*this)) {
    if (a.hot->parent) Log::Error("Tween: a tween inside a sequence is controlled by its sequence");
    else a.hot->flags &= ~kPlaying;
  }
}

void Tween::Play() const {
  if (const Access a = Reach(*this)) {
    if (a.hot->parent) Log::Error("Tween: a tween inside a sequence is controlled by its sequence");
    else a.hot->flags |= kPlaying;
  }
}

void Tween::Kill(bool complete) const {
  if (const Access a = Reach(*this)) a.sys->Kill(slot_, complete);
}

float Tween::Duration(bool includeLoops) const {
  const Access a = Reach(*this);
  // Before it starts, a speed-based tween holds its speed in duration, so its length isn't known
  // and 0 is returned.
  if (!a || ((a.hot->flags & kSpeedBased) && !(a.hot->flags & kStarted))) return 0;
  if (!includeLoops) return static_cast<float>(a.hot->duration);
  // The delay isn't included. Three loops of 2 seconds give 6; an endless tween gives -1.
  return a.hot->loops < 0 ? -1.0f : static_cast<float>(a.hot->duration * a.hot->loops);
}

float Tween::Elapsed(bool includeLoops) const {
  const Access a = Reach(*this);
  if (!a) return 0;
  const double played = std::max(0.0, a.hot->position - a.hot->delay);
  if (includeLoops || !(a.hot->duration > 0)) return static_cast<float>(played);
  // Without this, a finished tween would report 0: after three 2-second loops fmod(6, 2) is 0,
  // while the last loop has run its full 2 seconds.
  if (a.hot->flags & kCompleted) return static_cast<float>(a.hot->duration);
  return static_cast<float>(std::fmod(played, a.hot->duration));
}

int Tween::CompletedLoops() const {
  const Access a = Reach(*this);
  return a ? a.hot->loopsDone : 0;
}

Tween Tween::SetEase(Ease ease) const {
  if (const Access a = Reach(*this)) {
    const Ease unset = a.hot->kind == Kind::Sequence ? Ease::Linear : a.sys->defaultEase;
    a.hot->ease = ease == Ease::Unset ? unset : ease;
    // A curve takes precedence over the ease in Progress, so the flag must go for the named ease
    // to count.
    a.hot->flags &= ~kCurve;
  }
  return *this;
}

Tween Tween::SetEase(const AnimationCurve& curve) const {
  if (const Access a = Reach(*this)) {
    a.sys->cold(slot_).curve = curve;
    a.hot->flags |= kCurve;
  }
  return *this;
}

Tween Tween::SetDelay(float seconds) const {
  if (const Access a = Reach(*this); a && Before(a, "a delay")) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
      Log::Error("Tween: a delay must be a number of seconds, 0 or more; 0 is used");
      seconds = 0;
    }
    a.hot->delay = seconds;
  }
  return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
  if (const Access a = Reach(*this)) {
    // 0 loops means 1. Inside a sequence an endless count also becomes 1, the same rule
    // AddToSequence applies when the tween goes in.
    a.hot->loops = loops < 0 ? (a.hot->parent ? 1 : -1) : std::max(1, loops);
    a.hot->loopType = type;
  }
  return *this;
}

Tween Tween::SetSpeedBased(bool on) const {
  if (const Access a = Reach(*this); a && Before(a, "speed-based timing")) {
    const Kind k = a.hot->kind;
    if (on && (k == Kind::Call || k == Kind::Sequence || a.hot->parent)) {
      Log::Error("Tween: delayed calls, sequences and tweens inside sequences cannot be speed-based");
    } else {
      a.hot->flags = on ? (a.hot->flags | kSpeedBased) : (a.hot->flags & ~kSpeedBased);
    }
  }
  return *this;
}

Tween Tween::SetSnapping(bool on) const {
  if (const Access a = Reach(*this)) a.hot->flags = on ? (a.hot->flags | kSnapping) : (a.hot->flags & ~kSnapping);
  return *this;
}

Tween Tween::SetRelative(bool on) const {
  if (const Access a = Reach(*this); a && Before(a, "relative")) {
    a.hot->flags = on ? (a.hot->flags | kRelative) : (a.hot->flags & ~kRelative);
  }
  return *this;
}

Tween Tween::SetClock(TweenClock clock) const {
  if (const Access a = Reach(*this)) a.sys->SetClock(slot_, clock);
  return *this;
}

Tween Tween::SetLink(const Object* owner) const {
  if (const Access a = Reach(*this)) {
    // The token in Cold owns what the raw pointer in Hot points at, so the two must be set
    // together. When the owner dies, the next Goto retires the tween; a null owner removes the
    // link.
    a.sys->cold(slot_).linkToken = owner ? owner->lifeToken() : nullptr;
    a.hot->linkLife = owner ? owner->lifeToken().get() : nullptr;
  }
  return *this;
}

namespace {
Tween SetCallback(const Tween& t, std::uint32_t slot, std::function<void()> Cold::*member,
                  std::function<void()> callback, std::uint8_t bit) {
  if (const Access a = Reach(t)) {
    // Tested before the function is moved away below. The bits let Goto and Retire see from Hot
    // alone that there is nothing to call, without touching Cold; OnStart and OnComplete run
    // rarely and pass 0.
    a.hot->callbacks = callback ? (a.hot->callbacks | bit) : (a.hot->callbacks & ~bit);
    a.sys->cold(slot).*member = std::move(callback);
  }
  return t;
}
}  // namespace

Tween Tween::OnStart(std::function<void()> cb) const { return SetCallback(*this, slot_, &Cold::onStart, std::move(cb), 0); }
Tween Tween::OnUpdate(std::function<void()> cb) const {
  return SetCallback(*this, slot_, &Cold::onUpdate, std::move(cb), kOnUpdate);
}
Tween Tween::OnLoopComplete(std::function<void()> cb) const {
  return SetCallback(*this, slot_, &Cold::onLoop, std::move(cb), kOnLoop);
}
Tween Tween::OnComplete(std::function<void()> cb) const {
  return SetCallback(*this, slot_, &Cold::onComplete, std::move(cb), 0);
}
Tween Tween::OnKill(std::function<void()> cb) const { return SetCallback(*this, slot_, &Cold::onKill, std::move(cb), kOnKill); }

Sequence Sequence::Append(Tween tween) const {
  if (auto* s = TweenSystem::Find()) s->AddToSequence(*this, TweenSystem::Where::End, 0, &tween, nullptr);
  return *this;
}
Sequence Sequence::Join(Tween tween) const {
  if (auto* s = TweenSystem::Find()) s->AddToSequence(*this, TweenSystem::Where::WithLast, 0, &tween, nullptr);
  return *this;
}
Sequence Sequence::Insert(float atSeconds, Tween tween) const {
  if (auto* s = TweenSystem::Find()) s->AddToSequence(*this, TweenSystem::Where::At, atSeconds, &tween, nullptr);
  return *this;
}
Sequence Sequence::AppendInterval(float seconds) const {
  const Access a = Reach(*this);
  if (!a || a.hot->kind != Kind::Sequence) return *this;
  if (a.hot->flags & kStarted) {
    Log::Error("Sequence: items must be added before the sequence starts");
  } else if (!std::isfinite(seconds)) {
    Log::Error("Sequence: an interval must be a number of seconds; ignored");
  } else if (seconds > 0) {
    Cold& c = a.sys->cold(slot_);
    // Only the end moves on, with no item stored, so the next Append starts later. Zero or
    // negative intervals change nothing.
    c.length += seconds;
    a.hot->duration = c.length;
  }
  return *this;
}
Sequence Sequence::AppendCallback(std::function<void()> callback) const {
  if (auto* s = TweenSystem::Find()) s->AddToSequence(*this, TweenSystem::Where::End, 0, nullptr, &callback);
  return *this;
}
Sequence Sequence::InsertCallback(float atSeconds, std::function<void()> callback) const {
  if (auto* s = TweenSystem::Find()) s->AddToSequence(*this, TweenSystem::Where::At, atSeconds, nullptr, &callback);
  return *this;
}

// ---------------------------------------------------------------- making tweens

namespace {

Tween TransformTween(const char* what, Transform* target, Kind kind, const vec3& end, float duration, int axis = 0) {
  if (!target || !target->alive()) {
    Log::Error(std::string(what) + ": the target transform is missing");
    // The empty handle resolves to nothing, so options chained onto it have no effect.
    return {};
  }
  TweenSystem& s = TweenSystem::Get();
  const Tween t = s.Make(kind, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  // Make has only registered the tween and nothing plays it before a later run, so the end value
  // and target can still be filled in here and by the callers.
  Hot& h = s.hot(slot);
  h.b = vec4(end, 0);
  h.axis = static_cast<std::uint8_t>(axis);
  h.target = target;
  h.targetLife = target->lifeToken().get();
  // Holding the token keeps the life pointer in Hot readable after the transform itself is
  // destroyed, which is how TargetAlive can notice it.
  s.cold(slot).targetToken = target->lifeToken();
  return t;
}

Tween RotateTween(const char* what, Transform* target, Kind kind, const vec3& end, float duration, RotateMode mode) {
  const Tween t = TransformTween(what, target, kind, end, duration);
  if (Hot* h = t.IsActive() ? TweenSystem::Get().Resolve(t) : nullptr) h->rotateMode = mode;
  return t;
}

Tween PathTween(const char* what, Transform* target, Kind kind, std::vector<vec3> waypoints, float duration,
                PathType type, int resolution) {
  if (resolution < 1) {
    Log::Error(std::string(what) + ": the path resolution must be at least 1; 1 is used");
    resolution = 1;
  }
  const Tween t = TransformTween(what, target, kind, vec3(0), duration);
  // An empty handle has no slot of its own, so the path may be stored only when the tween was
  // really made.
  if (t.IsActive()) TweenSystem::Get().cold(TweenSystem::SlotOf(t)).path.Set(std::move(waypoints), type, resolution);
  return t;
}

}  // namespace

Tween DoMove(Transform* t, const vec3& end, float d) { return TransformTween("DoMove", t, Kind::Position, end, d); }
// vec3(end) repeats the value in all three components; the axis kinds read only b.x, and the last
// argument says which axis it goes to.
Tween DoMoveX(Transform* t, float end, float d) { return TransformTween("DoMoveX", t, Kind::PositionAxis, vec3(end), d, 0); }
Tween DoMoveY(Transform* t, float end, float d) { return TransformTween("DoMoveY", t, Kind::PositionAxis, vec3(end), d, 1); }
Tween DoMoveZ(Transform* t, float end, float d) { return TransformTween("DoMoveZ", t, Kind::PositionAxis, vec3(end), d, 2); }
Tween DoLocalMove(Transform* t, const vec3& end, float d) {
  return TransformTween("DoLocalMove", t, Kind::LocalPosition, end, d);
}
Tween DoLocalMoveX(Transform* t, float end, float d) {
  return TransformTween("DoLocalMoveX", t, Kind::LocalPositionAxis, vec3(end), d, 0);
}
Tween DoLocalMoveY(Transform* t, float end, float d) {
  return TransformTween("DoLocalMoveY", t, Kind::LocalPositionAxis, vec3(end), d, 1);
}
Tween DoLocalMoveZ(Transform* t, float end, float d) {
  return TransformTween("DoLocalMoveZ", t, Kind::LocalPositionAxis, vec3(end), d, 2);
}
Tween DoRotate(Transform* t, const vec3& end, float d, RotateMode mode) {
  return RotateTween("DoRotate", t, Kind::Rotate, end, d, mode);
}
Tween DoLocalRotate(Transform* t, const vec3& end, float d, RotateMode mode) {
  return RotateTween("DoLocalRotate", t, Kind::LocalRotate, end, d, mode);
}
Tween DoScale(Transform* t, const vec3& end, float d) { return TransformTween("DoScale", t, Kind::Scale, end, d); }
Tween DoScale(Transform* t, float end, float d) { return TransformTween("DoScale", t, Kind::Scale, vec3(end), d); }
Tween DoPath(Transform* t, std::vector<vec3> waypoints, float d, PathType type, int resolution) {
  return PathTween("DoPath", t, Kind::Path, std::move(waypoints), d, type, resolution);
}
Tween DoLocalPath(Transform* t, std::vector<vec3> waypoints, float d, PathType type, int resolution) {
  return PathTween("DoLocalPath", t, Kind::LocalPath, std::move(waypoints), d, type, resolution);
}

// The getter is called when the tween first plays, after its delay, so a value changed in the
// meantime is the one it starts from.
Tween DoFloat(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
  TweenSystem& s = TweenSystem::Get();
  const Tween t = s.Make(Kind::Float, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  s.hot(slot).b.x = end;
  s.cold(slot).getFloat = std::move(getter);
  s.cold(slot).setFloat = std::move(setter);
  return t;
}

Tween DoVector3(std::function<vec3()> getter, std::function<void(const vec3&)> setter, const vec3& end,
                float duration) {
  TweenSystem& s = TweenSystem::Get();
  const Tween t = s.Make(Kind::Vector3, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  s.hot(slot).b = vec4(end, 0);
  s.cold(slot).getVector = std::move(getter);
  s.cold(slot).setVector = std::move(setter);
  return t;
}

Tween DoRotation(std::function<quat()> getter, std::function<void(const quat&)> setter, const vec3& end,
                 float duration, RotateMode mode) {
  TweenSystem& s = TweenSystem::Get();
  const Tween t = s.Make(Kind::Rotation, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  // Holds Euler angles in degrees until StartRotation turns them into what the chosen mode needs.
  s.hot(slot).b = vec4(end, 0);
  s.hot(slot).rotateMode = mode;
  s.cold(slot).getRotation = std::move(getter);
  s.cold(slot).setRotation = std::move(setter);
  return t;
}

Tween DoVirtualFloat(float from, float to, float duration, std::function<void(float)> onValue) {
  TweenSystem& s = TweenSystem::Get();
  const Tween t = s.Make(Kind::Float, duration);
  Hot& h = s.hot(TweenSystem::SlotOf(t));
  // Makes Startup keep a.x as given here instead of asking a getter, which this tween doesn't
  // have.
  h.flags |= kFixedStart;
  h.a.x = from;
  h.b.x = to;
  s.cold(TweenSystem::SlotOf(t)).setFloat = std::move(onValue);
  return t;
}

Tween DelayedCall(float delay, std::function<void()> callback, TweenClock clock) {
  TweenSystem& s = TweenSystem::Get();
  // The delay is stored as the duration of one loop, and Goto runs the callback at the end of
  // each. With 0.5 seconds and 3 loops it is called at 0.5, 1 and 1.5.
  const Tween t = s.Make(Kind::Call, delay);
  s.cold(TweenSystem::SlotOf(t)).call = std::move(callback);
  if (clock != TweenClock::Game) s.SetClock(TweenSystem::SlotOf(t), clock);
  return t;
}

Sequence NewSequence() { return TweenSystem::Get().MakeSequence(); }

// Applies to tweens made from now on, since Make copies the ease into the slot; sequences keep
// Linear.
void SetDefaultEase(Ease ease) { TweenSystem::Get().defaultEase = ease == Ease::Unset ? Ease::OutQuad : ease; }

Ease DefaultEase() {
  const TweenSystem* s = TweenSystem::Find();
  return s ? s->defaultEase : Ease::OutQuad;
}

int ActiveTweenCount() {
  const TweenSystem* s = TweenSystem::Find();
  // Sequences and the tweens inside them are each counted, because Make raises the count for every
  // one.
  return s ? s->liveCount() : 0;
}

void KillAllTweens(bool complete) {
  if (auto* s = TweenSystem::Find()) s->KillAll(complete);
}

}  // namespace engine
