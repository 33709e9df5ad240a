/*
 * Turns live, scripted and program-made input events into one per-frame state of pointer, touches,
 * keys and axes, and reads and writes such events as text. FrameStart drives it: it clears last
 * frame's edges, sends events through FromGamepad to Apply, writes the applied ones to the
 * recording, and finally lets UpdateVirtualFinger turn held keys into a pointer. Queue and
 * SetScript just store events, so the state changes at the next FrameStart. Game code reads the
 * result through the static Input calls, which ask the current engine's InputSystem.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <sstream>

namespace engine {
namespace {

// The words are views into the caller's text, so they must not outlive it. Counting a carriage
// return as a blank lets files with Windows line ends parse; a blank line gives an empty list.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The whole word must be consumed, so "1.5x" fails instead of reading as 1.5. The final test
// refuses "inf" and "nan", which from_chars accepts.
bool Number(std::string_view s, double& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

std::string FormatNumber(double v) {
  // The longest text %.17g gives for a double is 24 characters, so 32 leaves room for the
  // terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);  // exact, so a replay lands on the same frame
  return buf;
}

// The gamepad plays as the keyboard does: the south button is the finger (as Space is), the
// d-pad presses the arrows, the left stick is the Horizontal and Vertical axes. Other
// buttons are keys named "Joy" and the button ("Joyb", "Joystart").
struct PadButton {
  std::string_view button, key;
};
constexpr PadButton kPadButtons[] = {
    {"a", "JoyA"}, {"dpleft", "Left"}, {"dpright", "Right"}, {"dpup", "Up"}, {"dpdown", "Down"}};
constexpr std::string_view kFingerKeys[] = {"Space", "JoyA"};
constexpr float kStickDeadZone = 0.2f;  // a stick at rest rarely reads exactly 0

// A gamepad event as the key or axis event it stands for; false for pad input the game does not use.
bool FromGamepad(const InputEvent& raw, InputEvent& out) {
  // Time, position and finger carry over from this copy; the cases below rewrite just the type,
  // the key and, for a stick, the value.
  out = raw;
  const std::string_view name = raw.key.view();
  switch (raw.type) {
    case InputEvent::Type::GamepadButtonDown:
    case InputEvent::Type::GamepadButtonUp: {
      out.type = raw.type == InputEvent::Type::GamepadButtonDown ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
      for (const PadButton& b : kPadButtons)
        if (b.button == name) {
          out.key = b.key;
          return true;
        }
      char joined[KeyName::kCapacity];
      constexpr std::string_view prefix = "Joy";
      // The prefix takes 3 of the 31 characters, so at most 28 of the button's name fit; a longer
      // name is cut rather than written past the buffer.
      const std::size_t n = std::min(name.size(), sizeof joined - prefix.size());
      prefix.copy(joined, prefix.size());
      name.copy(joined + prefix.size(), n);
      out.key = std::string_view(joined, prefix.size() + n);
      return true;
    }
    case InputEvent::Type::GamepadAxis: {
      // Returning false makes FrameStart skip the event before it is applied or recorded.
      if (name != "leftx" && name != "lefty") return false;
      out.type = InputEvent::Type::Axis;
      out.key = name == "leftx" ? "Horizontal" : "Vertical";
      const float v = std::clamp(raw.value, -1.0f, 1.0f);
      // Values outside the dead zone are not rescaled: leftx 0.1 gives 0, leftx 0.2 gives 0.2, and
      // lefty 0.5 gives Vertical -0.5.
      out.value = std::abs(v) < kStickDeadZone ? 0.0f : name == "lefty" ? -v : v;  // the pad's y grows downwards
      return true;
    }
    default: return true;
  }
}

}  // namespace

KeyName::KeyName(std::string_view name) {
  // The characters are not terminated, so the size is the only mark of where the name ends; the
  // cap of 31 keeps it within a byte.
  size_ = static_cast<std::uint8_t>(std::min(name.size(), kCapacity));
  name.copy(chars_, size_);
}

// Header values that the text does not give keep what the object already held, which is the
// defaults in a fresh one. After a failure, events from the lines before the bad one are still in
// the list.
bool InputScript::Parse(std::string_view text, const std::string& fileName, std::string& error) {
  events.clear();
  int lineNo = 0;
  std::size_t pos = 0;
  double lastTime = 0;
  while (pos <= text.size()) {
    // Without a newline left, the line runs to the end of the text, and the next position lands
    // one past the size, which ends the loop. For "a\nb" the positions go 0, 2, 4.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    auto fail = [&](const std::string& what) {
      error = fileName + ":" + std::to_string(lineNo) + ": " + what;
      return false;
    };
    // Tested before comments are stripped, because the header starts with '#' itself and would
    // otherwise be dropped as a comment.
    if (line.rfind("# hemline-", 0) == 0) {
      // The header that --record writes, read with the limits the flags keep.
      const auto words = Words(line.substr(2));
      // The prefix just matched guarantees at least one word, so front() is valid here.
      if (words.front() != "hemline-record")
        return fail("unknown header '" + std::string(words.front()) + "'; expected hemline-record");
      if (lineNo != 1) return fail("the hemline-record header must be the file's first line");
      hasHeader = true;
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const auto eq = w.find('=');
        if (eq == w.npos) return fail("bad header entry '" + std::string(w) + "'; expected NAME=VALUE");
        const std::string_view k = w.substr(0, eq), v = w.substr(eq + 1);
        std::string expected;
        if (k == "scene") {
          if (v.empty() || HasControlCharacters(v)) return fail("bad scene name in the header");
          scene = std::string(v);
        } else if (k == "seed") {
          if (!ReadSeed(v, seed, expected))
            return fail("bad seed '" + std::string(v) + "' in the header; expected " + expected);
        } else if (k == "fixed-step") {
          if (!ReadFixedStep(v, fixedStep, expected))
            return fail("bad fixed step '" + std::string(v) + "' in the header; expected " + expected);
        } else if (k == "screen") {
          // "540x960" splits at index 3 into 540 and 960. With no 'x' neither side is read, so
          // `expected` stays empty and the message falls back to its own wording.
          const auto x = v.find('x');
          if (x == v.npos || !ReadScreenSide(v.substr(0, x), width, expected) ||
              !ReadScreenSide(v.substr(x + 1), height, expected))
            return fail("bad screen size '" + std::string(v) + "' in the header; expected WIDTHxHEIGHT, each " +
                        (expected.empty() ? std::string("a whole number of pixels") : expected));
        } else {
          return fail("bad header entry '" + std::string(w) + "'; expected scene, seed, fixed-step or screen");
        }
      }
      if (pos > text.size()) break;
      continue;
    }
    if (const auto hash = line.find('#'); hash != line.npos) line = line.substr(0, hash);
    const auto w = Words(line);
    if (w.empty()) {
      if (pos > text.size()) break;
      continue;
    }
    InputEvent e;
    if (!Number(w[0], e.time) || e.time < 0 || e.time > RunLimits::kMaxSeconds)
      return fail("expected a time in seconds, found '" + std::string(w[0]) + "'");
    // Equal times are allowed and keep their file order. FrameStart stops at the first event that
    // is not yet due, so an earlier time further down would be applied late.
    if (e.time < lastTime) return fail("times must not go backwards");
    lastTime = e.time;
    if (w.size() < 2) return fail("expected an event after the time");
    const std::string_view kind = w[1];
    // Reads two coordinates starting at word `at`. The word count must match exactly, so trailing
    // words are refused; with `optional`, leaving both out also succeeds and the position is not
    // touched.
    auto xy = [&](std::size_t at, bool optional) {
      if (w.size() == at && optional) return true;
      double x = 0, y = 0;
      // Far past any screen, but within what a float holds exactly enough.
      constexpr double kMaxPixel = 1e6;
      if (w.size() != at + 2 || !Number(w[at], x) || !Number(w[at + 1], y) || std::abs(x) > kMaxPixel ||
          std::abs(y) > kMaxPixel)
        return false;
      e.position = vec2(static_cast<float>(x), static_cast<float>(y));
      return true;
    };
    if (kind == "down" || kind == "move" || kind == "up") {
      e.type = kind == "down" ? InputEvent::Type::Down : kind == "move" ? InputEvent::Type::Move : InputEvent::Type::Up;
      if (!xy(2, kind == "up")) return fail("expected '" + std::string(kind) + " X Y' in pixels");
      // A negative x is the marker Apply checks for: it releases the pointer without moving it.
      if (kind == "up" && w.size() == 2) e.position = vec2(-1);  // stays where it was
    } else if (kind == "key" || kind == "keydown" || kind == "keyup") {
      e.type = kind == "key" ? InputEvent::Type::Key : kind == "keydown" ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
      if (w.size() != 3) return fail("expected '" + std::string(kind) + " NAME'");
      // KeyName would silently cut a longer name, and two names that differ only past the cut
      // would become the same key.
      if (w[2].size() > KeyName::kCapacity) return fail("key name '" + std::string(w[2]) + "' is too long");
      e.key = w[2];
    } else if (kind == "axis") {
      double v = 0;
      if (w.size() != 4 || !Number(w[3], v)) return fail("expected 'axis NAME VALUE'");
      if (w[2].size() > KeyName::kCapacity) return fail("axis name '" + std::string(w[2]) + "' is too long");
      e.type = InputEvent::Type::Axis;
      e.key = w[2];
      e.value = static_cast<float>(std::clamp(v, -1.0, 1.0));
    } else {
      return fail("unknown event '" + std::string(kind) + "'; expected down, move, up, key, keydown, keyup or axis");
    }
    events.push_back(std::move(e));
    if (pos > text.size()) break;
  }
  return true;
}

// Writes the line syntax that Parse reads. An Up without a position comes out as "up -1 -1", which
// reads back as the same marker.
std::string InputScript::Format(const InputEvent& e) {
  const std::string t = FormatNumber(e.time);
  auto p = [&] { return " " + FormatNumber(e.position.x) + " " + FormatNumber(e.position.y); };
  const std::string key(e.key.view());
  switch (e.type) {
    case InputEvent::Type::Down: return t + " down" + p();
    case InputEvent::Type::Move: return t + " move" + p();
    case InputEvent::Type::Up: return t + " up" + p();
    case InputEvent::Type::Key: return t + " key " + key;
    case InputEvent::Type::KeyDown: return t + " keydown " + key;
    case InputEvent::Type::KeyUp: return t + " keyup " + key;
    case InputEvent::Type::Axis: return t + " axis " + key + " " + FormatNumber(e.value);
    case InputEvent::Type::GamepadButtonDown:
    case InputEvent::Type::GamepadButtonUp:
    case InputEvent::Type::GamepadAxis: return t + " # gamepad events are recorded as the keys and axes they become";
    default: return t + " # touch events are recorded as the pointer";
  }
}

void InputSystem::Queue(InputEvent e) { live_.push_back(std::move(e)); }

// Events must be sorted by time, as Parse ensures, because FrameStart walks them with a single
// index. Setting a script starts that index over.
void InputSystem::SetScript(std::vector<InputEvent> events) {
  script_ = std::move(events);
  next_ = 0;
}

// Adds an entry for a name not seen before. The reference points into a vector, so it must not be
// kept across another call that may add a name.
InputSystem::KeyState& InputSystem::K(std::string_view name) {
  for (KeyEntry& k : keys_)
    if (k.name == name) return k.state;
  keys_.push_back({name, KeyState{}});
  return keys_.back().state;
}

// Unlike K, this never adds an entry, so asking about a key that no event has named leaves the
// table alone and reads as not pressed.
const InputSystem::KeyState* InputSystem::FindKey(std::string_view name) const {
  for (const KeyEntry& k : keys_)
    if (k.name == name) return &k.state;
  return nullptr;
}

bool InputSystem::Key(std::string_view n) const {
  const KeyState* k = FindKey(n);
  return k && k->held;
}
bool InputSystem::KeyDown(std::string_view n) const {
  const KeyState* k = FindKey(n);
  return k && k->down;
}
bool InputSystem::KeyUp(std::string_view n) const {
  const KeyState* k = FindKey(n);
  return k && k->up;
}

// Keys add to the stored axis value before clamping: a stick at 0.5 with Right held is 1.5,
// returned as 1, while Left and Right together cancel out. Right and D count once between them.
// The two mouse axes return early, so they are not clamped.
float InputSystem::Axis(std::string_view name) const {
  float v = 0;
  for (const AxisEntry& a : axes_)
    if (a.name == name) v = a.value;
  if (name == "Horizontal") {
    v += (Key("Right") || Key("D") ? 1.0f : 0.0f) - (Key("Left") || Key("A") ? 1.0f : 0.0f);
  } else if (name == "Vertical") {
    v += (Key("Up") || Key("W") ? 1.0f : 0.0f) - (Key("Down") || Key("S") ? 1.0f : 0.0f);
  } else if (name == "Mouse X") {
    return pointerDelta().x / 10.0f;
  } else if (name == "Mouse Y") {
    return pointerDelta().y / 10.0f;
  }
  return std::clamp(v, -1.0f, 1.0f);
}

void InputSystem::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Down:
      // A second Down while held moves the pointer but gives no new press edge. A Down and an Up
      // in the same frame leave both edges set and the pointer not held, so a quick tap is still
      // seen.
      if (!held_) down_ = true;
      held_ = true;
      pointer_ = e.position;
      break;
    case InputEvent::Type::Move:
      pointer_ = e.position;
      break;
    case InputEvent::Type::Up:
      if (held_) up_ = true;
      held_ = false;
      if (e.position.x >= 0) pointer_ = e.position;
      break;
    case InputEvent::Type::Key: {
      KeyState& k = K(e.key.view());
      if (!k.held) k.down = true;
      k.held = true;
      // A tap stays held for the rest of this frame; the next FrameStart turns it into a release.
      // Following it with a KeyDown in the same frame cancels that and keeps the key held.
      k.releaseNext = true;
      break;
    }
    case InputEvent::Type::KeyDown: {
      KeyState& k = K(e.key.view());
      if (!k.held) k.down = true;
      k.held = true;
      k.releaseNext = false;
      break;
    }
    case InputEvent::Type::KeyUp: {
      KeyState& k = K(e.key.view());
      // Clearing `held` also stops a pending tap release, since FrameStart releases only keys
      // still held, so the up edge comes once.
      if (k.held) k.up = true;
      k.held = false;
      break;
    }
    case InputEvent::Type::Axis: {
      // The value stays until another event for the same axis replaces it, so a stick held still
      // needs no further events.
      auto it = std::find_if(axes_.begin(), axes_.end(), [&](const AxisEntry& a) { return a.name == e.key.view(); });
      if (it == axes_.end()) axes_.push_back({e.key, e.value});
      else it->value = e.value;
      break;
    }
    case InputEvent::Type::GamepadButtonDown:
    case InputEvent::Type::GamepadButtonUp:
    case InputEvent::Type::GamepadAxis:
      break;  // mapped to keys and axes before they are applied
    case InputEvent::Type::TouchDown:
    case InputEvent::Type::TouchMove:
    case InputEvent::Type::TouchUp: {
      auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.finger; });
      if (e.type == InputEvent::Type::TouchDown) {
        if (it == touches_.end()) touches_.push_back({e.finger, e.position, vec2(0), Touch::Phase::Began});
      } else if (it != touches_.end()) {
        // Several moves in one frame add up, as FrameStart zeroes the sum: x going 10, 14, 20
        // gives 10. The old position is needed here, so it is overwritten afterwards.
        it->deltaPosition += e.position - it->position;
        it->position = e.position;
        it->phase = e.type == InputEvent::Type::TouchUp ? Touch::Phase::Ended : Touch::Phase::Moved;
      }
      // The first touch drives the primary pointer, as on a phone.
      const bool first = !touches_.empty() && touches_.front().fingerId == e.finger;
      if (first || (e.type == InputEvent::Type::TouchDown && touches_.size() == 1)) {
        InputEvent p = e;
        p.type = e.type == InputEvent::Type::TouchDown ? InputEvent::Type::Down
                 : e.type == InputEvent::Type::TouchUp ? InputEvent::Type::Up
                                                       : InputEvent::Type::Move;
        // The copy has a pointer type, so this recursion goes one level deep.
        Apply(p);
      }
      break;
    }
  }
}

// Runs after the frame's events so that it sees their keys. It calls Apply directly, so its
// presses are not recorded; a replay makes them again from the recorded keys.
void InputSystem::UpdateVirtualFinger() {
  Engine& e = Engine::Current();
  const bool press = std::any_of(std::begin(kFingerKeys), std::end(kFingerKeys), [&](std::string_view k) { return Key(k); });
  const float w = static_cast<float>(e.screen().width);
  // A real pointer that is already held keeps control, and the virtual finger waits until it is
  // released.
  if (press && !virtualFinger_ && !held_) {
    virtualFinger_ = true;
    Apply({0, InputEvent::Type::Down, vec2(w * 0.5f, e.screen().height * 0.5f), "", 0, 0});
  } else if (!press && virtualFinger_) {
    virtualFinger_ = false;
    Apply({0, InputEvent::Type::Up, vec2(-1), "", 0, 0});
  }
  if (virtualFinger_) {
    const float steer = Axis("Horizontal");
    // With steer 1, speed 0.9, a 540 pixel wide screen and a 0.02 s frame, the finger moves 9.72
    // pixels.
    const float dx = steer * virtualDragSpeed * w * static_cast<float>(e.time().unscaledDeltaTime);
    pointer_.x = std::clamp(pointer_.x + dx, 0.0f, w);
  }
}

void InputSystem::FrameStart() {
  Engine& e = Engine::Current();
  down_ = up_ = false;
  // Saved before any event is applied, so pointerDelta covers the whole frame's movement, the
  // virtual finger's included.
  previous_ = pointer_;
  for (KeyEntry& entry : keys_) {
    KeyState& k = entry.state;
    k.down = k.up = false;
    if (k.releaseNext && k.held) {
      k.held = false;
      k.up = true;
    }
    k.releaseNext = false;
  }
  // An ended touch stays listed for the frame it ended in, so game code can see its last phase.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
  for (Touch& t : touches_) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = vec2(0);
  }
  const double now = e.realtimeSinceStartup();
  auto apply = [&](const InputEvent& raw) {
    InputEvent ev;
    if (!FromGamepad(raw, ev)) return;
    // The frame's time replaces the event's own, so a recording holds the moment the event took
    // effect. The script loop's 1e-9 allowance keeps rounding from pushing such an event into the
    // next frame.
    ev.time = now;
    Apply(ev);
    if (record_) *record_ << InputScript::Format(ev) << '\n';
  };
  // Live events first, then scripted ones that are due.
  applying_.swap(live_);
  for (const InputEvent& ev : applying_) apply(ev);
  applying_.clear();
  while (next_ < script_.size() && script_[next_].time <= now + 1e-9) apply(script_[next_++]);
  if (source_) {
    // The source sees the state after live and scripted input, and its events take the same
    // mapping, stamping and recording.
    source_->Produce(*this, now, sourced_);
    for (const InputEvent& ev : sourced_) apply(ev);
    sourced_.clear();
  }
  UpdateVirtualFinger();
}

bool Input::GetMouseButtonDown(int b) { return b == 0 && Engine::Current().System<InputSystem>().ButtonDown(); }
bool Input::GetMouseButton(int b) { return b == 0 && Engine::Current().System<InputSystem>().ButtonHeld(); }
bool Input::GetMouseButtonUp(int b) { return b == 0 && Engine::Current().System<InputSystem>().ButtonUp(); }
vec3 Input::mousePosition() { return vec3(Engine::Current().System<InputSystem>().pointer(), 0.0f); }
int Input::touchCount() { return static_cast<int>(Engine::Current().System<InputSystem>().touches().size()); }
// An index out of range gives a default Touch, which has finger 0 and phase Began, so callers
// should check touchCount first.
Touch Input::GetTouch(int i) {
  const auto& t = Engine::Current().System<InputSystem>().touches();
  return (i >= 0 && i < static_cast<int>(t.size())) ? t[static_cast<std::size_t>(i)] : Touch{};
}
bool Input::GetKey(std::string_view k) { return Engine::Current().System<InputSystem>().Key(k); }
bool Input::GetKeyDown(std::string_view k) { return Engine::Current().System<InputSystem>().KeyDown(k); }
bool Input::GetKeyUp(std::string_view k) { return Engine::Current().System<InputSystem>().KeyUp(k); }
// The key's state is tracked either way; only the answer depends on `developerKeys`, so GetKeyDown
// still reports the same key.
bool Input::GetDeveloperKeyDown(std::string_view k) {
  const InputSystem& in = Engine::Current().System<InputSystem>();
  return in.developerKeys && in.KeyDown(k);
}
bool Input::GetDeveloperKey(std::string_view k) {
  const InputSystem& in = Engine::Current().System<InputSystem>();
  return in.developerKeys && in.Key(k);
}
float Input::GetAxis(std::string_view a) { return Engine::Current().System<InputSystem>().Axis(a); }

}  // namespace engine
