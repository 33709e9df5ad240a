// The showcase without a window: the "Demo" scene and what it lists for drawing, its
// canvas's controls reaching the counter through their bindings, and a null renderer
// running it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/input/input.h"
#include "samples/samples.h"

using namespace engine;
using namespace samples;

namespace {

int LinesWith(const LogCapture& log, std::string_view part) {
  int n = 0;
  for (const std::string& t : log.Texts()) n += t.find(part) != std::string::npos;
  return n;
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("hemline_samples_" + name)).string();
}

vec2 CentreOf(const RectTransform& rt) {
  const auto corners = rt.GetWorldCorners();
  return (vec2(corners[0]) + vec2(corners[2])) * 0.5f;
}

TEST(DemoSceneTest, RegistersAsDemoAndListsEveryKindOfDraw) {
  Engine e;
  e.SetScreenSize(540, 960);
  RegisterSampleScenes(e);
  ASSERT_TRUE(e.LoadSceneNow("Demo"));
  for (int i = 0; i < 8; ++i) e.Frame(1.0 / 60);  // the burst is in the air

  const DrawList& list = e.System<Renderer>().BuildDrawList();
  ASSERT_EQ(list.views.size(), 1u);
  EXPECT_EQ(list.views.front().camera, Camera::main());
  auto count = [&](DrawPass pass) {
    const auto items = list.ItemsOf(list.views.front());
    return std::count_if(items.begin(), items.end(), [&](const DrawItem& i) { return i.pass == pass; });
  };
  EXPECT_GE(count(DrawPass::Opaque), 8);  // ground, track, box, sphere, banner, bar, ring, cone, capsule
  EXPECT_EQ(count(DrawPass::BlobShadow), 1);
  EXPECT_EQ(list.counts.blobShadows, 4);  // box, sphere, ring and capsule cast one
  EXPECT_EQ(count(DrawPass::Particles), 1);
  EXPECT_EQ(count(DrawPass::Text3D), 1);
  EXPECT_GT(list.counts.particlesDrawn, 0);
  EXPECT_FALSE(list.overlay.vertices().empty());  // the canvas
  EXPECT_EQ(list.lights.size(), 1u);
}

TEST(DemoCanvasTest, TheButtonAndTheSliderReachTheCounterThroughTheirBindings) {
  Engine e;
  e.SetScreenSize(540, 960);
  GameObject* root = BuildDemoCanvas(e);
  auto* counter = root->GetComponent<DemoClickCounter>();
  ASSERT_NE(counter, nullptr);
  auto frame = [&] { e.Frame(1.0 / 60); };
  frame();

  LogCapture log;
  const vec2 button = CentreOf(*root->transform().Find("Button")->gameObject().GetComponent<RectTransform>());
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Down, button});
  frame();
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Up, button});
  frame();
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_EQ(counter->label->text, "Clicks: 1");
  EXPECT_EQ(LinesWith(log, "Demo button clicked 1"), 1);

  // A press a quarter of the way along the slider sets it there, and the radial follows.
  const RectTransform& track = *root->transform().Find("Slider")->gameObject().GetComponent<RectTransform>();
  const auto corners = track.GetWorldCorners();
  const vec2 quarter = vec2(corners[0].x + 0.25f * (corners[2].x - corners[0].x), CentreOf(track).y);
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Down, quarter});
  frame();
  Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Up, quarter});
  frame();
  const auto* slider = track.gameObject().GetComponent<Slider>();
  EXPECT_NEAR(slider->value(), 0.25f, 0.05f);
  EXPECT_FLOAT_EQ(counter->radial->fillAmount, slider->value());
}

TEST(NullRendererTest, FramesRunWithoutGlAndCapturesAreSkipped) {
  Engine e;
  const DemoScene scene = BuildDemoScene(e);
  Renderer& r = e.System<Renderer>();
  EXPECT_FALSE(r.glActive());
  int overlayCalls = 0;
  r.AddOverlay([&](Draw2D&) { ++overlayCalls; });
  LogCapture log;
  const std::string path = TempPath("null.png");
  std::remove(path.c_str());
  ScreenCapture::CaptureScreenshot(path, 2);
  for (int i = 0; i < 10; ++i) e.Frame(1.0 / 60);
  EXPECT_EQ(LinesWith(log, "Screen capture skipped"), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(overlayCalls, 0);  // nothing is drawn
  EXPECT_GT(scene.burst->particleCount(), 0);  // still simulated
  EXPECT_EQ(Camera::main(), scene.camera.get());
  Image out;
  std::string error;
  EXPECT_FALSE(r.RenderToImage(out, 1, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
