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

// Carries the train's head like the runner: forward at 15 units a second in physics
// steps, swerving while `steering`, straight on after.
class Runner : public Component {
 public:
  bool steering = true;
  void FixedUpdate() override {
    t += Time::deltaTime();
    if (steering) x = 1.5f * std::sin(2 * t);
    transform().SetPosition(vec3(x, 1.0f, 15 * t));
  }
  float t = 0, x = 0;
};

TEST_F(ClothWindowTest, ATenSegmentTrainTrailsItsCarrierAsOneRibbon) {
  // Ten 6 x 6 segments, the game's, on green ground behind a carrier; a camera follows
  // from behind and above. Captured while it steers and once it runs straight on: down
  // the train's centre line the points show the cloth, no gap at a seam, no edge-on rope.
  GameObject* ground = engine->CreateObject("Ground");
  auto* groundRenderer = ground->AddComponent<MeshRenderer>();
  groundRenderer->mesh = Mesh::PlaneGrid(vec2(40, 400), glm::ivec2(4, 40));
  groundRenderer->SetMaterial(std::make_shared<Material>("Grass", Color(0.2f, 0.6f, 0.2f, 1)));
  ground->transform().SetPosition(vec3(0, 0, 150));
  GameObject* carrier = engine->CreateObject("Carrier");
  carrier->transform().SetPosition(vec3(0, 1, 0));
  auto* runner = carrier->AddComponent<Runner>();
  auto look = std::make_shared<Material>("Dress", Color(0.85f, 0.2f, 0.5f, 1));
  std::vector<ClothActor*> train;
  for (int s = 0; s < 10; ++s) {
    GameObject* go = engine->CreateObject("Segment" + std::to_string(s));
    go->transform().SetPosition(vec3(0, 1, -0.5f - 1.0f * s));
    go->transform().SetEulerAngles(vec3(90, 0, 0));
    go->AddComponent<MeshRenderer>()->SetMaterial(look);  // one material shared by the train
    auto* cloth = go->AddComponent<ClothActor>();
    if (s == 0) {
      auto* hold = go->AddComponent<ParticleAttachment>();
      hold->SetParticleGroup("top");
      hold->target = &carrier->transform();
    } else {
      auto* stitcher = go->AddComponent<ClothStitcher>();
      stitcher->actor1 = train.back();
      stitcher->actor2 = cloth;
      stitcher->StitchGroups("bottom", "top");
      stitcher->PushToSolver();
    }
    cloth->SetVelocity(vec3(3, 0, 15));  // already running
    train.push_back(cloth);
  }
  GameObject* camera = engine->CreateObject("Camera");
  camera->SetTag("MainCamera");
  auto* cam = camera->AddComponent<Camera>();
  cam->fieldOfView = 50;
  GameObject* sun = engine->CreateObject("Sun");
  sun->AddComponent<Light>();
  sun->transform().SetEulerAngles(vec3(50, 30, 0));

  const auto follow = [&] {
    const vec3 at = carrier->transform().position();
    camera->transform().SetPosition(vec3(at.x * 0.5f, 7.0f, at.z - 16));
    camera->transform().LookAt(vec3(at.x * 0.5f, 0.0f, at.z - 4));
  };
  const auto ribbon = [&](const char* file) {
    follow();
    Frames(1);
    const Image image = Capture(file);
    ASSERT_FALSE(image.empty());
    int shown = 0, asked = 0;
    for (std::size_t s = 0; s < train.size(); ++s)
      for (int r = 0; r < 6; ++r) {
        const vec3 p = (train[s]->GetParticlePosition(r * 6 + 2) + train[s]->GetParticlePosition(r * 6 + 3)) * 0.5f;
        const vec3 screen = cam->WorldToScreenPoint(p);
        if (screen.z <= 0 || screen.x < 0 || screen.y < 0 || screen.x >= image.width || screen.y >= image.height)
          continue;
        ++asked;
        const Color c = image.Pixel(int(screen.x), int(screen.y));
        shown += c.r > 1.5f * c.g && c.r > 0.15f;  // the dress's pink, lit or in shade, not grass
      }
    EXPECT_GT(asked, 40) << file;
    EXPECT_GE(shown, asked - 2) << file;  // a point or two may fall on a fold seen edge-on
  };
  for (int f = 0; f < 100; ++f) {
    follow();
    Frames(1);
  }
  ribbon("cloth_train_steering.png");
  runner->steering = false;
  for (int f = 0; f < 120; ++f) {
    follow();
    Frames(1);
  }
  ribbon("cloth_train_straight.png");
}

}  // namespace
