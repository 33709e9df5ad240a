// The real renderer in a real (hidden) window: the demo scene's pixels, captures at
// twice the size, and the window's own behaviour. Skips when no display or GL is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/render.h"
#include "platform/window/window.h"
#include "samples/samples.h"

using namespace engine;
using samples::BuildDemoScene;
using samples::DemoScene;

namespace {

std::string OutPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(HEMLINE_BINARY_DIR) / "test_output";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

bool Near(const Color& a, const Color& b, float tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Counts pixels in a square around `centre` that pass `test`.
template <class Test>
int CountAround(const Image& img, vec2 centre, int radius, Test test) {
  int n = 0;
  for (int y = int(centre.y) - radius; y <= int(centre.y) + radius; ++y)
    for (int x = int(centre.x) - radius; x <= int(centre.x) + radius; ++x)
      if (x >= 0 && y >= 0 && x < img.width && y < img.height && test(img.Pixel(x, y))) ++n;
  return n;
}

// Run on desktop GL 3.3 core and on GLES 3.0, which keeps the shaders inside the phone subset.
class WindowRenderTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WindowSettings settings;
    settings.hidden = true;
    settings.vsync = false;
    settings.preferGles = GetParam();
    std::string error;
    window = Window::Open(settings, error);
    if (!window) GTEST_SKIP() << "no window: " << error;
    if (window->gles() != GetParam()) GTEST_SKIP() << "this GL kind is not offered here";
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
  // Frames the way the window driver runs them.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      window->PollEvents();
      engine->Frame(1.0 / 60.0);
      window->Swap();
    }
  }
  // Kept in the build folder to look at; each GL kind writes its own, as both run at once.
  Image Capture(const std::string& name, int factor) {
    const std::string path = OutPath((GetParam() ? "gles3_" : "core33_") + name);
    std::filesystem::remove(path);
    engine->System<Renderer>().CaptureScreenshot(path, factor);
    Frames(1);
    Image img;
    std::string error;
    EXPECT_TRUE(Image::LoadPng(path, img, &error)) << error;
    return img;
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<Engine> engine;
};

TEST_P(WindowRenderTest, DemoSceneShowsSkyBoxAndLabel) {
  const DemoScene scene = BuildDemoScene(*engine);
  Frames(8);  // the burst is in the air
  ASSERT_GT(scene.burst->particleCount(), 0);
  const Image img = Capture("demo.png", 1);
  ASSERT_EQ(img.width, 540);
  ASSERT_EQ(img.height, 960);
  const Camera& cam = *scene.camera;

  // Sky: the top colour at the top edge, lighter towards the horizon.
  const Color top = img.Pixel(10, img.height - 1);
  EXPECT_TRUE(Near(top, cam.skyTopColor, 0.03f)) << top.r << " " << top.g << " " << top.b;
  const Color lower = img.Pixel(10, int(img.height * 0.75f));
  EXPECT_GT(lower.r, top.r + 0.05f);

  // The box's lit red-orange where the camera projects its centre.
  const vec3 boxAt = cam.WorldToScreenPoint(scene.box->transform().position());
  const int reddish = CountAround(img, vec2(boxAt), 6, [](const Color& c) {
    return c.r > 0.6f && c.r > c.g + 0.3f && c.r > c.b + 0.3f;
  });
  EXPECT_EQ(reddish, 13 * 13);

  // The label's golden glyphs around where it projects.
  const vec3 labelAt = cam.WorldToScreenPoint(scene.label->transform().position());
  const Color gold = scene.label->color;
  const int golden = CountAround(img, vec2(labelAt), 60, [&](const Color& c) { return Near(c, gold, 0.08f); });
  EXPECT_GT(golden, 400);
  // The left of the label is on the left of the screen (+x to the right).
  const vec3 labelLeft = cam.WorldToScreenPoint(scene.label->transform().position() - vec3(1.5f, 0, 0));
  EXPECT_LT(labelLeft.x, labelAt.x);
  EXPECT_GT(CountAround(img, vec2(labelLeft), 25, [&](const Color& c) { return Near(c, gold, 0.08f); }), 40);

  EXPECT_GT(engine->System<Renderer>().stats().particlesDrawn, 0);
}

