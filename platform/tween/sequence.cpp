// Sequences: a timeline of tweens and callbacks, built before it starts and
// played by walking a cursor over the items' start and end times.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/core.h"
#include "platform/tween/tween_system.h"

namespace engine {

using namespace tween_detail;

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

// ---------------------------------------------------------------- building

Sequence Sequence::Append(Tween tween) const {
  // Without a current tween system this does nothing, and the handle still comes back so a chain
  // of calls goes on.
  if (auto* s = CurrentTweens()) s->AddToSequence(*this, TweenSystem::Where::End, 0, &tween, nullptr);
  return *this;
}
Sequence Sequence::Join(Tween tween) const {
  if (auto* s = CurrentTweens()) s->AddToSequence(*this, TweenSystem::Where::WithLast, 0, &tween, nullptr);
  return *this;
}
Sequence Sequence::Insert(float atSeconds, Tween tween) const {
  if (auto* s = CurrentTweens()) s->AddToSequence(*this, TweenSystem::Where::At, atSeconds, &tween, nullptr);
  return *this;
}
Sequence Sequence::AppendInterval(float seconds) const {
  if (auto* s = CurrentTweens()) s->AppendInterval(*this, seconds);
  return *this;
}
Sequence Sequence::AppendCallback(std::function<void()> callback) const {
  if (auto* s = CurrentTweens()) s->AddToSequence(*this, TweenSystem::Where::End, 0, nullptr, &callback);
  return *this;
}
Sequence Sequence::InsertCallback(float atSeconds, std::function<void()> callback) const {
  if (auto* s = CurrentTweens()) s->AddToSequence(*this, TweenSystem::Where::At, atSeconds, nullptr, &callback);
  return *this;
}

void TweenSystem::AddToSequence(const Tween& sequence, Where where, double at, const Tween* tween,
                                std::function<void()>* callback) {
  Hot* s = Resolve(sequence);
  if (!s || s->kind != Kind::Sequence) return;  // a finished sequence takes nothing
  if (s->flags & kStarted) {
    Log::Error("Sequence: items must be added before the sequence starts");
    return;
  }
  const std::uint32_t seqSlot = sequence.slot_;
  Cold& sc = cold(seqSlot);
  if (where == Where::End) {
    at = sc.length;
  } else if (where == Where::WithLast) {
    // Only tweens move lastStart, not callbacks or intervals. Append 1 s, append 2 s, then join:
    // the joined tween starts at 1, beside the second.
    at = sc.lastStart;
  } else if (!(at >= 0) || !std::isfinite(at)) {
    Log::Error("Sequence: an insert position must be 0 or more; 0 is used");
    at = 0;
  }
  if (callback) {
    Item it;
    it.isCallback = true;
    it.callback = std::move(*callback);
    it.start = it.end = at;
    sc.items.push_back(std::move(it));
    // A callback placed past the end stretches the sequence to reach it.
    sc.length = std::max(sc.length, at);
    s->duration = sc.length;
    return;
  }
  Hot* child = Resolve(*tween);
  if (!child) {
    if (tween->serial_ != 0) Log::Error("Sequence: the tween to add has already finished");
    return;
  }
  const std::uint32_t childSlot = tween->slot_;
  bool inside = childSlot == seqSlot;
  // Climbs from this sequence through those holding it, so that none can end up inside itself;
  // Alive walks the same links and would never finish on a ring.
  for (std::uint32_t p = s->parent; p && !inside; p = hot(p - 1).parent) inside = p - 1 == childSlot;
  if (inside || child->parent || (child->flags & kStarted) || child->position > 0) {
    Log::Error("Sequence: a tween goes into one sequence, before it has started");
    return;
  }
  if (child->flags & kSpeedBased) {
    Log::Error("Sequence: a speed-based tween cannot go in a sequence; its speed is used as seconds");
    child->flags &= ~kSpeedBased;
  }
  // An endless item would have no end to place on the timeline, so it plays once. This must come
  // before its full length is taken.
  if (child->loops < 0) child->loops = 1;
  DropEntry(childSlot, ListOf(child->clock));
  // Kept as slot + 1 so that 0 can mean no parent.
  child->parent = seqSlot + 1;
  const double full = FullLength(*child);
  Item it;
  it.slot = childSlot;
  // The serial tells this tween from a later one in the same slot; items whose serial no longer
  // matches are passed over.
  it.serial = child->serial;
  it.start = at;
  it.end = at + full;
  sc.items.push_back(std::move(it));
  sc.lastStart = at;
  sc.length = std::max(sc.length, at + full);
  s->duration = sc.length;
}

void TweenSystem::AppendInterval(const Tween& sequence, float seconds) {
  Hot* s = Resolve(sequence);
  if (!s || s->kind != Kind::Sequence) return;
  if (s->flags & kStarted) {
    Log::Error("Sequence: items must be added before the sequence starts");
  } else if (!std::isfinite(seconds)) {
    Log::Error("Sequence: an interval must be a number of seconds; ignored");
  } else if (seconds > 0) {
    Cold& c = cold(sequence.slot_);
    // The gap is no item, just added length that the next append starts after.
    c.length += seconds;
    s->duration = c.length;
  }
}

// ---------------------------------------------------------------- playing

bool TweenSystem::DriveSequence(std::uint32_t slot, int loop, double within, bool complete) {
  Hot& h = hot(slot);
  Cold::Cursor& cursor = cold(slot).cursor;
  const std::uint32_t serial = h.serial;
  if (!(h.duration > 0)) {
    if (!DriveTo(slot, 0)) return false;
  } else {
    // Played backwards across loops (by an outer sequence's yoyo): carry on from here.
    if (cursor.loop > loop) cursor.loop = loop;
    // Each loop left behind is played to its end first, so a long step skips no callback. With a
    // linear ease, a restarting 2 s sequence stepped from 1 s to 5 s plays 1 to 2, 0 to 2, then 0
    // to 1.
    while (cursor.loop < loop) {
      if (!DriveTo(slot, InnerTime(slot, cursor.loop, h.duration))) return false;
      // Going back over a loop leaves loopsDone as it was, so passing that loop again does not run
      // OnLoop twice.
      if (h.loopsDone <= cursor.loop) {
        h.loopsDone = cursor.loop + 1;
        if (!Invoke(slot, &Cold::onLoop)) return false;
      }
      ++cursor.loop;
      if (h.loopType != LoopType::Yoyo) {  // restart: every item back to its start
        // Saved because ResetCursor resets the whole cursor, its loop included.
        const int next = cursor.loop;
        RewindItems(slot);
        ResetCursor(slot);
        cursor.loop = next;
        if (!Alive(slot, serial)) return false;  // setters are user code
      }
    }
    if (!DriveTo(slot, InnerTime(slot, loop, within))) return false;
  }
  const int loops = std::max(h.loops, 1);
  // The loop above counts only the loops before the current one; the last is counted here.
  if (complete && h.loopsDone < loops) {
    h.loopsDone = loops;
    if (!Invoke(slot, &Cold::onLoop)) return false;
  }
  return true;
}

// The sequence's timeline time at `within` seconds into loop `loop`, through its ease.
double TweenSystem::InnerTime(std::uint32_t slot, int loop, double within) {
  const Hot& h = hot(slot);
  double ratio = within / h.duration;
  // In a 2 s yoyo, 0.5 s into loop 1 is ratio 0.25, turned to 0.75: time 1.5 with a linear ease.
  if (h.loopType == LoopType::Yoyo && (loop & 1)) ratio = 1 - ratio;
  // An overshooting ease is held to the timeline's ends. One that dips in between still moves time
  // back, and DriveTo plays that stretch backwards.
  return std::clamp(static_cast<double>(Progress(slot, ratio)), 0.0, 1.0) * h.duration;
}

// Plays the timeline from the cursor to `time`, stopping at every item's start
// and end on the way, so callbacks and tweens take their turns in time order
// (items at the same time in the order they were added).
bool TweenSystem::DriveTo(std::uint32_t slot, double time) {
  Cold::Cursor& cursor = cold(slot).cursor;
  const std::vector<Item>& items = cold(slot).items;
  const int n = static_cast<int>(items.size());
  for (;;) {
    while (cursor.index < n) {
      // Advanced before the item plays, so the item is not played twice if the walk breaks off
      // here and is entered again.
      const int j = cursor.index++;
      if (!PlayItem(slot, items[static_cast<std::size_t>(cursor.backward ? n - 1 - j : j)], cursor.time))
        return false;
    }
    if (cursor.time == time) return true;
    const bool backward = time < cursor.time;
    // Finds the nearest start or end before the goal. With items at 0-1 and 1-3, going from 0.5 to
    // 2 stops at 1, then at 2.
    double next = time;
    for (const Item& it : items) {
      for (const double t : {it.start, it.end}) {
        if (backward ? (t < cursor.time && t > next) : (t > cursor.time && t < next)) next = t;
      }
    }
    cursor.time = next;
    cursor.index = 0;
    cursor.backward = backward;
  }
}

bool TweenSystem::PlayItem(std::uint32_t sequence, const Item& it, double time) {
  const std::uint32_t serial = hot(sequence).serial;
  if (it.isCallback) {
    // Exact comparison works because DriveTo copies item times into the cursor unchanged. The
    // callback runs in either direction.
    if (time == it.start && it.callback) {
      ++depth_;
      it.callback();
      --depth_;
    }
  } else if (hot(it.slot).serial == it.serial) {
    const double local = time - it.start;
    // Goto cuts the infinite position to the tween's own length, so rounding in time - start
    // cannot leave it just short.
    if (time >= it.end) Goto(it.slot, kForever);  // exactly to its end
    else if (local >= 0) Goto(it.slot, local);
    else if (hot(it.slot).flags & kApplied) Goto(it.slot, 0);  // played back before its start
  }
  // What Goto returned is ignored: a tween that went away does not stop its sequence.
  return Alive(sequence, serial);
}

// At the start: item ends are measured now, in case a tween's options changed after it went in.
void TweenSystem::MeasureItems(std::uint32_t sequence) {
  Hot& h = hot(sequence);
  Cold& c = cold(sequence);
  // Begins at the built length so a trailing interval still counts. A tween that grew can stretch
  // the sequence, but one that shrank does not shorten it.
  double length = c.length;
  for (Item& it : c.items) {
    if (!it.isCallback) {
      const Hot& child = hot(it.slot);
      it.end = it.start + (child.serial == it.serial ? FullLength(child) : 0);
    }
    length = std::max(length, it.end);
  }
  h.duration = length;
  ResetCursor(sequence);
}

void TweenSystem::ResetCursor(std::uint32_t sequence) {
  Cold& c = cold(sequence);
  c.cursor = {};  // before the start, so items at 0 are played
  // An index past the last item means nothing is waiting at this time, so DriveTo moves on to its
  // first stop.
  c.cursor.index = static_cast<std::int32_t>(c.items.size());
}

// Puts every started item back to its start value, last first, without callbacks.
void TweenSystem::RewindItems(std::uint32_t sequence) {
  const std::vector<Item>& items = cold(sequence).items;
  // Order matters when items share a target: after moves 0 to 1 and 1 to 2, the second puts back 1
  // and the first then puts back 0.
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
    // kStarted stays set, so the next loop reuses the start value already taken and does not run
    // OnStart again.
    child.flags &= ~(kCompleted | kApplied);
  }
}

}  // namespace engine
