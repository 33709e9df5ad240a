// The window driver: a real window, the wall clock, live input, sound, rumble.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/app/app.h"
#include "platform/app/drivers.h"
#include "platform/audio/audio.h"
#include "platform/haptics/haptics.h"
#include "platform/input/input.h"
#include "platform/render/render.h"
#include "platform/window/window.h"

namespace engine {
namespace {

// Window events become the input layer's events; the game only ever sees the pointer, keys and axes.
void Forward(const WindowEvent& w, InputSystem& in) {
  InputEvent e;
  e.position = w.position;
  switch (w.type) {
    case WindowEvent::Type::PointerDown:
      // Only button 0 reaches the game; a press or release of another button returns before
      // anything is queued.
      if (w.button != 0) return;
      e.type = InputEvent::Type::Down;
      break;
    case WindowEvent::Type::PointerMove: e.type = InputEvent::Type::Move; break;
    case WindowEvent::Type::PointerUp:
      if (w.button != 0) return;
      e.type = InputEvent::Type::Up;
      break;
    case WindowEvent::Type::TouchDown: e.type = InputEvent::Type::TouchDown; e.finger = static_cast<int>(w.finger); break;
    case WindowEvent::Type::TouchMove: e.type = InputEvent::Type::TouchMove; e.finger = static_cast<int>(w.finger); break;
    case WindowEvent::Type::TouchUp: e.type = InputEvent::Type::TouchUp; e.finger = static_cast<int>(w.finger); break;
    case WindowEvent::Type::KeyDown:
      // A held key yields one KeyDown, because the system's auto-repeats stop here.
      if (w.repeat) return;
      e.type = InputEvent::Type::KeyDown;
      e.key = w.key;
      break;
    case WindowEvent::Type::KeyUp: e.type = InputEvent::Type::KeyUp; e.key = w.key; break;
    // The pad's own names go through; the input layer decides what they stand for.
    case WindowEvent::Type::GamepadButtonDown: e.type = InputEvent::Type::GamepadButtonDown; e.key = w.key; break;
    case WindowEvent::Type::GamepadButtonUp: e.type = InputEvent::Type::GamepadButtonUp; e.key = w.key; break;
    case WindowEvent::Type::GamepadAxis:
      e.type = InputEvent::Type::GamepadAxis;
      e.key = w.key;
      e.value = w.value;
      break;
    // Event types without a case of their own are dropped, so nothing half-filled is queued.
    default: return;
  }
  in.Queue(std::move(e));
}

}  // namespace

CaptureQueue::CaptureQueue(std::vector<Capture> captures) : pending_(std::move(captures)) {
  // RequestDue looks only at the front, so the list must be in time order. The stable sort keeps
  // captures with equal times in the order they were given.
  std::stable_sort(pending_.begin(), pending_.end(), [](const Capture& a, const Capture& b) { return a.at < b.at; });
}

void CaptureQueue::RequestDue(double now, Renderer& renderer) {
  // The 1e-9 absorbs rounding in a summed clock: ten steps of 0.1 add up to 0.9999999999999999,
  // which still counts as due for a capture at 1.
  while (!pending_.empty() && pending_.front().at <= now + 1e-9) {
    const std::size_t slot = outcomes_->size();
    // The entry must exist before the request, since the callback writes into it. It is found by
    // index, which stays right as later captures are appended.
    outcomes_->push_back({pending_.front(), false, {}});
    renderer.CaptureScreenshot(pending_.front().file, 1, [outcomes = outcomes_, slot](const std::string& error) {
      (*outcomes)[slot].settled = true;
      (*outcomes)[slot].error = error;
    });
    Log::Info("Screen capture at " + std::to_string(pending_.front().at) + " s: " + pending_.front().file);
    pending_.erase(pending_.begin());
  }
}

void CaptureQueue::FailPending(const std::string& why) {
  // These captures were never requested, so they settle at once with the reason. `why` must not be
  // empty: FailureLine reads a settled entry with no error as written. Clearing the list makes a
  // second call harmless.
  for (const Capture& c : pending_) outcomes_->push_back({c, true, why});
  pending_.clear();
}

// An empty result means that no capture failed. Otherwise the first failure is told in full and
// the rest are counted, so three failures end in "(and 2 more not written)".
std::string CaptureQueue::FailureLine() const {
  std::string first;
  int more = 0;
  for (const Outcome& o : *outcomes_) {
    // An unsettled entry also counts as a failure: it was requested, but its callback has not run.
    if (o.settled && o.error.empty()) continue;
    if (!first.empty()) {
      ++more;
      continue;
    }
    char at[32];
    // %g keeps the time short, giving "2.5" where std::to_string would give "2.500000".
    std::snprintf(at, sizeof at, "%g", o.capture.at);
    first = std::string("the capture at ") + at + " s was not written to " + o.capture.file + ": " +
            (o.settled ? o.error : "the run ended before it was drawn");
  }
  if (more) first += " (and " + std::to_string(more) + " more not written)";
  return first;
}

HeadlessCaptures::HeadlessCaptures(Engine& engine, std::vector<Capture> captures)
    : engine_(engine), pending_(std::move(captures)) {
  // Without captures no window is opened, and the null window_ makes BeforeFrame and the
  // destructor do nothing.
  if (pending_.empty()) return;
  WindowSettings ws;
  ws.hidden = true;
  ws.width = engine.screen().width;
  ws.height = engine.screen().height;
  ws.vsync = false;
  std::string error;
  window_ = Window::Open(ws, error);
  std::string glError;
  if (window_ && !engine.System<Renderer>().StartGl(&glError)) {
    error = glError;
    // Dropping the window keeps one rule for the whole class: window_ is set only while GL was
    // started.
    window_.reset();
  }
  if (!window_) {
    Log::Error("Screen captures need a GL context and none could be had (" + error + "); no capture is taken");
    // Failing the captures now records the real cause; by the time Finish runs, none are left to
    // be blamed on the end of the run.
    pending_.FailPending("no GL context could be had (" + error + ")");
    return;
  }
}

std::string HeadlessCaptures::Finish(double endedAt) {
  char at[32];
  std::snprintf(at, sizeof at, "%g", endedAt);
  // This must come before FailureLine, which sees only recorded outcomes and not captures still
  // pending.
  pending_.FailPending(std::string("the run ended at ") + at + " s, before it");
  return pending_.FailureLine();
}

HeadlessCaptures::~HeadlessCaptures() {
  if (!window_) return;
  // The destructor body runs before the members are destroyed, so GL is stopped while its window
  // still exists.
  engine_.System<Renderer>().StopGl();
}

void HeadlessCaptures::BeforeFrame(double now) {
  if (window_) pending_.RequestDue(now, engine_.System<Renderer>());
}

int RunWindow(const RunOptions& options, const GameHooks& hooks) {
  WindowSettings ws;
  ws.width = options.width;
  ws.height = options.height;
  ws.fullscreen = options.fullscreen;
  std::string error;
  std::unique_ptr<Window> window = Window::Open(ws, error);
  if (!window) {
    std::cerr << "hemline: cannot open a window: " << error << "\n"
              << "hemline: run with --headless to play without one (see --help)\n";
    return 1;
  }
  int code = 0;
  {
    // The session lives in this inner block, so it is destroyed before the window on the early
    // returns too.
    Session session(options, hooks, std::make_unique<WallClock>());
    Engine& e = session.engine();
    const glm::ivec2 size = window->drawableSize();
    // The real drawable size is set before session.Start(), as it can differ from the requested
    // one, for example in fullscreen.
    e.SetScreenSize(size.x, size.y);
    Renderer& renderer = e.System<Renderer>();
    // A GL failure is not fatal here: it is logged and the run goes on.
    if (!renderer.StartGl(&error)) Log::Error("Drawing is off: " + error);
    e.AddSystem(std::make_unique<AudioSystem>(e, AudioDevice::Default));
    Window* w = window.get();
    Haptics::SetRumble([w](float low, float high, int ms) { return w->Rumble(low, high, ms); });
    InputSystem& input = e.System<InputSystem>();
    if (!session.Start()) {
      std::cerr << "hemline: the scene could not start (see the log)\n";
      renderer.StopGl();
      return 1;
    }
    CaptureQueue captures(options.captures);
    std::ofstream frameTimes;
    if (!options.frameTimesFile.empty()) {
      frameTimes.open(options.frameTimesFile);
      if (!frameTimes) {
        std::cerr << "hemline: cannot write the frame times to " << options.frameTimesFile << "\n";
        renderer.StopGl();
        return 1;
      }
    }
    std::vector<float> times;  // kept in memory while running, written at the end
    // Room for 65536 frames, about 18 minutes at 60 frames a second, keeps reallocations out of
    // the measured run until then.
    if (frameTimes.is_open()) times.reserve(1 << 16);
    bool running = true;
    while (running) {
      for (const WindowEvent& ev : window->PollEvents()) {
        // Quit only clears the flag; the rest of this pass still runs, including one more frame.
        // The F11 press is used up here and never reaches the game.
        if (ev.type == WindowEvent::Type::Quit) running = false;
        else if (ev.type == WindowEvent::Type::KeyDown && ev.key == "F11" && !ev.repeat)
          window->SetFullscreen(!window->fullscreen());
        else Forward(ev, input);
      }
      const glm::ivec2 now = window->drawableSize();
      if (now.x != e.screen().width || now.y != e.screen().height) {
        e.SetScreenSize(now.x, now.y);
      }
      captures.RequestDue(e.realtimeSinceStartup(), renderer);
      const double frameStart = e.realtimeSinceStartup();
      // The step is capped, so a 2 s stall advances the frame by 0.25 s instead of one huge jump.
      e.Frame(std::min(0.25, e.RealTimeSinceFrameStart()));
      window->Swap();
      // The time covers Frame and Swap, including any wait inside Swap, but not event polling. It
      // is in milliseconds: 0.016 s is stored as 16.
      if (frameTimes.is_open()) times.push_back(static_cast<float>((e.realtimeSinceStartup() - frameStart) * 1000.0));
      // A capture due before the quit is owed even when a slow frame ran past both.
      const bool timeUp = options.quitAfter && e.realtimeSinceStartup() >= *options.quitAfter;
      // The test follows the frame, so a quit time of 0 still runs one frame.
      if (timeUp && !captures.HoldsQuit(*options.quitAfter)) running = false;
    }
    for (float t : times) frameTimes << t << '\n';
    // This check must precede FailPending, which empties the list.
    if (!captures.empty()) Log::Error("The window closed before every capture was taken");
    captures.FailPending("the window closed before it");
    if (const std::string failed = captures.FailureLine(); !failed.empty()) {
      std::cerr << "hemline: " << failed << "\n";
      code = 1;
    }
    // `renderer` belongs to the session's engine, so this has to happen before the block ends.
    renderer.StopGl();
  }
  return code;
}

}  // namespace engine
