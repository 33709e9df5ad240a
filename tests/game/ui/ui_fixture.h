#pragma once
// What the interface's tests share: a fresh program run with a real preferences file,
// the game's types, the assets and the generated sounds, and objects found by name
// whether they are shown or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "game/game.h"
#include "platform/app/app.h"
#include "platform/audio/audio.h"
#include "platform/data/data.h"
#include "platform/ui/ui.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace ui_test {

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    dir.OpenPrefs(engine);
    engine::RegisterPlatformTypes();
    Prototype::RegisterPrototypeTypes();
    game::RegisterGameTypes();
    engine::DataPaths::SetAssetsRoot(HEMLINE_ASSETS_DIR);
    engine::AudioClips::SetResourceRoot(std::filesystem::path(HEMLINE_BINARY_DIR) / "assets" / "Resources");
  }

  void Build(std::string_view json) { test_support::BuildScene(engine, json); }
  void Seconds(double s) { test_support::StepSeconds(engine, s); }

  // The live object of that name, shown or hidden.
  engine::GameObject* Object(std::string_view name) const {
    for (const auto& o : engine.objects())
      if (o->alive() && o->name() == name) return o.get();
    return nullptr;
  }
  bool Shown(std::string_view name) const {
    const engine::GameObject* go = Object(name);
    return go && go->activeSelf();
  }
  template <class T>
  T* Get(std::string_view name) const {
    engine::GameObject* go = Object(name);
    return go ? go->GetComponent<T>() : nullptr;
  }

  test_support::TempDir dir;
  engine::Engine engine;
};

}  // namespace ui_test
