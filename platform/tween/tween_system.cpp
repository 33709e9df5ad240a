// Making tweens, running the frame's lists, killing, and freeing slots once
// no callback can still reach them.
#include "platform/tween/tween_system.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/core.h"

namespace engine {

using namespace tween_detail;

namespace {

// Serials count on across engines, so a handle kept from an earlier program run
// never matches a tween of a later one. They only name tweens; nothing depends
// on their values.
std::uint32_t g_lastSerial = 0;
std::uint32_t NextSerial() {
  if (++g_lastSerial == 0) ++g_lastSerial;
  return g_lastSerial;
}

}  // namespace

TweenSystem::~TweenSystem() {
  // Drop the callbacks while the pool is whole: their captures may call back in.
  ++depth_;
  for (std::uint32_t slot = 0; slot < pool_.size(); ++slot) {
    hot(slot).serial = 0;
    cold(slot).Clear();
  }
}

// ---------------------------------------------------------------- making

Tween TweenSystem::Make(Kind kind, float duration) {
  if (!(duration >= 0) || !std::isfinite(duration)) {
    Log::Error("Tween: a duration must be a number of seconds, 0 or more (got " + std::to_string(duration) +
               "); 0 is used");
    duration = 0;
  }
  const std::uint32_t slot = pool_.Acquire();
  if (pool_.capacity() > room_) MakeRoom();
  Hot& h = hot(slot);
  h.serial = NextSerial();
  h.kind = kind;
  h.ease = kind == Kind::Sequence ? Ease::Linear : defaultEase;
  h.flags = kPlaying;
  h.duration = duration;
  Cold& c = cold(slot);
  c.madeFrame = engine_.time().frameCount;
  c.madeStep = engine_.time().fixedStepCount;
  lists_[0].push_back({slot, h.serial, c.madeFrame});
  ++live_;
  return Tween(slot, h.serial);
}

TweenSystem::TweenSystem(Engine& engine) : engine_(engine) {
  sequenceRoom_.resize(kSequenceRooms);
  for (auto& items : sequenceRoom_) items.reserve(kSequenceItems);
  pathRoom_.resize(kPathRooms);
  for (auto& lengths : pathRoom_) lengths.reserve(kPathSamples);
  MakeRoom();
}

Sequence TweenSystem::MakeSequence() {
  const Tween t = Make(Kind::Sequence, 0);
  if (t.serial_ != 0) GiveSequenceRoom(t.slot_);
  return Sequence(t.slot_, t.serial_);
}

void TweenSystem::GiveSequenceRoom(std::uint32_t slot) {
  std::vector<tween_detail::Item>& items = cold(slot).items;
  if (items.capacity() >= kSequenceItems || sequenceRoom_.empty()) return;
  items.swap(sequenceRoom_.back());
  sequenceRoom_.pop_back();
}

void TweenSystem::GivePathRoom(std::uint32_t slot) {
  if (pathRoom_.empty() || !cold(slot).path.TakeRoom(pathRoom_.back())) return;
  pathRoom_.pop_back();
}

Hot* TweenSystem::Resolve(const Tween& t) {
  if (t.serial_ == 0 || t.slot_ >= pool_.size()) return nullptr;
  Hot& h = hot(t.slot_);
  return h.serial == t.serial_ ? &h : nullptr;
}

// ---------------------------------------------------------------- the run lists

void TweenSystem::AfterUpdate() {
  const TimeState& t = engine_.time();
  Run(0, t.frameCount, t.frameDeltaTime, t.unscaledDeltaTime);
}

void TweenSystem::FixedStep(float dt) { Run(1, engine_.time().fixedStepCount, dt, dt); }

void TweenSystem::Run(int list, std::int64_t stamp, double gameDelta, double realDelta) {
  ++updating_;
  // The list may grow while it runs; tweens made now wait for the next run.
  for (std::size_t i = 0; i < lists_[list].size(); ++i) {
    const Entry e = lists_[list][i];
    Hot& h = hot(e.slot);
    if (e.serial == 0 || h.serial != e.serial) {
      listDirty_[list] = true;
      continue;
    }
    if (!(h.flags & kPlaying) || e.made >= stamp) continue;
    const double delta = h.clock == TweenClock::Real ? realDelta : gameDelta;
    if (delta > 0) Advance(e.slot, delta);
  }
  --updating_;
  FlushRetired();
}

void TweenSystem::SetClock(std::uint32_t slot, TweenClock clock) {
  Hot& h = hot(slot);
  const int from = ListOf(h.clock);
  const int to = ListOf(clock);
  h.clock = clock;
  if (from == to || h.parent) return;
  DropEntry(slot, from);
  const Cold& c = cold(slot);
  lists_[to].push_back({slot, h.serial, to == 1 ? c.madeStep : c.madeFrame});
}

void TweenSystem::DropEntry(std::uint32_t slot, int list) {
  auto& entries = lists_[list];
  const std::uint32_t serial = hot(slot).serial;
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].slot == slot && entries[i].serial == serial) {
      entries[i].serial = 0;  // in place: the list may be running
      listDirty_[list] = true;
      return;
    }
  }
}

