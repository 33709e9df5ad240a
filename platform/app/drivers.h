#pragma once
// Inside the drivers: screen captures for headless runs, through an offscreen GL context.
#include <memory>
#include <vector>

#include "platform/app/app.h"

namespace engine {

class Window;

class HeadlessCaptures {
 public:
  // Tries for an offscreen GL context when there are captures to take; logs plainly when there is none.
  HeadlessCaptures(Engine& engine, std::vector<Capture> captures);
  ~HeadlessCaptures();
  // Asks for the captures due by `now` (the driver's clock); they are written when the frame has rendered.
  void BeforeFrame(double now);

 private:
  Engine& engine_;
  std::vector<Capture> pending_;
  std::unique_ptr<Window> window_;
};

}  // namespace engine
