// Cloth drawn by the real renderer in a hidden window: lit on both sides, and shaded
// smoothly across the seam between two stitched segments. Captures land in
// build/.../test_output. Skips without a display or GL.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/cloth/cloth.h"
#include "platform/render/render.h"
#include "platform/window/window.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kSide = 4;
constexpr float kSpacing = 0.2f;
constexpr float kRadius = 1.0f;

class ClothWindowTest : public ::testing::Test {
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
  }
  void TearDown() override {
    if (engine) {
      if (Renderer* r = engine->FindSystem<Renderer>()) r->StopGl();
      engine.reset();
    }
    window.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      window->PollEvents();
      engine->Frame(1.0 / 60.0);
      window->Swap();
    }
  }
  Image Capture(const std::string& name) {
    const fs::path dir = fs::path(HEMLINE_BINARY_DIR) / "test_output";
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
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
};

float Brightness(const Color& c) { return (c.r + c.g + c.b) / 3; }

TEST_F(ClothWindowTest, AStitchedTrainIsLitOnBothSidesWithNoSeamBetweenItsSegments) {
  // Two segments stitched at zero length, bent over a cylinder about x whose nearest line
  // to the camera (y = 1, z = 0) is their seam; time stands still so they stay so.
  ClothActor* segments[2] = {};
  for (int s = 0; s < 2; ++s) {
    auto* cloth = engine->CreateObject("Segment" + std::to_string(s))->AddComponent<ClothActor>();
    cloth->rows = cloth->columns = kSide;
    cloth->spacing = kSpacing;
    cloth->BuildGrid();
    segments[s] = cloth;
  }
  auto* stitcher = segments[1]->gameObject().AddComponent<ClothStitcher>();
  stitcher->actor1 = segments[0];
  stitcher->actor2 = segments[1];
  stitcher->StitchGroups("bottom", "top");
  stitcher->PushToSolver();
  Time::SetTimeScale(0);
  for (int s = 0; s < 2; ++s)
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        const float a = ((kSide - 1) - (s * (kSide - 1) + r)) * kSpacing / kRadius;
        segments[s]->SetParticlePosition(
            r * kSide + c, vec3((c - 1.5f) * kSpacing, 1 + kRadius * std::sin(a), kRadius * (1 - std::cos(a))));
      }

  GameObject* camera = engine->CreateObject("Camera");
  camera->SetTag("MainCamera");
  auto* cam = camera->AddComponent<Camera>();
  cam->clearFlags = ClearFlags::SolidColor;
  cam->backgroundColor = Color(0, 0, 0, 1);
  cam->fog = false;
  cam->fieldOfView = 40;
  GameObject* sun = engine->CreateObject("Sun");
  sun->AddComponent<Light>()->intensity = 0.5f;  // nothing washes out to white
  for (ClothActor* a : segments) a->GetComponent<MeshRenderer>()->material()->color = Color(0.7f, 0.7f, 0.7f, 1);

  // From the front and from behind, the light each time above and behind the camera.
  struct View {
    const char* file;
    float side;  // -1 in front (towards -z), +1 behind
  };
  float seamBrightness[2] = {};
  for (int v = 0; v < 2; ++v) {
    const View view = v == 0 ? View{"cloth_front.png", -1} : View{"cloth_back.png", 1};
    camera->transform().SetPosition(vec3(0, 1, 3 * view.side));
    camera->transform().LookAt(vec3(0, 1, 0));
    sun->transform().SetEulerAngles(vec3(45, view.side < 0 ? 0.0f : 180.0f, 0));
    Frames(2);
    const Image image = Capture(view.file);
    ASSERT_FALSE(image.empty());
    const auto at = [&](float y) {
      const vec3 p = cam->WorldToScreenPoint(vec3(0.1f, y, 0));
      return Brightness(image.Pixel(int(p.x), int(p.y)));
    };
    // Down a line over both segments, the shading changes smoothly, at the seam as anywhere.
    const int top = int(cam->WorldToScreenPoint(vec3(0.1f, 1.5f, 0)).y);
    const int bottom = int(cam->WorldToScreenPoint(vec3(0.1f, 0.5f, 0)).y);
    const int x = int(cam->WorldToScreenPoint(vec3(0.1f, 1, 0)).x);
    ASSERT_GT(top - bottom, 100) << "the cloth is too small on the screen to tell";
    float steepest = 0;
    for (int y = bottom; y < top; ++y)
      steepest = std::max(steepest, std::abs(Brightness(image.Pixel(x, y + 1)) - Brightness(image.Pixel(x, y))));
    EXPECT_LT(steepest, 0.02f) << view.file;
    seamBrightness[v] = at(1.0f);
    EXPECT_GT(seamBrightness[v], 0.3f) << view.file;  // lit, not left in the dark
    EXPECT_LT(std::max(at(1.45f), at(0.55f)), 0.95f) << view.file;
  }
  // Each side faces its light alike, so both look alike.
  EXPECT_NEAR(seamBrightness[0], seamBrightness[1], 0.05f);
}

}  // namespace
