// Making tweens: the public Do... functions, delayed calls, and the settings
// that apply to every tween.
#include <string>

#include "platform/core/core.h"
#include "platform/tween/tween_system.h"

namespace engine {

using namespace tween_detail;

namespace {

// Shared by all the transform tweens. A null or dead target is logged and gives an empty handle,
// on which later calls do nothing. `axis` is 0, 1 or 2 for x, y or z and is passed only for the
// single-axis kinds.
Tween TransformTween(const char* what, Transform* target, Kind kind, const vec3& end, float duration, int axis = 0) {
  if (!target || !target->alive()) {
    Log::Error(std::string(what) + ": the target transform is missing");
    return {};
  }
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(kind, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  Hot& h = s.hot(slot);
  h.b = vec4(end, 0);
  h.axis = static_cast<std::uint8_t>(axis);
  h.target = target;
  // The raw pointer lets the target's life be checked from the hot record; the token stored in the
  // cold record on the next line goes with it, so both must come from the same target.
  h.targetLife = target->lifeToken().get();
  s.cold(slot).targetToken = target->lifeToken();
  return t;
}

Tween RotateTween(const char* what, Transform* target, Kind kind, const vec3& end, float duration, RotateMode mode) {
  const Tween t = TransformTween(what, target, kind, end, duration);
  // The handle is empty when the target was refused, so it is checked before the slot is touched.
  if (Hot* h = t.IsActive() ? Engine::Current().System<TweenSystem>().Resolve(t) : nullptr) h->rotateMode = mode;
  return t;
}

Tween PathTween(const char* what, Transform* target, Kind kind, std::vector<vec3> waypoints, float duration,
                PathType type, int resolution) {
  if (resolution < 1) {
    Log::Error(std::string(what) + ": the path resolution must be at least 1; 1 is used");
    resolution = 1;
  }
  // The end value is only a filler, since the waypoints are stored in the cold record's path.
  const Tween t = TransformTween(what, target, kind, vec3(0), duration);
  if (t.IsActive()) {
    TweenSystem& system = Engine::Current().System<TweenSystem>();
    system.cold(TweenSystem::SlotOf(t)).path.Set(std::move(waypoints), type, resolution);
    // Comes after the path is set, as the room is for the path that this slot now holds.
    system.GivePathRoom(TweenSystem::SlotOf(t));
  }
  return t;
}

}  // namespace

Tween DoMove(Transform* t, const vec3& end, float d) { return TransformTween("DoMove", t, Kind::Position, end, d); }
// The end value is copied into all three components, and the axis number tells which one this
// tween is for.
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

// Only the end value is stored here; the start is left to the getter. DoVirtualFloat differs by
// giving its start up front.
Tween DoFloat(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(Kind::Float, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  s.hot(slot).b.x = end;
  s.cold(slot).getFloat = std::move(getter);
  s.cold(slot).setFloat = std::move(setter);
  return t;
}

Tween DoVector3(std::function<vec3()> getter, std::function<void(const vec3&)> setter, const vec3& end,
                float duration) {
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(Kind::Vector3, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  s.hot(slot).b = vec4(end, 0);
  s.cold(slot).getVector = std::move(getter);
  s.cold(slot).setVector = std::move(setter);
  return t;
}

// The end is given as three angles, while the getter and setter work with quaternions. The rotate
// mode is kept beside the end value.
Tween DoRotation(std::function<quat()> getter, std::function<void(const quat&)> setter, const vec3& end,
                 float duration, RotateMode mode) {
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(Kind::Rotation, duration);
  const std::uint32_t slot = TweenSystem::SlotOf(t);
  s.hot(slot).b = vec4(end, 0);
  s.hot(slot).rotateMode = mode;
  s.cold(slot).getRotation = std::move(getter);
  s.cold(slot).setRotation = std::move(setter);
  return t;
}

// Has no getter, so kFixedStart marks that the start in `a` is already final. Without the flag
// there would be nothing to read a start value from.
Tween DoVirtualFloat(float from, float to, float duration, std::function<void(float)> onValue) {
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(Kind::Float, duration);
  Hot& h = s.hot(TweenSystem::SlotOf(t));
  h.flags |= kFixedStart;
  h.a.x = from;
  h.b.x = to;
  s.cold(TweenSystem::SlotOf(t)).setFloat = std::move(onValue);
  return t;
}

// The wait is the tween's duration, not its delay setting, so Duration() reports it and SetDelay()
// sets a separate value.
Tween DelayedCall(float delay, std::function<void()> callback, TweenClock clock) {
  TweenSystem& s = Engine::Current().System<TweenSystem>();
  const Tween t = s.Make(Kind::Call, delay);
  s.cold(TweenSystem::SlotOf(t)).call = std::move(callback);
  // The game clock needs no call, as a new tween is taken to be on it already.
  if (clock != TweenClock::Game) s.SetClock(TweenSystem::SlotOf(t), clock);
  return t;
}

Sequence NewSequence() { return Engine::Current().System<TweenSystem>().MakeSequence(); }

// The returned reference is dropped on purpose; asking for the system here means the first tween
// does not have to be what brings it up.
void PrepareTweens() { Engine::Current().System<TweenSystem>(); }

// Unset is swapped for OutQuad so that the default is a real ease. SetEase(Ease::Unset) copies
// this value into the tween.
void SetDefaultEase(Ease ease) { Engine::Current().System<TweenSystem>().defaultEase = ease == Ease::Unset ? Ease::OutQuad : ease; }

// Uses CurrentTweens(), which may be null, so a query made with no tween system answers OutQuad.
// The count below answers 0 in the same case.
Ease DefaultEase() {
  const TweenSystem* s = CurrentTweens();
  return s ? s->defaultEase : Ease::OutQuad;
}

int ActiveTweenCount() {
  const TweenSystem* s = CurrentTweens();
  return s ? s->liveCount() : 0;
}

// With no tween system there is nothing to kill, and the call does nothing.
void KillAllTweens(bool complete) {
  if (auto* s = CurrentTweens()) s->KillAll(complete);
}

}  // namespace engine
