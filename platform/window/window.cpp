// The window on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/window/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

// Opens a window with a GL context, turns SDL's event queue into WindowEvent structs and drives
// the first gamepad. Window::Open starts video, then tries context kinds until one works, and Impl
// holds the SDL handles that the other methods use. PollEvents is also where gamepads are opened
// and closed, so the count and the rumble depend on it being called. The handles are released in
// ~Impl, after a failed Open as well as at the end of a window's life.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool video = false;
  bool pads = false;
  std::vector<SDL_GameController*> controllers;

  // Releases in reverse order of creation: pads before their subsystem, the context before its
  // window, the window before video. Null handles and the two flags show what was never started,
  // so this also cleans up after an Open that stopped halfway.
  ~Impl() {
    for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {

bool HasDisplayEnvironment() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool Headless(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Starts SDL's video: the platform's display, or for hidden windows the offscreen
// driver when there is none. Empty on success, else why not.
std::string StartVideo(bool hidden) {
  // Clears the driver hint on each way out, so that a forced offscreen driver does not carry over
  // to a later video start.
  struct HintReset {
    ~HintReset() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
  } reset;
  if (hidden && !HasDisplayEnvironment()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    // SDL can start successfully on a driver that shows nothing, for example when the environment
    // names it. The start is undone here because impl.video is not set yet, so ~Impl would not do
    // it.
    if (!hidden && Headless(SDL_GetCurrentVideoDriver())) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return "no display to open a window on (only an offscreen video driver is available)";
    }
    return {};
  }
  // Copied now because the second attempt below would replace SDL's error text.
  std::string why = SDL_GetError();
  if (hidden) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
    why += "; offscreen: " + std::string(SDL_GetError());
  }
  return "no display: " + why;
}

struct ContextKind {
  bool es;
  int major, minor;
};

// SDL reads these attributes when it creates the window and the context, so this has to run before
// both. The reset drops what a previous attempt asked for. With samples 4 the multisample pair is
// 1 and 4; with 0 it is 0 and 0.
void SetAttributes(const ContextKind& kind, int samples) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

const char* ButtonName(Uint8 button) {
  const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  return name ? name : "unknown";
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string& error) {
  SDL_SetMainReady();
  // Without SDL's handlers an interrupt ends a hidden run in the usual way instead of turning into
  // a Quit event. The hint has to be set before SDL starts.
  if (settings.hidden) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  Impl& impl = *w->impl_;
  error = StartVideo(settings.hidden);
  if (!error.empty()) return nullptr;
  impl.video = true;
  w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  w->offscreen_ = Headless(w->driver_.c_str());
  impl.pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;  // no pads is fine

  Uint32 flags = SDL_WINDOW_OPENGL | (settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

  // Desktop GL 3.3 core first, then GLES 3.0 (or the other way round); with
  // multisampling first, then without.
  const ContextKind core{false, 3, 3}, es{true, 3, 0};
  const ContextKind kinds[2] = {settings.preferGles ? es : core, settings.preferGles ? core : es};
  std::string failures;
  for (const ContextKind& kind : kinds) {
    // With samples 4 this tries 4, then 0, for each context kind: up to four attempts. With
    // samples 0 both entries are equal, and the break at the end of the loop stops the repeat.
    for (int samples : {std::max(settings.samples, 0), 0}) {
      SetAttributes(kind, samples);
      impl.window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     std::max(settings.width, 1), std::max(settings.height, 1), flags);
      if (impl.window) impl.context = SDL_GL_CreateContext(impl.window);
      if (impl.context) {
        w->gles_ = kind.es;
        break;
      }
      // SDL's error is read before the window is destroyed, since that call may replace it.
      failures += std::string(failures.empty() ? "" : "; ") + (kind.es ? "GLES 3.0" : "GL 3.3 core") +
                  (samples ? " multisampled" : "") + ": " + SDL_GetError();
      if (impl.window) SDL_DestroyWindow(impl.window);
      impl.window = nullptr;
      if (samples == 0) break;
    }
    if (impl.context) break;
  }
  if (!impl.context) {
    error = "no GL context: " + failures;
    return nullptr;
  }
  // The swap interval belongs to the current context, so the context comes first. A refused vsync
  // does not fail Open.
  SDL_GL_MakeCurrent(impl.window, impl.context);
  w->fullscreen_ = settings.fullscreen;
  w->SetVsync(settings.vsync);
  return w;
}

Window::~Window() = default;

void Window::MakeCurrent() { SDL_GL_MakeCurrent(impl_->window, impl_->context); }
void Window::Swap() { SDL_GL_SwapWindow(impl_->window); }

glm::ivec2 Window::windowSize() const {
  int x = 0, y = 0;
  SDL_GetWindowSize(impl_->window, &x, &y);
  return {x, y};
}

glm::ivec2 Window::drawableSize() const {
  int x = 0, y = 0;
  SDL_GL_GetDrawableSize(impl_->window, &x, &y);
  return {x, y};
}

float Window::pixelScale() const {
  const glm::ivec2 w = windowSize();
  // A window 540 wide with a drawable of 1080 gives 2; a width of 0 gives 1 instead of a division
  // by zero.
  return w.x > 0 ? float(drawableSize().x) / float(w.x) : 1.0f;
}

bool Window::SetFullscreen(bool on) {
  if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  fullscreen_ = on;
  return true;
}

bool Window::SetVsync(bool on) { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }
void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

int Window::gamepadCount() const { return static_cast<int>(impl_->controllers.size()); }

bool Window::Rumble(float low, float high, int milliseconds) {
  if (impl_->controllers.empty()) return false;
  // 0.5 becomes 32767. The clamp comes first because converting a float outside the range of
  // Uint16 is undefined.
  auto strength = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
  return SDL_GameControllerRumble(impl_->controllers.front(), strength(low), strength(high),
                                  static_cast<Uint32>(std::max(milliseconds, 0))) == 0;
}

const std::vector<WindowEvent>& Window::PollEvents() {
  events_.clear();
  const glm::ivec2 drawable = drawableSize(), window = windowSize();
  const glm::vec2 scale = window.x > 0 && window.y > 0 ? glm::vec2(drawable) / glm::vec2(window) : glm::vec2(1.0f);
  // Window coordinates run top down; ours are drawable pixels from the bottom.
  auto toPixels = [&](float x, float y) { return glm::vec2(x * scale.x, float(drawable.y - 1) - y * scale.y); };
  // The reference is good until the next push, which may move the vector's storage, so a case
  // fills its event before adding another.
  auto push = [&](WindowEvent::Type type) -> WindowEvent& {
    events_.emplace_back();
    events_.back().type = type;
    return events_.back();
  };
  using T = WindowEvent::Type;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        push(T::Quit);
        break;
      case SDL_WINDOWEVENT:
        // SIZE_CHANGED also comes when the program resizes the window itself. Its data is in
        // window coordinates, so the pixel size is asked for anew.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) push(T::Resized).size = drawableSize();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches come as touches
        WindowEvent& out = push(e.type == SDL_MOUSEBUTTONDOWN ? T::PointerDown : T::PointerUp);
        out.position = toPixels(float(e.button.x), float(e.button.y));
        // SDL counts left 1, middle 2, right 3, hence the mapping; further buttons keep SDL's
        // number, from 4 on.
        out.button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                     : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button;
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        push(T::PointerMove).position = toPixels(float(e.motion.x), float(e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        WindowEvent& out =
            push(e.type == SDL_FINGERDOWN ? T::TouchDown : e.type == SDL_FINGERUP ? T::TouchUp : T::TouchMove);
        // Normalised 0..1 over the window, y down.
        out.position = glm::vec2(e.tfinger.x * drawable.x, (1.0f - e.tfinger.y) * drawable.y);
        out.finger = static_cast<std::int64_t>(e.tfinger.fingerId);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const char* name = SDL_GetKeyName(e.key.keysym.sym);
        if (!name || !*name) name = SDL_GetScancodeName(e.key.keysym.scancode);
        if (!name || !*name) break;
        WindowEvent& out = push(e.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp);
        out.key = name;
        out.repeat = e.key.repeat != 0;
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // `which` is a device index here but an instance id in the removal event below. Pads
        // present at startup are announced this way too, so gamepadCount() is 0 until the first
        // PollEvents.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) impl_->controllers.push_back(c);
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto& list = impl_->controllers;
        for (auto it = list.begin(); it != list.end(); ++it)
          if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
            SDL_GameControllerClose(*it);
            list.erase(it);
            break;
          }
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        WindowEvent& out = push(e.type == SDL_CONTROLLERBUTTONDOWN ? T::GamepadButtonDown : T::GamepadButtonUp);
        out.key = ButtonName(e.cbutton.button);
        out.gamepad = e.cbutton.which;
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
        WindowEvent& out = push(T::GamepadAxis);
        out.key = name ? name : "unknown";
        out.gamepad = e.caxis.which;
        // The axis runs from -32768 to 32767, and -32768 / 32767 falls just below -1, so the clamp
        // is needed.
        out.value = std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
        break;
      }
      default:
        break;
    }
  }
  return events_;
}

}  // namespace engine
