#pragma once
// What the fuzz targets share: one set-up per process (the platform's types, the assets
// folder, a quiet log) and a fresh engine per input, as a fresh program run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/app/app.h"
#include "platform/data/data.h"

namespace fuzz {

inline void SetUpOnce() {
  static const bool done = [] {
    engine::Log::SetStderr(false);
    engine::DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    engine::RegisterPlatformTypes();
    return true;
  }();
  (void)done;
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A few frames of what was built: lifecycle calls, physics steps, the draw list.
inline void RunFrames(engine::Engine& e, int frames) {
  for (int i = 0; i < frames; ++i) e.Frame(1.0 / 30);
}

}  // namespace fuzz
