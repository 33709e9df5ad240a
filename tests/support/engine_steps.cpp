// Frames and seconds stepped on an engine, and objects built from scene text.
#include <cmath>
#include <stdexcept>

#include "platform/data/data.h"
#include "tests/support/support.h"

namespace test_support {

// Advances an engine by whole frames of equal length, and turns scene text into objects or an
// exception.
void StepFrames(engine::Engine& engine, int count, double dt) {
  for (int i = 0; i < count; ++i) engine.Frame(dt);
}

void StepSeconds(engine::Engine& engine, double seconds, double dt) {
  // Rounded, not cut off, because 0.3 / 0.1 gives 2.9999999999999996 and would lose a frame. Less
  // than half of dt runs none.
  StepFrames(engine, static_cast<int>(std::lround(seconds / dt)), dt);
}

std::vector<engine::GameObject*> BuildScene(engine::Engine& engine, std::string_view json,
                                            const std::string& fileName) {
  std::string error;
  std::vector<engine::GameObject*> roots = engine::BuildFromText(engine, json, fileName, error);
  // Stops the test before it uses roots from a failed build.
  if (!error.empty()) throw std::runtime_error(error);
  return roots;
}

}  // namespace test_support
