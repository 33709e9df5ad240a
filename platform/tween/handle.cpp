// Tween handles: every call finds the tween by slot and serial, and does
// nothing on a handle whose tween is gone.
#include <cmath>
#include <string>

#include "platform/core/core.h"
#include "platform/tween/tween_system.h"

namespace engine {

using namespace tween_detail;

namespace {

// The result of one lookup. `hot` is set only when there is a tween system and the handle still
// resolves, so the bool test covers both.
struct Access {
  TweenSystem* sys = nullptr;
  Hot* hot = nullptr;
  explicit operator bool() const { return hot != nullptr; }
};

Access Reach(const Tween& t) {
  Access a;
  a.sys = CurrentTweens();
  if (a.sys) a.hot = a.sys->Resolve(t);
  return a;
}

// Guards settings that are refused once the tween has started. The access must already have been
// checked, since `hot` is read directly.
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
    // A tween with a parent keeps its flag unchanged, because its sequence drives it.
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

// Leaves out the delay. A 2 second tween with 3 loops gives 6, and an endless one gives -1. A
// speed-based tween reports 0 until it has started.
float Tween::Duration(bool includeLoops) const {
  const Access a = Reach(*this);
  if (!a || ((a.hot->flags & kSpeedBased) && !(a.hot->flags & kStarted))) return 0;
  if (!includeLoops) return static_cast<float>(a.hot->duration);
  return a.hot->loops < 0 ? -1.0f : static_cast<float>(a.hot->duration * a.hot->loops);
}

// The position includes the delay, so that is taken off first. With position 5.5, delay 0.5 and
// duration 2, it gives 5 with loops and 1 without.
float Tween::Elapsed(bool includeLoops) const {
  const Access a = Reach(*this);
  if (!a) return 0;
  const double played = std::max(0.0, a.hot->position - a.hot->delay);
  if (includeLoops || !(a.hot->duration > 0)) return static_cast<float>(played);
  // At the end of the last loop the remainder would be 0, so a completed tween reports its full
  // duration instead.
  if (a.hot->flags & kCompleted) return static_cast<float>(a.hot->duration);
  return static_cast<float>(std::fmod(played, a.hot->duration));
}

int Tween::CompletedLoops() const {
  const Access a = Reach(*this);
  return a ? a.hot->loopsDone : 0;
}

// Unset is resolved now, to Linear for sequences and the system default for the rest, so a later
// change of the default does not reach this tween. Clearing kCurve makes a curve set earlier give
// way to the ease.
Tween Tween::SetEase(Ease ease) const {
  if (const Access a = Reach(*this)) {
    const Ease unset = a.hot->kind == Kind::Sequence ? Ease::Linear : a.sys->defaultEase;
    a.hot->ease = ease == Ease::Unset ? unset : ease;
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
    // Written as a negated comparison so that NaN is rejected too.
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
    // Negative means endless, except inside a sequence, where it becomes 1. Zero also becomes 1.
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

// The cold record holds the life token while the hot record keeps only a raw pointer to it, so the
// two must be set together. A null owner removes the link.
Tween Tween::SetLink(const Object* owner) const {
  if (const Access a = Reach(*this)) {
    a.sys->cold(slot_).linkToken = owner ? owner->lifeToken() : nullptr;
    a.hot->linkLife = owner ? owner->lifeToken().get() : nullptr;
  }
  return *this;
}

Tween Tween::SetLink(Component* owner, LinkBehaviour behaviour) const {
  SetLink(owner);
  if (owner && behaviour == LinkBehaviour::KillOnDisable)
    if (const Access a = Reach(*this)) a.sys->KillOnDisable(*owner, *this);
  return *this;
}

namespace {
// `bit` marks in the hot record that a callback is present. Callbacks without such a mark pass 0,
// which leaves the bits as they are. An empty function clears the callback.
Tween SetCallback(const Tween& t, std::uint32_t slot, std::function<void()> Cold::*member,
                  std::function<void()> callback, std::uint8_t bit) {
  if (const Access a = Reach(t)) {
    // Must be done before the move below, because a moved-from std::function has an unspecified
    // state.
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

}  // namespace engine