TEST_P(WindowRenderTest, CaptureAtFactorTwoIsTwiceTheWindow) {
  const DemoScene scene = BuildDemoScene(*engine);
  Frames(3);
  const Image img = Capture("demo_x2.png", 2);
  EXPECT_EQ(img.width, 2 * window->drawableSize().x);
  EXPECT_EQ(img.height, 2 * window->drawableSize().y);
  EXPECT_EQ(engine->System<Renderer>().lastCapture().width, img.width);
  const vec3 boxAt = scene.camera->WorldToScreenPoint(scene.box->transform().position()) * 2.0f;
  const Color c = img.Pixel(int(boxAt.x), int(boxAt.y));
  EXPECT_TRUE(c.r > 0.6f && c.r > c.g + 0.3f) << c.r << " " << c.g << " " << c.b;
}

TEST_P(WindowRenderTest, SeeThroughMaterialBlendsOverWhatIsBehind) {
  const DemoScene scene = BuildDemoScene(*engine);
  const vec3 boxAt = scene.camera->WorldToScreenPoint(scene.box->transform().position());
  auto pixel = [&] {
    Frames(1);
    Image shot;
    EXPECT_TRUE(engine->System<Renderer>().RenderToImage(shot));
    return shot.Pixel(int(boxAt.x), int(boxAt.y));
  };
  const Color box = pixel();
  // A wall between the camera and the box: opaque white, then a quarter-opaque white.
  auto* wall = engine->CreateObject("Wall")->AddComponent<MeshRenderer>();
  wall->mesh = Mesh::Box(vec3(3, 3, 0.1f));
  wall->gameObject().transform().SetPosition(vec3(-1.1f, 1.0f, 0.2f));
  auto opaque = std::make_shared<Material>("Wall", Color(1, 1, 1));
  opaque->lit = false;
  auto glass = std::make_shared<Material>("Glass", Color(1, 1, 1, 0.25f), RenderMode::Transparent);
  glass->lit = false;
  wall->SetMaterial(opaque);
  EXPECT_TRUE(Near(pixel(), Color(1, 1, 1), 0.02f));
  wall->SetMaterial(glass);
  const Color seen = pixel();
  const Color expected = Color::Lerp(box, Color(1, 1, 1), 0.25f);
  EXPECT_TRUE(Near(seen, expected, 0.03f)) << seen.r << " " << seen.g << " " << seen.b;
}

TEST_P(WindowRenderTest, ScreenSizeFollowsTheDrawableAndRumbleNeedsAPad) {
  EXPECT_EQ(window->drawableSize(), glm::ivec2(540, 960) * int(window->pixelScale()));
  EXPECT_FALSE(window->Rumble(0.5f, 0.5f, 100));  // no gamepad on a test machine
  for (const WindowEvent& e : window->PollEvents()) EXPECT_NE(e.type, WindowEvent::Type::Quit);
  engine->SetScreenSize(300, 400);
  BuildDemoScene(*engine);
  Frames(1);
  Image shot;
  ASSERT_TRUE(engine->System<Renderer>().RenderToImage(shot, 1));
  EXPECT_EQ(shot.width, 300);
  EXPECT_EQ(shot.height, 400);
}

INSTANTIATE_TEST_SUITE_P(GlKinds, WindowRenderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Gles30" : "Core33"; });

TEST(WindowOpenTest, AVisibleWindowWithoutADisplayIsAClearError) {
  // Point at a display that does not exist, for this process only.
  const char* old = std::getenv("DISPLAY");
  const std::string keep = old ? old : "";
  setenv("DISPLAY", ":97531", 1);
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string keepWayland = wayland ? wayland : "";
  unsetenv("WAYLAND_DISPLAY");
  std::string error;
  WindowSettings settings;
  auto w = Window::Open(settings, error);
  if (old)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (wayland) setenv("WAYLAND_DISPLAY", keepWayland.c_str(), 1);
  if (w) GTEST_SKIP() << "a video driver opened a window anyway (" << w->videoDriver() << ")";
  EXPECT_NE(error.find("display"), std::string::npos) << error;
}

}  // namespace
