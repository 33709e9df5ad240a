#pragma once
// What the fuzz targets share: one set-up per process (the platform's types, the assets
// folder, a quiet log) and a fresh engine per input, as a fresh program run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/app/app.h"
#include "platform/data/data.h"
#include "platform/render/render.h"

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

// A few frames of what was built: lifecycle calls, physics steps, animators, then what a
// window would draw (the draw list and the overlays, the UI among them), which a run
// without GL otherwise skips.
inline void RunFrames(engine::Engine& e, int frames) {
  e.SetScreenSize(540, 960);
  for (int i = 0; i < frames; ++i) e.Frame(1.0 / 30);
  engine::Renderer& renderer = e.System<engine::Renderer>();
  (void)renderer.BuildDrawList();
  engine::Draw2D overlay(engine::vec2(540, 960));
  renderer.RecordOverlays(overlay);
}

}  // namespace fuzz
