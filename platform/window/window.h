#pragma once
// The desktop window: a GL context, events as plain structs, full screen,
// vsync and the first gamepad's rumble. Pixel positions are drawable pixels
// with the origin at the BOTTOM-left corner.
//
//   std::string error;
//   auto window = engine::Window::Open({}, error);   // null + error when there is no display
//   engine.System<engine::Renderer>().StartGl();
//   while (running) {
//     for (const engine::WindowEvent& e : window->PollEvents()) { ... }
//     engine.SetScreenSize(window->drawableSize().x, window->drawableSize().y);
//     engine.Frame(dt);      // the renderer draws into the window's context
//     window->Swap();
//   }
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct WindowSettings {
  std::string title = "hemline";
  int width = 540;   // window size in screen coordinates; portrait by default
  int height = 960;
  bool resizable = true;
  bool fullscreen = false;
  bool vsync = true;
  bool highDpi = true;
  int samples = 4;   // multisampling of the window's framebuffer; 0 for none
  // No visible window: for captures and benchmarks. Without any display this
  // falls back to an offscreen GL context where the platform offers one.
  bool hidden = false;
  bool preferGles = false;  // ask for OpenGL ES 3.0 first (a phone-like context)
};

struct WindowEvent {
  enum class Type {
    PointerDown,   // mouse button: `button` 0 left, 1 right, 2 middle
    PointerMove,
    PointerUp,
    TouchDown,     // `finger` id
    TouchMove,
    TouchUp,
    KeyDown,       // `key`: "Space", "W", "A", "F1", "F11", "Left", "Return", "Escape", "1", ...
    KeyUp,
    GamepadButtonDown,  // `key`: "a", "b", "x", "y", "back", "start", "dpup", "leftshoulder", ...
    GamepadButtonUp,
    GamepadAxis,   // `key`: "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"; `value` -1..1
    Resized,       // `size`: the new drawable size
    Quit,          // the window was closed
  };
  Type type = Type::Quit;
  glm::vec2 position{0.0f};  // drawable pixels, origin bottom-left
  int button = 0;
  std::int64_t finger = 0;
  std::string key;
  bool repeat = false;       // a key held down repeating
  int gamepad = 0;           // which pad (its instance id)
  float value = 0;
  glm::ivec2 size{0};
};

class Window {
 public:
  // Null with a reason in `error` when no window or GL context can be made (no display,
  // no GL 3.3 core and no GLES 3.0). Never throws.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Events since the last call, oldest first. The vector is reused between calls.
  const std::vector<WindowEvent>& PollEvents();
  void Swap();
  void MakeCurrent();

  glm::ivec2 windowSize() const;    // screen coordinates
  glm::ivec2 drawableSize() const;  // pixels: larger than the window on high-DPI screens
  float pixelScale() const;         // drawable pixels per window coordinate

  bool SetFullscreen(bool on);  // desktop-sized borderless; false if refused
  bool fullscreen() const { return fullscreen_; }
  bool SetVsync(bool on);       // false if the driver refuses
  void SetTitle(const std::string& title);

  // Rumbles the first connected gamepad: strengths 0..1 for the low and high
  // frequency motors. False when no pad is connected or it cannot rumble.
  bool Rumble(float low, float high, int milliseconds);
  int gamepadCount() const;

  bool gles() const { return gles_; }
  bool offscreen() const { return offscreen_; }  // no display: a hidden offscreen context
  const std::string& videoDriver() const { return driver_; }

 private:
  Window() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<WindowEvent> events_;
  bool fullscreen_ = false;
  bool gles_ = false;
  bool offscreen_ = false;
  std::string driver_;
};

}  // namespace engine
