/*
 * Records haptic requests and turns them into calls of one replaceable rumble function. Single
 * effects call it at once, while a waveform goes to HapticsSystem, which plays its segments at the
 * end of frames as real time passes. The function is kept in g_rumble, and the system holds a copy
 * that is refreshed before a waveform starts. Requests are recorded even when no rumble function
 * is set, but recording needs a current Engine, because the list lives in its system.
 */
#include "platform/haptics/haptics.h"

#include <algorithm>

namespace engine {
namespace {

// Waveform segments still to play, on real time.
class HapticsSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 1000;
  // A long play session keeps only the recent record: the oldest half goes when it is full.
  // The record's room is made with the system, so a haptic mid-level takes none.
  static constexpr std::size_t kKept = 1024;
  HapticsSystem() { requests.reserve(kKept); }
  // Replaces a waveform still playing. The first segment is due at once and starts at the next
  // FrameEnd; an empty pattern just ends the old one.
  void Play(const std::vector<std::int64_t>& pattern, const std::vector<int>& amplitudes, int repeat) {
    pattern_ = pattern;
    amplitudes_ = amplitudes;
    repeat_ = repeat;
    index_ = 0;
    next_ = Engine::Current().realtimeSinceStartup();
    playing_ = !pattern_.empty();
  }
  // Holds back the segments still to come; a rumble already handed to the function is not cut
  // short here.
  void Stop() { playing_ = false; }
  void FrameEnd() override {
    if (!playing_) return;
    const double now = Engine::Current().realtimeSinceStartup();
    // Loops because a long frame may span several short segments. The small tolerance keeps
    // rounding in the summed times from delaying a segment by a frame.
    while (playing_ && now + 1e-9 >= next_) {
      if (index_ >= pattern_.size()) {
        // repeat_ is the index to go on from: {0, 50, 100} with 1 loops over 50 and 100. A
        // negative or too large index ends the waveform, and so does a target of no length.
        if (repeat_ >= 0 && repeat_ < static_cast<int>(pattern_.size()) && pattern_[static_cast<std::size_t>(repeat_)] > 0) {
          index_ = static_cast<std::size_t>(repeat_);
        } else {
          playing_ = false;
          break;
        }
      }
      // A negative length counts as 0, so next_ cannot move backwards.
      const std::int64_t ms = std::max<std::int64_t>(0, pattern_[index_]);
      // Without amplitudes, odd segments vibrate and even ones pause, as plain patterns do.
      const int amp = index_ < amplitudes_.size() ? amplitudes_[index_] : (index_ % 2 ? 255 : 0);
      // Scales 0..255 to 0..1 and gives both strengths the same value. A pause makes no call but
      // still takes its time below.
      if (amp > 0 && ms > 0 && rumble) rumble(amp / 255.0f, amp / 255.0f, static_cast<int>(ms));
      // Adds to the planned time and not to now, so late frames do not stretch the waveform.
      next_ += static_cast<double>(ms) / 1000.0;
      ++index_;
      if (ms == 0 && index_ >= pattern_.size() && repeat_ >= 0) playing_ = false;  // an all-zero loop never ends
    }
  }
  RumbleFn rumble;
  std::vector<HapticRequest> requests;

 private:
  std::vector<std::int64_t> pattern_;
  std::vector<int> amplitudes_;
  int repeat_ = -1;
  std::size_t index_ = 0;
  double next_ = 0;
  bool playing_ = false;
};

RunStatic<RumbleFn> g_rumble{RumbleFn{}};

void Record(HapticRequest r) {
  HapticsSystem& s = Engine::Current().System<HapticsSystem>();
  r.frame = Engine::Current().time().frameCount;
  // At 1024 entries the oldest 512 go, and the new one makes 513. The list thus stays within its
  // reserved room, and entries are shifted once per 512 requests at most.
  if (s.requests.size() >= HapticsSystem::kKept)
    s.requests.erase(s.requests.begin(), s.requests.begin() + HapticsSystem::kKept / 2);
  s.requests.push_back(std::move(r));
}

void RumbleFor(HapticTypes type) {
  const auto f = Haptics::FeelOf(type);
  // HapticTypes::None has a length of 0 and stops here, though its request was recorded.
  if (f.milliseconds > 0 && *g_rumble) (*g_rumble)(f.low, f.high, f.milliseconds);
}

}  // namespace

Haptics::Feel Haptics::FeelOf(HapticTypes type) {
  switch (type) {
    case HapticTypes::Selection: return {0.0f, 0.25f, 20};
    case HapticTypes::Success: return {0.3f, 0.6f, 60};
    case HapticTypes::Warning: return {0.5f, 0.5f, 90};
    case HapticTypes::Failure: return {0.8f, 0.4f, 140};
    case HapticTypes::LightImpact: return {0.0f, 0.35f, 25};
    case HapticTypes::MediumImpact: return {0.35f, 0.6f, 35};
    case HapticTypes::HeavyImpact: return {0.9f, 0.9f, 50};
    case HapticTypes::None: return {0, 0, 0};
  }
  // Reached by a value outside the enum, which is treated like None.
  return {0, 0, 0};
}

void Haptics::Haptic(HapticTypes type, bool fallback) {
  Record({HapticRequest::Kind::Haptic, type, fallback});
  RumbleFor(type);
}

void Haptics::Vibrate() {
  Record({HapticRequest::Kind::Vibrate});
  if (*g_rumble) (*g_rumble)(1.0f, 1.0f, 400);
}

void Haptics::AndroidVibrate(const std::vector<std::int64_t>& pattern, const std::vector<int>& amplitudes, int repeat) {
  Record({HapticRequest::Kind::AndroidWaveform, HapticTypes::None, false, pattern, amplitudes, repeat});
  HapticsSystem& s = Engine::Current().System<HapticsSystem>();
  // Copied before Play, so the waveform uses the function set now even if the system was made
  // after SetRumble.
  s.rumble = *g_rumble;
  s.Play(pattern, amplitudes, repeat);
}

void Haptics::iOSTriggerHaptics(HapticTypes type, bool fallback) {
  Record({HapticRequest::Kind::IOSHaptic, type, fallback});
  RumbleFor(type);
}

bool Haptics::Android() { return false; }

void Haptics::iOSInitializeHaptics() { Record({HapticRequest::Kind::IOSInit}); }
void Haptics::iOSReleaseHaptics() {
  Record({HapticRequest::Kind::IOSRelease});
  Engine::Current().System<HapticsSystem>().Stop();
}

void Haptics::DefaultVibration() {
  Record({HapticRequest::Kind::DefaultVibration});
  if (*g_rumble) (*g_rumble)(1.0f, 1.0f, 400);
}

// Refers to the live list: a later request may erase its older half, so copy entries that must
// last.
const std::vector<HapticRequest>& Haptics::Requests() { return Engine::Current().System<HapticsSystem>().requests; }
void Haptics::ClearRequests() { Engine::Current().System<HapticsSystem>().requests.clear(); }
void Haptics::SetRumble(RumbleFn rumble) {
  g_rumble = std::move(rumble);
  // The parameter has been moved from, so the copy is taken from g_rumble. Without an engine this
  // step is skipped, and AndroidVibrate copies the function later.
  if (Engine::CurrentOrNull()) Engine::Current().System<HapticsSystem>().rumble = *g_rumble;
}

}  // namespace engine
