#pragma once
// What one tween slot holds (private to platform/tween): the data every
// update reads (Hot) and the rest (Cold: callbacks, getters, paths, sequence
// items), kept apart so a frame's updates walk little memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/tween/path.h"
#include "platform/tween/tween.h"

namespace engine::tween_detail {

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
  kSpinBefore = 1 << 10,  // a is not the identity
  kSpinAfter = 1 << 11,   // b is not the identity
};

enum CallbackBit : std::uint8_t { kOnUpdate = 1, kOnLoop = 2, kOnKill = 4 };

// Two cache lines, aligned, so an update touches exactly those two.
struct alignas(64) Hot {
  // First line: timing and state.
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
  float spinFrom = 0;  // degrees
  float spinBy = 0;
};
static_assert(sizeof(Hot) == 128);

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
  std::int64_t madeFrame = 0;  // when it was made, for a move to the other run list
  std::int64_t madeStep = 0;
  // Sequences.
  double length = 0;     // the end of the last item so far
  double lastStart = 0;  // where the last tween went in (Join)
  // How far the timeline has been played: the pass at `time` has handled
  // items up to `index` (counted backwards when going back).
  struct Cursor {
    double time = -1;
    std::int32_t index = 0;
    std::int32_t loop = 0;
    bool backward = false;
  } cursor;

  void Clear();
};

}  // namespace engine::tween_detail
