#pragma once
// Input: the primary pointer (the left mouse button or the first touch),
// touches, keys and named axes. Events come from the window (live), from a
// script or a recorded replay (headless); game code sees the same state.
//
// A keyboard or gamepad player can play too: holding Space (or the gamepad's
// south button) presses a virtual finger at the screen's centre, and Left/Right
// (A/D, the d-pad, the left stick) drag it sideways, so game code only ever sees
// a pointer. The drivers pass the gamepad's own button and axis names; how they
// map to keys and axes is decided here alone.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"

namespace engine {

// A key, gamepad button or axis name, held in place so that events and the key tables
// never allocate for names. Longer names are cut to kCapacity characters (no device has
// them; input files refuse them).
class KeyName {
 public:
  static constexpr std::size_t kCapacity = 31;
  KeyName() = default;
  KeyName(std::string_view name);  // NOLINT: names are written as strings
  KeyName(const char* name) : KeyName(std::string_view(name)) {}  // NOLINT
  KeyName(const std::string& name) : KeyName(std::string_view(name)) {}  // NOLINT
  std::string_view view() const { return {chars_, size_}; }
  friend bool operator==(const KeyName& a, std::string_view b) { return a.view() == b; }

 private:
  char chars_[kCapacity] = {};
  std::uint8_t size_ = 0;
};

struct InputEvent {
  enum class Type {
    Down, Move, Up, Key, KeyDown, KeyUp, TouchDown, TouchMove, TouchUp, Axis,
    // As the window reports the pad: `key` the button or axis ("a", "dpleft", "leftx"), `value` -1..1.
    GamepadButtonDown, GamepadButtonUp, GamepadAxis,
  };
  double time = 0;  // on the driver's clock; live events use 0 (apply at the next frame)
  Type type = Type::Move;
  vec2 position{0};  // pixels, origin bottom-left
  KeyName key;       // key or axis name
  int finger = 0;
  float value = 0;   // axis value
};

struct Touch {
  int fingerId = 0;
  vec2 position{0};
  vec2 deltaPosition{0};
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

// Reads input files: one event a line, `#` starts a comment.
//   0.00 down 270 300 | 0.50 move 330 300 | 2.00 up | 3.00 key W | 3.10 keydown Space | 3.60 keyup Space
struct InputScript {
  std::vector<InputEvent> events;
  // The header of a recorded file: "# hemline-record scene=NAME seed=N fixed-step=S screen=WxH".
  bool hasHeader = false;
  std::string scene;
  std::uint64_t seed = 1;
  double fixedStep = 0.02;
  int width = 540, height = 960;

  // False with `error` ("file:line: what") on the first bad line.
  bool Parse(std::string_view text, const std::string& fileName, std::string& error);
  static std::string Format(const InputEvent& e);
};

class InputSystem;

// A program at the controls (a bot, an attract mode): asked once a frame, after the live
// and scripted events, for events of its own. They take the same path as a player's.
class InputSource {
 public:
  virtual void Produce(const InputSystem& input, double now, std::vector<InputEvent>& out) = 0;

 protected:
  ~InputSource() = default;
};

class InputSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 100;  // first: everything after reads this frame's input

  // Live events: applied at the start of the next frame.
  void Queue(InputEvent e);
  // Timed events on the engine's real-time clock, applied in the first frame at or after their time.
  void SetScript(std::vector<InputEvent> events);
  bool scriptDone() const { return next_ >= script_.size(); }
  // Not owned; null hands the controls back.
  void SetSource(InputSource* source) { source_ = source; }
  InputSource* source() const { return source_; }
  // Writes every applied event, stamped with its frame's time.
  void Record(std::ostream* out) { record_ = out; }

  void FrameStart() override;

  bool ButtonDown() const { return down_; }
  bool ButtonHeld() const { return held_; }
  bool ButtonUp() const { return up_; }
  vec2 pointer() const { return pointer_; }
  vec2 pointerDelta() const { return pointer_ - previous_; }
  const std::vector<Touch>& touches() const { return touches_; }
  bool Key(std::string_view name) const;
  bool KeyDown(std::string_view name) const;
  bool KeyUp(std::string_view name) const;
  float Axis(std::string_view name) const;
  // Speed of the virtual finger, in screen widths per second.
  float virtualDragSpeed = 0.9f;
  // Developer shortcuts (a key that wins the level, say) answer only in runs that ask for
  // them, so a player's keys never set them off.
  bool developerKeys = false;

 private:
  struct KeyState {
    bool held = false, down = false, up = false, releaseNext = false;
  };
  struct KeyEntry {
    KeyName name;
    KeyState state;
  };
  struct AxisEntry {
    KeyName name;
    float value = 0;
  };
  void Apply(const InputEvent& e);
  KeyState& K(std::string_view name);
  const KeyState* FindKey(std::string_view name) const;
  void UpdateVirtualFinger();

  std::vector<InputEvent> live_;
  std::vector<InputEvent> applying_;  // this frame's live events; both lists keep their room
  std::vector<InputEvent> script_;
  std::size_t next_ = 0;
  InputSource* source_ = nullptr;
  std::vector<InputEvent> sourced_;
  std::ostream* record_ = nullptr;
  std::vector<KeyEntry> keys_;  // a handful of names: a flat list beats a map
  std::vector<AxisEntry> axes_;
  bool down_ = false, held_ = false, up_ = false;
  bool pointerFromMouse_ = false;
  bool virtualFinger_ = false;
  vec2 pointer_{0}, previous_{0};
  std::vector<Touch> touches_;
};

// The game's view of input.
class Input {
 public:
  // Button 0 is the primary pointer: the left mouse button or the first touch.
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static vec3 mousePosition();  // pixels, origin bottom-left, z = 0
  static int touchCount();
  static Touch GetTouch(int index);
  static bool GetKey(std::string_view key);
  static bool GetKeyDown(std::string_view key);
  static bool GetKeyUp(std::string_view key);
  // A developer's shortcut key: as GetKeyDown / GetKey, but never down unless the run allows
  // developer keys (the driver's --dev).
  static bool GetDeveloperKeyDown(std::string_view key);
  static bool GetDeveloperKey(std::string_view key);
  // "Horizontal" and "Vertical" (arrows, WASD, a gamepad stick) in -1..1; "Mouse X" the pointer's
  // sideways movement this frame in pixels divided by 10, the usual mouse-axis scale.
  static float GetAxis(std::string_view axis);
};

}  // namespace engine
