#pragma once
// Tweens: values animated over time. Moves, rotations and scales of
// transforms; floats, vectors and rotations through a getter and a setter
// (fades, rigid bodies); virtual floats; path moves; delayed calls; sequences.
//
//   _moveTween = DoMoveX(&transform(), 2.0f, 0.75f).SetEase(Ease::Linear).OnComplete([this] { PickUp(); });
//   ...
//   if (_moveTween.IsPlaying()) _moveTween.Kill();
//
// Timing rules:
// - A tween made during a frame first moves in the next tween update (the
//   next frame, or the next physics step for physics-timed ones), so its
//   seconds count from the moment it was made. Delays work the same way.
// - A tween takes its start value when it starts, after its delay, not when
//   it is made; speed-based tweens work out their duration then as well.
// - Game-time tweens (the default) follow the scaled frame time and stand
//   still at time-scale 0; real-time tweens follow unscaled time; physics-timed
//   ones advance once per physics step, before the world step.
// - Tweens that set no ease use the default ease, OutQuad unless
//   SetDefaultEase changes it. Sequences run linear unless given an ease.
// - A finished tween is killed: its handle reads inactive and not playing.
// - A tween whose target (transform) or linked object is destroyed is dropped
//   quietly: none of its callbacks run afterwards, not even OnKill, since
//   they usually belong to the destroyed object.
// Callbacks may make, kill, pause and play tweens, the calling one included.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace engine {

// ------------------------------------------------------------------ easing

enum class Ease : std::uint8_t {
  Unset,  // the default ease (see SetDefaultEase)
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// Eased progress at normalised time t (clamped to 0..1): 0 at 0 and 1 at 1,
// overshooting in between for Back and Elastic. Unset reads as OutQuad.
float EaseValue(Ease ease, float t);
// "InOutQuad", "Linear" and so on, letter case ignored; empty for an unknown name.
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

// ------------------------------------------------------------------ curves

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key, value per unit of time
  float outTangent = 0;  // slope leaving the key
};

// A float function of time through keyframes: cubic Hermite between keys,
// held at the first and last key's value outside them. No keys reads 0. An
// infinite tangent holds the earlier key's value up to the next key (a step).
class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);  // sorted by time here
  static AnimationCurve Linear(float time0, float value0, float time1, float value1);
  static AnimationCurve EaseInOut(float time0, float value0, float time1, float value1);

  float Evaluate(float time) const;
  const std::vector<Keyframe>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }

 private:
  std::vector<Keyframe> keys_;
};

// ------------------------------------------------------------------ options

enum class LoopType : std::uint8_t {
  Restart,      // each loop starts again from the start value
  Yoyo,         // there, back, there...: odd loops play backwards
  Incremental,  // each loop carries on from where the last one ended
};

enum class RotateMode : std::uint8_t {
  Fast,           // to the end rotation the shortest way
  FastBeyond360,  // the Euler angles run from the start's to the end's as written: 360 is a full turn
  WorldAxisAdd,   // the end value is added, as Euler angles about the world (parent) axes
  LocalAxisAdd,   // the end value is added, as Euler angles about the object's own axes
};

enum class TweenClock : std::uint8_t {
  Game,     // scaled frame time (default)
  Real,     // unscaled frame time: runs at time-scale 0
  Physics,  // once per physics step, before the world step
};

enum class PathType : std::uint8_t { Linear, CatmullRom };

// What ends a tween linked to its owner.
enum class LinkBehaviour : std::uint8_t {
  KillOnDestroy,  // the owner is destroyed
  KillOnDisable,  // the owner (a component) is disabled or destroyed: for tweens a component stores
};

// ------------------------------------------------------------------ handles

// A handle to a tween: a cheap value (slot and serial), never a pointer. Every
// call is safe on an empty, finished or killed handle: queries read false or 0,
// everything else does nothing. Options apply before the tween starts;
// callbacks can be set at any time.
class Tween {
 public:
  Tween() = default;

  bool IsActive() const;   // made and not yet finished or killed
  bool IsPlaying() const;  // active and not paused (also while in its delay)
  void Pause() const;
  void Play() const;  // resumes a paused tween
  // Without completion nothing more runs but OnKill. With completion the tween
  // jumps to its end (an endless one to the end of its current loop), runs the
  // callbacks on the way (a sequence's remaining ones, in order) and OnComplete.
  void Kill(bool complete = false) const;

  // Seconds of one loop, or of all loops (-1 when endless); the delay is not
  // counted. A speed-based tween knows its duration once it has started.
  float Duration(bool includeLoops = true) const;
  float Elapsed(bool includeLoops = true) const;  // seconds played since the delay ended
  int CompletedLoops() const;

  Tween SetEase(Ease ease) const;
  Tween SetEase(const AnimationCurve& curve) const;  // maps normalised time 0..1 to progress
  Tween SetDelay(float seconds) const;
  Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;  // -1: endless
  // The duration given is a speed in units (degrees for rotations) per second.
  Tween SetSpeedBased(bool on = true) const;
  Tween SetSnapping(bool on = true) const;  // values rounded to whole numbers
  Tween SetRelative(bool on = true) const;  // the end value is an offset from the start value
  Tween SetClock(TweenClock clock) const;
  // Kills the tween quietly when `owner` (an object or component) is destroyed.
  Tween SetLink(const Object* owner) const;
  // With KillOnDisable the tween is killed without completing when the component is
  // disabled, so a component that keeps a tween writes `_moveTween = DoMove(...).SetLink(this,
  // LinkBehaviour::KillOnDisable)` and nothing in its OnDisable.
  Tween SetLink(Component* owner, LinkBehaviour behaviour) const;

