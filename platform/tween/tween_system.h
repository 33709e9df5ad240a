#pragma once
// The tween pool and the frame hook that plays it (private to platform/tween).
//
// Tweens live in slots of fixed-size blocks, so a slot never moves while a
// callback runs; each slot splits into the data every update reads (Hot) and
// the rest (Cold: callbacks, getters, paths, sequence items). A handle names a
// slot and the serial it was made with; killing a tween clears the serial at
// once, and the slot is reused only when no callback is running.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/path.h"
#include "platform/tween/tween.h"

namespace engine {
namespace tween_detail {

enum class Kind : std::uint8_t {
  Call,
  Float,
  Vector3,
  Rotation,  // through a getter and a setter
  Position,
  LocalPosition,
  PositionAxis,
  LocalPositionAxis,
  Rotate,
  LocalRotate,
  Scale,
  Path,
  LocalPath,
  Sequence,
};

enum Flag : std::uint16_t {
  kPlaying = 1 << 0,
  kStarted = 1 << 1,  // start value taken
  kApplied = 1 << 2,  // a value has been set since the start or the last rewind
  kCompleted = 1 << 3,
  kSpeedBased = 1 << 4,
  kSnapping = 1 << 5,
  kRelative = 1 << 6,
  kFixedStart = 1 << 7,  // virtual floats: the start is given, not read
  kCurve = 1 << 8,
  kSpin = 1 << 9,  // a rotation about one axis: a * turn(spinFrom + spinBy * f) * b
};

enum CallbackBit : std::uint8_t { kOnUpdate = 1, kOnLoop = 2, kOnKill = 4 };

struct Hot {
  // First cache line: what every update reads.
  std::uint32_t serial = 0;  // 0: free or killed
  std::uint32_t parent = 0;  // slot of the sequence playing it, plus 1
  Kind kind = Kind::Call;
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  RotateMode rotateMode = RotateMode::Fast;
  TweenClock clock = TweenClock::Game;
  std::uint8_t axis = 0;
  std::uint8_t callbacks = 0;    // CallbackBit: which frequent callbacks are set
  std::uint8_t killRequest = 0;  // asked for while busy: 1 kill, 2 complete and kill
  std::uint16_t flags = 0;
  std::uint16_t busy = 0;  // being advanced, completed or killed
  std::int32_t loops = 1;  // -1: endless
  std::int32_t loopsDone = 0;
  std::int32_t loop = 0;   // the loop it was last in, so most updates skip a division
  double position = 0;     // seconds since it began playing, the delay included
  double delay = 0;
  double duration = 0;     // one loop in seconds; a speed until a speed-based tween starts
  double rate = 0;         // 1 / duration, once started
  // Second line: values and target.
  vec4 a{0};  // start value (rotations: a quaternion as x y z w, or Euler angles)
  vec4 b{0};  // end value
  Transform* target = nullptr;
  const LifeToken* targetLife = nullptr;
  const LifeToken* linkLife = nullptr;
  std::int64_t madeFrame = 0;
  // The rest.
  std::int64_t madeStep = 0;
  float spinFrom = 0;  // degrees
  float spinBy = 0;
  // Sequences: how far the timeline has been played. The pass at cursorTime
  // has handled items up to cursorIndex (counted backwards when going back).
  double cursorTime = -1;
  std::int32_t cursorIndex = 0;
  std::int32_t cursorLoop = 0;
  bool cursorBackward = false;
};

struct Item {
  bool isCallback = false;
  std::uint32_t slot = 0;
  std::uint32_t serial = 0;
  std::function<void()> callback;
  double start = 0;  // seconds into one loop of the sequence
  double end = 0;
};

struct Cold {
  std::function<void()> onStart, onUpdate, onLoop, onComplete, onKill;
  std::function<void()> call;  // delayed calls
  std::function<float()> getFloat;
  std::function<void(float)> setFloat;
  std::function<vec3()> getVector;
  std::function<void(const vec3&)> setVector;
  std::function<quat()> getRotation;
  std::function<void(const quat&)> setRotation;
  std::shared_ptr<LifeToken> targetToken, linkToken;  // keep the raw life pointers in Hot valid
  AnimationCurve curve;
  Path path;
  std::vector<Item> items;
  double length = 0;     // sequences: the end of the last item so far
  double lastStart = 0;  // sequences: where the last tween went in (Join)

