// A model placed by a scene file, drawn by the real renderer in a hidden window: lit and
// shaded, the right way round and up, its texture the right way, and its skin following
// the animator. Captures land in build/.../test_output. Skips without a display or GL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/anim/anim.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "tests/support/glb_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string OutPath(const std::string& name) {
  const fs::path dir = fs::path(HEMLINE_BINARY_DIR) / "test_output";
  fs::create_directories(dir);
  return (dir / name).string();
}

// Pixels in a square around `centre` that pass `test`.
template <class Test>
int CountAround(const Image& img, vec2 centre, int radius, Test test) {
  int n = 0;
  for (int y = int(centre.y) - radius; y <= int(centre.y) + radius; ++y)
    for (int x = int(centre.x) - radius; x <= int(centre.x) + radius; ++x)
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && test(img.Pixel(x, y))) ++n;
  return n;
}

bool Red(const Color& c) { return c.r > 0.3f && c.r > 2.5f * c.g && c.r > 2.5f * c.b; }
bool Blue(const Color& c) { return c.b > 0.3f && c.b > 1.8f * c.r && c.b > 1.3f * c.g; }
bool Yellow(const Color& c) { return c.r > 0.3f && c.g > 0.3f && c.r > 2.5f * c.b && c.g > 2.5f * c.b; }
bool Green(const Color& c) { return c.g > 0.3f && c.g > 2.0f * c.r && c.g > 1.8f * c.b; }

class ModelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSettings settings;
    settings.hidden = true;
    settings.vsync = false;
    std::string error;
    window = Window::Open(settings, error);
    if (!window) GTEST_SKIP() << "no window: " << error;
    engine = std::make_unique<Engine>();
    engine->SetScreenSize(window->drawableSize().x, window->drawableSize().y);
    if (!engine->System<Renderer>().StartGl(&error)) GTEST_SKIP() << "no GL: " << error;
    RegisterRenderTypes();
    RegisterAnimTypes();
    root = fs::temp_directory_path() / ("hemline-model-window-" + std::to_string(::getpid()));
    DataPaths::SetAssetsRoot(root);
    glb_fixture::Options heavier;
    heavier.rows = 8;
    glb_fixture::WriteFile(root / "Models/Puppet.glb", glb_fixture::Puppet(heavier));
    std::ofstream(root / "Models/Puppet.controller.json")
        << R"({"layers": [{"states": [{"name": "Wave", "clip": "Models/Puppet#Wave", "loop": true}]}]})";
  }
  void TearDown() override {
    if (engine) {
      if (Renderer* r = engine->FindSystem<Renderer>()) r->StopGl();
      engine.reset();
    }
    window.reset();
    fs::remove_all(root);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      window->PollEvents();
      engine->Frame(1.0 / 60.0);
      window->Swap();
    }
  }
  Image Capture(const std::string& name) {
    const std::string path = OutPath(name);
    fs::remove(path);
    engine->System<Renderer>().CaptureScreenshot(path);
    Frames(1);
    Image img;
    std::string error;
    EXPECT_TRUE(Image::LoadPng(path, img, &error)) << error;
    return img;
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<Engine> engine;
  fs::path root;
};

TEST_F(ModelWindowTest, APlacedModelIsLitTheRightWayRoundAndItsSkinFollowsTheAnimator) {
  // Seen from behind and a little to the right, as the runner's camera sees the girl.
  std::string error;
  const auto roots = BuildFromText(*engine, R"({"objects": [
      {"name": "Camera", "tag": "MainCamera", "transform": {"position": [1.2, 1.6, -3.6]},
       "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "clearFlags": "SolidColor",
                                                     "backgroundColor": [0.5, 0.5, 0.5, 1], "fog": false}}]},
      {"name": "Sun", "transform": {"rotation": [40, 20, 0]}, "components": [{"type": "Light"}]},
      {"model": "Models/Puppet", "name": "Puppet",
       "components": [{"type": "Animator", "fields": {"controller": "Models/Puppet.controller", "speed": 0}}]}]})",
                                   "ModelScene.json", error);
  ASSERT_EQ(error, "");
  GameObject* camera = roots[0];
  camera->transform().LookAt(vec3(0, 1, 0));
  const Camera& cam = *camera->GetComponent<Camera>();
  GameObject* puppet = roots[2];
  auto screen = [&](const vec3& world) { return vec2(cam.WorldToScreenPoint(world)); };

  Frames(2);
  const Image still = Capture("model_bind_pose.png");
  ASSERT_FALSE(still.empty());
  // The red "Dress" below, the texture above: blue at the top, yellow beneath it.
  EXPECT_GT(CountAround(still, screen(vec3(0, 0.5f, -0.2f)), 6, Red), 100);
  EXPECT_GT(CountAround(still, screen(vec3(0, 1.85f, -0.2f)), 4, Blue), 40);
  EXPECT_GT(CountAround(still, screen(vec3(0, 1.15f, -0.2f)), 4, Yellow), 40);
  // The marker is on the asset's left, glTF +X: from behind, on the left of the screen.
  const vec2 markerAt = screen(puppet->transform().Find("Marker")->position());
  EXPECT_LT(markerAt.x, screen(vec3(0, 1, 0)).x);
  EXPECT_GT(CountAround(still, markerAt, 5, Green), 60);
  // Lit and shaded: the back (facing the camera) and the right side (towards +x) of the dress
  // face the light differently.
  const Color back = still.Pixel(int(screen(vec3(-0.05f, 0.5f, -0.2f)).x), int(screen(vec3(-0.05f, 0.5f, -0.2f)).y));
  const Color side = still.Pixel(int(screen(vec3(0.2f, 0.5f, -0.05f)).x), int(screen(vec3(0.2f, 0.5f, -0.05f)).y));
  EXPECT_TRUE(Red(back) && Red(side)) << back.r << " " << side.r;
  EXPECT_GT(std::abs(back.r - side.r), 0.05f) << back.r << " " << side.r;

  // Playing "Wave" to 0.9 s the upper half turns 81 degrees towards the asset's right (+x):
  // its blue end lies 0.75 out from the joint at (0, 1, 0).
  auto* animator = puppet->GetComponent<Animator>();
  animator->speed = 1;
  animator->Play("Wave", 0, 0.4f);
  Frames(5);
  const Image waving = Capture("model_waving.png");
  EXPECT_NEAR(animator->GetNormalizedTime(), 0.45f, 1e-3f);
  const float turn = glm::radians(81.0f);
  EXPECT_LT(CountAround(waving, screen(vec3(0, 1.85f, -0.2f)), 4, Blue), 5);
  EXPECT_GT(CountAround(waving, screen(vec3(0.75f * std::sin(turn), 1 + 0.75f * std::cos(turn), -0.2f)), 4, Blue), 60);
  EXPECT_GT(CountAround(waving, screen(vec3(0, 0.5f, -0.2f)), 6, Red), 100);  // the lower half stays
}

}  // namespace
