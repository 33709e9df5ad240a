#pragma once
// A fresh engine, a temporary assets folder per test, and a component that
// records the animation events it hears.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/anim/anim.h"
#include "platform/data/data.h"
#include "tests/support/support.h"

namespace anim_test {

using namespace engine;
namespace fs = std::filesystem;

// Hears clip events; each call is kept as "Method(arg)@time" with the game's frame time.
class Listener : public Component {
  REFLECT_TYPE_AS(Listener, "AnimListener");

 public:
  std::vector<std::string> calls;
  void Beat() { calls.push_back("Beat@" + Now()); }
  void Step(int n) { calls.push_back("Step(" + std::to_string(n) + ")@" + Now()); }
  void Amount(float f) { calls.push_back("Amount(" + std::to_string(f) + ")@" + Now()); }
  void Say(std::string s) { calls.push_back("Say(" + s + ")@" + Now()); }
  // Events that change what the animator plays.
  Ref<Animator> animator;
  std::shared_ptr<AnimatorController> swap;
  void Switch(std::string state) { animator->Play(state); }
  void Stop() { animator->SetEnabled(false); }
  void Swap() { animator->controller = swap; }

 private:
  static std::string Now() {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", Engine::Current().time().unscaledTime);
    return text;
  }
};

inline void Listener::Bind(TypeBuilder<Listener>& b) {
  b.Method(REFLECT(Beat));
  b.Method("OnDoorOpened", &Self::Beat);  // the sample door's event
  b.Method(REFLECT(Step));
  b.Method(REFLECT(Amount));
  b.Method(REFLECT(Say));
  b.Method(REFLECT(Switch));
  b.Method(REFLECT(Stop));
  b.Method(REFLECT(Swap));
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAnimTypes();
    Types::Register<Listener>();
    // Loaded files are shared per path for the whole run, so each test writes into a folder of its own.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::string(info->test_suite_name()) + "-" + info->name();
    fs::create_directories(root / folder);
    DataPaths::SetAssetsRoot(root);
  }

  // Writes `text` to this test's folder, with "@/" in it naming that folder; returns the asset path.
  std::string Write(const std::string& name, std::string text) {
    for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
      text.replace(at, 1, folder);
    std::ofstream(root / folder / name) << text;
    return folder + "/" + name;
  }
  std::shared_ptr<AnimatorController> Controller(const std::string& text) {
    std::string error;
    auto c = AnimatorController::Load(Write("Test" + std::to_string(++written) + ".controller.json", text), error);
    EXPECT_EQ(error, "");
    return c;
  }
  Animator* AnimatorOn(GameObject* go, const std::string& controllerText) {
    auto* a = go->AddComponent<Animator>();
    a->controller = Controller(controllerText);
    return a;
  }
  void Frames(int count, double seconds = 0.1) { test_support::StepFrames(engine, count, seconds); }

  Engine engine;
  test_support::TempDir dir;
  const fs::path root = dir.path();
  std::string folder;
  int written = 0;
};

}  // namespace anim_test