  void Clear();
};

}  // namespace tween_detail

class TweenSystem final : public EngineSystem {
 public:
  using Hot = tween_detail::Hot;
  using Cold = tween_detail::Cold;
  using Kind = tween_detail::Kind;

  explicit TweenSystem(Engine& engine) : engine_(engine) {}
  ~TweenSystem() override;

  static TweenSystem& Get();    // made on first use
  static TweenSystem* Find();   // null when no tween was ever made in this engine
  static std::uint32_t SlotOf(const Tween& t) { return t.slot_; }

  void UpdateTweens() override;
  void BeforePhysicsStep(float dt) override;

  Tween Make(Kind kind, float duration);
  Sequence MakeSequence();
  Hot* Resolve(const Tween& t);
  Hot& hot(std::uint32_t slot) { return block(slot).hot[slot & kBlockMask]; }
  Cold& cold(std::uint32_t slot) { return block(slot).cold[slot & kBlockMask]; }

  bool IsPlaying(std::uint32_t slot);
  void Kill(std::uint32_t slot, bool complete);
  void KillAll(bool complete);
  void SetClock(std::uint32_t slot, TweenClock clock);
  enum class Where { End, WithLast, At };
  void AddToSequence(const Tween& sequence, Where where, double at, const Tween* tween,
                     std::function<void()>* callback);

  Ease defaultEase = Ease::OutQuad;
  int liveCount() const { return live_; }

 private:
  static constexpr std::uint32_t kBlockBits = 8;
  static constexpr std::uint32_t kBlockSize = 1u << kBlockBits;
  static constexpr std::uint32_t kBlockMask = kBlockSize - 1;
  struct Block {
    Hot hot[kBlockSize];
    Cold cold[kBlockSize];
  };
  struct Entry {
    std::uint32_t slot;
    std::uint32_t serial;  // 0 once the entry is dropped
  };
  Block& block(std::uint32_t slot) { return *blocks_[slot >> kBlockBits]; }
  static int ListOf(TweenClock clock) { return clock == TweenClock::Physics ? 1 : 0; }

  void Run(int list, std::int64_t stamp, double gameDelta, double realDelta);
  void Advance(std::uint32_t slot, double delta);
  void Settle(std::uint32_t slot, std::uint32_t serial);
  void Complete(std::uint32_t slot);
  bool Goto(std::uint32_t slot, double position);
  bool Startup(std::uint32_t slot);
  float StartRotation(Hot& h, const quat& from);
  bool Apply(std::uint32_t slot, int loop, double within);
  quat RotationAt(const Hot& h, float progress, float loops) const;
  float Progress(std::uint32_t slot, double ratio);
  bool DriveSequence(std::uint32_t slot, int loop, double within, bool complete);
  double InnerTime(std::uint32_t slot, int loop, double within);
  bool DriveTo(std::uint32_t slot, double time);
  bool PlayItem(std::uint32_t sequence, const tween_detail::Item& item, double time);
  void RewindItems(std::uint32_t sequence);
  void ResetCursor(std::uint32_t sequence);
  bool Invoke(std::uint32_t slot, std::function<void()> Cold::*callback);
  bool Alive(std::uint32_t slot, std::uint32_t serial);
  static bool TargetAlive(const Hot& h);
  static double FullLength(const Hot& h) { return h.delay + h.duration * std::max(h.loops, 1); }
  void Retire(std::uint32_t slot, bool runOnKill);
  void DropEntry(std::uint32_t slot, int list);
  void FlushRetired();

  Engine& engine_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::uint32_t slotCount_ = 0;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> retired_;  // killed, freed once no callback runs
  std::vector<Entry> lists_[2];         // in making order: frame-timed, physics-timed
  bool listDirty_[2] = {false, false};
  int depth_ = 0;     // callbacks running
  int updating_ = 0;  // inside Run
  bool flushing_ = false;
  int live_ = 0;
};

}  // namespace engine
