#pragma once
// What the engine's own source files share; nothing outside platform/core includes it.
#include <memory>

#include "platform/core/engine.h"

namespace engine::detail {

// Game time is compared with this slack so steps and waits land on exact multiples.
constexpr double kTimeEpsilon = 1e-9;

// The source of scenes registered in code (tests, tools).
std::unique_ptr<SceneSource> NewCodeScenes();
void AddCodeScene(SceneSource& codeScenes, std::string name, std::function<void(Engine&)> build, int buildIndex);

}  // namespace engine::detail