  Tween OnStart(std::function<void()> callback) const;         // once, when it starts after its delay
  Tween OnUpdate(std::function<void()> callback) const;        // after every change of value
  Tween OnLoopComplete(std::function<void()> callback) const;  // at the end of each loop
  Tween OnComplete(std::function<void()> callback) const;
  Tween OnKill(std::function<void()> callback) const;  // when killed or finished

  friend bool operator==(const Tween&, const Tween&) = default;

 protected:
  friend class TweenSystem;
  Tween(std::uint32_t slot, std::uint32_t serial) : slot_(slot), serial_(serial) {}

  std::uint32_t slot_ = 0;
  std::uint32_t serial_ = 0;
};

// A timeline of tweens and callbacks. A tween put in a sequence is played by
// it: its handle still answers queries and runs its own callbacks, but Pause,
// Play and Kill belong to the sequence (on the tween they log an error), and
// killing the sequence drops its tweens quietly. Items are added before the
// sequence starts; an endless tween inside plays one loop, and speed-based
// tweens cannot go in. Loops and easing of the sequence apply to the whole
// timeline (Incremental loops restart); SetEase(Ease::Unset) means linear here.
class Sequence : public Tween {
 public:
  Sequence() = default;

  Sequence Append(Tween tween) const;                // at the end of the sequence
  Sequence Join(Tween tween) const;                  // together with the last tween added
  Sequence Insert(float atSeconds, Tween tween) const;
  Sequence AppendInterval(float seconds) const;
  Sequence AppendCallback(std::function<void()> callback) const;
  Sequence InsertCallback(float atSeconds, std::function<void()> callback) const;

 private:
  friend class TweenSystem;
  Sequence(std::uint32_t slot, std::uint32_t serial) : Tween(slot, serial) {}
};

// ------------------------------------------------------------------ making tweens

// Transform tweens act on `target` (a missing target logs an error and gives an
// empty handle) and stop when it is destroyed. Durations are seconds, or speeds
// with SetSpeedBased. Single-axis moves change only that axis, so moves of
// other axes can run beside them.
Tween DoMove(Transform* target, const vec3& end, float duration);
Tween DoMoveX(Transform* target, float end, float duration);
Tween DoMoveY(Transform* target, float end, float duration);
Tween DoMoveZ(Transform* target, float end, float duration);
Tween DoLocalMove(Transform* target, const vec3& end, float duration);
Tween DoLocalMoveX(Transform* target, float end, float duration);
Tween DoLocalMoveY(Transform* target, float end, float duration);
Tween DoLocalMoveZ(Transform* target, float end, float duration);
// `end` is Euler angles in degrees (an offset in the AxisAdd modes).
Tween DoRotate(Transform* target, const vec3& end, float duration, RotateMode mode = RotateMode::Fast);
Tween DoLocalRotate(Transform* target, const vec3& end, float duration, RotateMode mode = RotateMode::Fast);
Tween DoScale(Transform* target, const vec3& end, float duration);  // local scale
Tween DoScale(Transform* target, float end, float duration);
// Moves through the way points, starting from where the target is when the tween
// starts (a first way point at that spot is skipped). Catmull-Rom passes through
// every point; `resolution` samples per segment measure the arc length, so the
// target moves at an even speed along the path with linear easing.
Tween DoPath(Transform* target, std::vector<vec3> waypoints, float duration, PathType type = PathType::Linear,
             int resolution = 10);
Tween DoLocalPath(Transform* target, std::vector<vec3> waypoints, float duration,
                  PathType type = PathType::Linear, int resolution = 10);

// Any value through a getter and a setter: what fades (a canvas group's alpha,
// an audio source's volume) and rigid-body moves are built on; link them to
// their owner with SetLink, and time body moves with TweenClock::Physics.
Tween DoFloat(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
Tween DoVector3(std::function<vec3()> getter, std::function<void(const vec3&)> setter, const vec3& end,
                float duration);
Tween DoRotation(std::function<quat()> getter, std::function<void(const quat&)> setter, const vec3& end,
                 float duration, RotateMode mode = RotateMode::Fast);
// A float from `from` to `to`, handed to `onValue` on every update.
Tween DoVirtualFloat(float from, float to, float duration, std::function<void(float)> onValue);

// Calls `callback` after `delay` seconds (with loops, after each loop). A zero
// delay calls it at the next tween update.
Tween DelayedCall(float delay, std::function<void()> callback, TweenClock clock = TweenClock::Game);

Sequence NewSequence();

// Makes the running engine's tween system now (it is made at the first tween otherwise), so
// a level whose first tween comes late makes it while loading.
void PrepareTweens();

// The ease of tweens that set none, from their making on. OutQuad at each program run.
void SetDefaultEase(Ease ease);
Ease DefaultEase();
int ActiveTweenCount();  // tweens and sequences alive, those inside sequences included
void KillAllTweens(bool complete = false);

// Data files: an `Ease` field reads its name ("InOutQuad"); an `AnimationCurve` field reads a
// list of keys [[time, value], [time, value, inTangent, outTangent], ...] (keys without tangents
// join with straight lines), {"keys": [...]}, or the path of a curve file ("Curves/FlyX").
template <>
struct FieldCodec<AnimationCurve> {
  static bool Read(const DataValue& v, AnimationCurve& out, LoadContext& ctx);
};
void RegisterTweenTypes();

}  // namespace engine
