#pragma once
// The frame hook that plays the tween pool (private to platform/tween).
//
// A handle names a slot and the serial it was made with; killing a tween
// clears the serial at once, and the slot is reused only when no callback is
// running. The system's parts, each in a file of its own:
//   tween_system.cpp  making, the run lists, kills and freeing slots
//   play.cpp          moving one tween to a time: start values, loops, callbacks
//   sequence.cpp      timelines of tweens and callbacks
// Beside it: slot.h and pool.h (what a slot holds, where slots live),
// rotation.cpp, handle.cpp (the Tween calls) and make.cpp (the Do... calls).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/pool.h"
#include "platform/tween/tween.h"

namespace engine {

class TweenSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 400;  // moves bodies before the physics world steps
  using Hot = tween_detail::Hot;
  using Cold = tween_detail::Cold;
  using Kind = tween_detail::Kind;

  explicit TweenSystem(Engine& engine);
  ~TweenSystem() override;

  static std::uint32_t SlotOf(const Tween& t) { return t.slot_; }

  void AfterUpdate() override;
  void FixedStep(float dt) override;
  void ComponentDisabled(Component& c) override;
  void KillOnDisable(Component& owner, const Tween& tween);

  Tween Make(Kind kind, float duration);
  // A sequence's timeline and a path's length table take room made with the system, so the
  // first ones made mid-level (a finish's fireworks, a cut scene's path) take none.
  void GiveSequenceRoom(std::uint32_t slot);
  void GivePathRoom(std::uint32_t slot);
  Sequence MakeSequence();
  Hot* Resolve(const Tween& t);
  Hot& hot(std::uint32_t slot) { return pool_.hot(slot); }
  Cold& cold(std::uint32_t slot) { return pool_.cold(slot); }

  bool IsPlaying(std::uint32_t slot);
  void Kill(std::uint32_t slot, bool complete);
  void KillAll(bool complete);
  void SetClock(std::uint32_t slot, TweenClock clock);
  enum class Where { End, WithLast, At };
  void AddToSequence(const Tween& sequence, Where where, double at, const Tween* tween,
                     std::function<void()>* callback);
  void AppendInterval(const Tween& sequence, float seconds);

  Ease defaultEase = Ease::OutQuad;
  int liveCount() const { return live_; }

 private:
  struct Entry {
    std::uint32_t slot;
    std::uint32_t serial;  // 0 once the entry is dropped
    std::int64_t made;     // the frame or physics step it was made in: it waits for the next
  };
  static int ListOf(TweenClock clock) { return clock == TweenClock::Physics ? 1 : 0; }
  static double FullLength(const Hot& h) { return h.delay + h.duration * std::max(h.loops, 1); }

  // tween_system.cpp
  void Run(int list, std::int64_t stamp, double gameDelta, double realDelta);
  void Advance(std::uint32_t slot, double delta);
  void Settle(std::uint32_t slot, std::uint32_t serial);
  void Complete(std::uint32_t slot);
  void Retire(std::uint32_t slot, bool runOnKill);
  void DropEntry(std::uint32_t slot, int list);
  void FlushRetired();
  void MakeRoom();

  // play.cpp
  bool Goto(std::uint32_t slot, double position);
  bool Startup(std::uint32_t slot);
  bool Apply(std::uint32_t slot, int loop, double within);
  float Progress(std::uint32_t slot, double ratio);
  bool Invoke(std::uint32_t slot, std::function<void()> Cold::*callback);
  bool Alive(std::uint32_t slot, std::uint32_t serial);
  static bool TargetAlive(const Hot& h);

  // sequence.cpp
  bool DriveSequence(std::uint32_t slot, int loop, double within, bool complete);
  double InnerTime(std::uint32_t slot, int loop, double within);
  bool DriveTo(std::uint32_t slot, double time);
  bool PlayItem(std::uint32_t sequence, const tween_detail::Item& item, double time);
  void RewindItems(std::uint32_t sequence);
  void ResetCursor(std::uint32_t sequence);
  void MeasureItems(std::uint32_t sequence);

  Engine& engine_;
  tween_detail::TweenPool pool_;
  std::vector<std::uint32_t> retired_;  // killed, freed once no callback runs
  std::vector<Entry> lists_[2];         // in making order: frame-timed, physics-timed
  struct DisableLink {
    const Component* owner;
    Tween tween;
  };
  std::vector<DisableLink> disableLinks_;
  bool listDirty_[2] = {false, false};
  int depth_ = 0;     // callbacks running
  int updating_ = 0;  // inside Run
  bool flushing_ = false;
  int live_ = 0;
  std::uint32_t room_ = 0;  // the pool's size the lists have room for
  static constexpr std::size_t kSequenceRooms = 4, kSequenceItems = 32;
  static constexpr std::size_t kPathRooms = 2, kPathSamples = 512;
  std::vector<std::vector<tween_detail::Item>> sequenceRoom_;
  std::vector<std::vector<float>> pathRoom_;
};

// The current engine's tweens, or null before the first tween is made (or without an engine).
inline TweenSystem* CurrentTweens() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->FindSystem<TweenSystem>() : nullptr;
}

}  // namespace engine