void TweenSystem::Advance(std::uint32_t slot, double delta) {
  Hot& h = hot(slot);
  const std::uint32_t serial = h.serial;
  ++h.busy;
  Goto(slot, h.position + delta);
  --h.busy;  // a killed slot is not reused before the run ends, so this is safe
  if (h.serial != serial || h.killRequest || (h.flags & kCompleted)) Settle(slot, serial);
}

// ---------------------------------------------------------------- kills

// Carries out kills asked for during callbacks, and kills finished tweens.
void TweenSystem::Settle(std::uint32_t slot, std::uint32_t serial) {
  Hot& h = hot(slot);
  while (h.serial == serial) {
    if (h.killRequest == 2) {
      h.killRequest = 0;
      Complete(slot);
      continue;
    }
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
    h.loops = timed ? static_cast<int>(std::floor(played / h.duration)) + 1 : 1;
  }
  Goto(slot, std::numeric_limits<double>::infinity());
  --h.busy;
}

void TweenSystem::Kill(std::uint32_t slot, bool complete) {
  Hot& h = hot(slot);
  if (h.parent) {
    Log::Error("Tween: a tween inside a sequence is controlled by its sequence");
    return;
  }
  if (h.busy) {  // finish the current step first; Settle does the rest
    h.killRequest = std::max<std::uint8_t>(h.killRequest, complete ? 2 : 1);
    return;
  }
  const std::uint32_t serial = h.serial;
  if (complete) Complete(slot);
  if (h.serial == serial) Retire(slot, true);
  FlushRetired();
}

// The lists a tween passes through get room for every slot of the pool when it grows, so
// making, retiring and linking tweens in the middle of a run reuse it.
void TweenSystem::MakeRoom() {
  room_ = pool_.capacity();
  retired_.reserve(room_);
  for (auto& list : lists_) list.reserve(2 * std::size_t{room_});  // dropped entries wait for a sweep
  disableLinks_.reserve(room_);
}

void TweenSystem::KillOnDisable(Component& owner, const Tween& tween) {
  // Links of finished tweens go here rather than when they finish: disables are rare.
  std::erase_if(disableLinks_, [](const DisableLink& l) { return !l.tween.IsActive(); });
  disableLinks_.push_back({&owner, tween});
  engine_.NotifyOnDisable(owner);
}

void TweenSystem::ComponentDisabled(Component& c) {
  for (std::size_t i = 0; i < disableLinks_.size(); ++i) {
    if (disableLinks_[i].owner != &c) continue;
    const Tween t = disableLinks_[i].tween;
    disableLinks_[i].owner = nullptr;
    if (Resolve(t) && hot(SlotOf(t)).parent == 0) Kill(SlotOf(t), false);
  }
  std::erase_if(disableLinks_, [](const DisableLink& l) { return !l.owner; });
}

void TweenSystem::KillAll(bool complete) {
  for (std::uint32_t slot = 0, n = pool_.size(); slot < n; ++slot)
    if (hot(slot).serial != 0 && hot(slot).parent == 0) Kill(slot, complete);
}

bool TweenSystem::IsPlaying(std::uint32_t slot) {
  const Hot& h = hot(slot);
  if (h.flags & kCompleted) return false;
  if (h.parent) return IsPlaying(h.parent - 1);
  return (h.flags & kPlaying) != 0;
}

void TweenSystem::Retire(std::uint32_t slot, bool runOnKill) {
  Hot& h = hot(slot);
  if (h.serial == 0) return;
  h.serial = 0;
  --live_;
  listDirty_[0] = listDirty_[1] = true;
  retired_.push_back(slot);
  if (h.kind == Kind::Sequence)
    for (const Item& it : cold(slot).items)
      if (!it.isCallback && hot(it.slot).serial == it.serial) Retire(it.slot, false);
  if (runOnKill && (h.callbacks & kOnKill)) {
    std::function<void()> fn = std::move(cold(slot).onKill);
    cold(slot).onKill = nullptr;
    ++depth_;
    fn();
    --depth_;
  }
}

void TweenSystem::FlushRetired() {
  if (depth_ > 0 || updating_ > 0 || flushing_) return;
  flushing_ = true;
  // Releasing a slot destroys its callbacks, whose captures may kill more tweens.
  while (!retired_.empty()) {
    const std::uint32_t slot = retired_.back();
    retired_.pop_back();
    pool_.Release(slot);
  }
  for (int list = 0; list < 2; ++list) {
    if (!listDirty_[list]) continue;
    std::erase_if(lists_[list], [this](const Entry& e) { return e.serial == 0 || hot(e.slot).serial != e.serial; });
    listDirty_[list] = false;
  }
  flushing_ = false;
}

}  // namespace engine
