// Blades, walls and swings: the saw's travel step by step, the guillotine's speed, the spin
// per step, walls turned see-through by the hider and the view mask, the swing trigger, the
// seat's flight, its drag tilt and turn back, and two seats flying together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/character/character_events.h"
#include "game/game.h"
#include "game/obstacles/blades.h"
#include "game/obstacles/swing.h"
#include "game/obstacles/walls.h"
#include "platform/app/app.h"
#include "platform/input/input.h"
#include "tests/support/support.h"

using namespace engine;
using namespace game;

namespace {

constexpr double kStep = 0.02;

void Steps(Engine& e, int n) {
  for (int i = 0; i < n; ++i) e.Frame(kStep);
}

TEST(BladeTest, TheSawSwingsBetweenJustPastItsBoundsAtSpeedTimesTheStep) {
  Engine e;
  GameObject* rail = e.CreateObject("Rail");
  rail->transform().SetPosition(vec3(5, 0, 40));  // the travel is in the parent's space
  GameObject* saw = e.CreateObject("Saw", &rail->transform());
  auto* path = saw->AddComponent<SawPathController>();
  path->clamp = vec2(-2, 2);
  path->rightDirection = -1;  // reset before the first frame, whatever the data held
  path->isPositive = true;
  std::vector<float> xs;
  for (int i = 0; i < 600; ++i) {
    e.Frame(kStep);
    xs.push_back(saw->transform().localPosition().x);
  }
  EXPECT_NEAR(xs[0], 0.02f, 1e-5);  // starts positive, 0.02 a step
  const float highest = *std::max_element(xs.begin(), xs.end());
  const float lowest = *std::min_element(xs.begin(), xs.end());
  EXPECT_GT(highest, 2.0f);
  EXPECT_LT(highest, 2.0f + 0.02f + 1e-4f);
  EXPECT_LT(lowest, -2.0f);
  EXPECT_GT(lowest, -2.0f - 0.02f - 1e-4f);
  for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(std::abs(xs[i] - xs[i - 1]), 0.02f, 1e-4) << i;
  EXPECT_EQ(saw->transform().position().z, 40.0f);
}

TEST(BladeTest, TheGuillotineTravelsTenUnitsASecondUpItsParentsAxis) {
  Engine e;
  GameObject* frame = e.CreateObject("Frame");
  frame->transform().SetEulerAngles(vec3(0, 0, 90));  // the parent's up is world -x
  GameObject* blade = e.CreateObject("Blade", &frame->transform());
  auto* path = blade->AddComponent<GuillotinePathController>();
  EXPECT_EQ(path->speed, 10.0f);
  path->clamp = vec2(-100, 100);
  Steps(e, 50);  // one second
  EXPECT_NEAR(blade->transform().localPosition().y, 10.0f, 1e-3);
  EXPECT_NEAR(blade->transform().position().x, -10.0f, 1e-3);
  // Above the upper bound at the start, it turns at once.
  blade->transform().SetLocalPosition(vec3(0, 150, 0));
  path->isPositive = false;
  Steps(e, 1);
  EXPECT_NEAR(blade->transform().localPosition().y, 150.0f - 0.2f, 1e-3);
}

TEST(BladeTest, TheSpinIsPerPhysicsStepNotPerSecond) {
  for (double step : {0.02, 0.01}) {
    Engine e(Engine::Options{.fixedStep = step});
    GameObject* saw = e.CreateObject("Saw");
    saw->AddComponent<SawRotationController>()->rotationAxis = vec3(0, 0, 3);
    for (int i = 0; i < 10; ++i) e.Frame(0.02);  // 0.2 s
    const int steps = static_cast<int>(e.time().fixedStepCount);
    EXPECT_NEAR(glm::degrees(glm::angle(saw->transform().rotation())), 3.0f * steps, 1e-2) << step;
  }
}

class WallTest : public ::testing::Test {
 protected:
  WallTest() {
    opaque = std::make_shared<Material>("Opaque");
    clear = std::make_shared<Material>("Clear", Color(1, 1, 1, 0.3f), RenderMode::Transparent);
  }
  MaterialControl* Wall(const vec3& at) {
    GameObject* go = e.CreateObject("Wall");
    go->transform().SetPosition(at);
    go->AddComponent<BoxCollider>()->size = vec3(6, 3, 0.3f);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = Mesh::Box();
    r->SetMaterial(opaque);
    auto* m = go->AddComponent<MaterialControl>();
    m->opaque = opaque;
    m->transparent = clear;
    return m;
  }
  static bool SeeThrough(const MaterialControl* m) { return m->meshRenderer->material()->seeThrough(); }
  Engine e;
  std::shared_ptr<Material> opaque, clear;
};

TEST_F(WallTest, TheHiderTurnsItsWallSeeThroughForGoodWhenTheRunnerPasses) {
  MaterialControl* wall = Wall(vec3(0, 1, 10));
  GameObject* trigger = e.CreateObject("Hider");
  auto* hider = trigger->AddComponent<GuilotuneHider>();
  hider->MaterialControl = wall;
  GameObject* other = e.CreateObject("Other");
  auto* otherBody = other->AddComponent<SphereCollider>();
  hider->OnTriggerEnter(*otherBody);
  EXPECT_FALSE(SeeThrough(wall));  // only the runner counts
  other->SetTag("Player");
  hider->OnTriggerEnter(*otherBody);
  EXPECT_TRUE(SeeThrough(wall));
  Steps(e, 50);
  EXPECT_TRUE(SeeThrough(wall));
}

TEST_F(WallTest, TheViewMaskHoldsOneWallAtATimeAndLetsItGoTheFrameTheViewClears) {
  MaterialControl* near = Wall(vec3(0, 1, 5));
  MaterialControl* far = Wall(vec3(0, 1, 8));
  GameObject* player = e.CreateObject("Player");
  player->SetLayer(9);
  player->transform().SetPosition(vec3(0, 1, 12));
  player->AddComponent<SphereCollider>();
  GameObject* cam = e.CreateObject("Camera");
  GameObject* marker = e.CreateObject("Mask");
  auto* mask = cam->AddComponent<MaskControl>();
  mask->player = &player->transform();
  mask->camera = &cam->transform();
  mask->mask = &marker->transform();
  mask->playerMask = LayerMask::Of(9);
  Steps(e, 2);
  EXPECT_EQ(marker->transform().localScale(), vec3(0));
  EXPECT_TRUE(SeeThrough(near));  // the first wall on the line
  EXPECT_FALSE(SeeThrough(far));  // one at a time
  EXPECT_EQ(mask->wall.get(), near);
  // Above both walls the view is clear: the held wall turns back in that very frame.
  cam->transform().SetPosition(vec3(0, 20, 0));
  player->transform().SetPosition(vec3(0, 20, 12));
  e.Frame(kStep);
  EXPECT_FALSE(SeeThrough(near));
  EXPECT_EQ(mask->wall.get(), nullptr);
  // The far wall alone blocks later: it is switched then.
  cam->transform().SetPosition(vec3(0, 1, 6.5f));
  player->transform().SetPosition(vec3(0, 1, 12));
  e.Frame(kStep);
  EXPECT_TRUE(SeeThrough(far));
  EXPECT_NEAR(glm::distance(marker->transform().position(), vec3(0, 1, 8 - 0.15f)), 0.0f, 0.01f);  // on the hit point
}

class SwingTest : public ::testing::Test {
 protected:
  SwingTest() {
    RegisterPlatformTypes();
    RegisterGameTypes();
    e.SetScreenSize(540, 960);
  }
  // Seats in a row, each 30 before its finish point, and a pointer camera: orthographic, so
  // screen x maps to world x at depth 0 (a full 540-pixel width is 5.4 units).
  void Build(int seats) {
    std::string objects = R"({"name": "Pointer Camera", "tag": "MainCamera", "transform": {"position": [0, 3, -5]},
       "components": [{"type": "Camera", "fields": {"projection": "Orthographic", "orthographicSize": 4.8}}]})";
    for (int i = 0; i < seats; ++i) {
      const std::string n = std::to_string(i), z = std::to_string(i * 40);
      objects += R"(, {"name": "Finish)" + n + R"(", "transform": {"position": [0, 0, )" + std::to_string(i * 40 + 30) + R"(]}},
        {"name": "Helper)" + n + R"("},
        {"name": "Seat)" + n + R"(", "transform": {"position": [0, 1, )" + z + R"(]}, "components": [
          {"type": "Rigidbody", "fields": {"isKinematic": true, "useGravity": false}},
          {"type": "SeatController", "fields": {"finish": "Finish)" + n + R"(", "_selfRigidbody": "Seat)" + n +
                 R"(", "_objToSimulateRoattion": "Helper)" + n + R"("}}]})";
    }
    test_support::BuildScene(e, "{\"objects\": [" + objects + "]}");
    for (int i = 0; i < seats; ++i) seat.push_back(e.Find("Seat" + std::to_string(i))->GetComponent<SeatController>());
    SeatEvents::OnEndedFlying.Subscribe(this, [this](vec3 at) { ended.push_back(at); });
    Steps(e, 1);
  }
  float Pitch(int i) const {
    const vec3 euler = QuatToEuler(seat[i]->transform().rotation());
    return euler.x > 180 ? euler.x - 360 : euler.x;
  }
  InputSystem& Input() { return e.System<InputSystem>(); }
  Engine e;
  std::vector<SeatController*> seat;
  std::vector<vec3> ended;
};

TEST_F(SwingTest, TheTriggerSeatsTheRunnerOnceWithItsSitPoint) {
  GameObject* sit = e.CreateObject("SitPoint");
  GameObject* trigger = e.CreateObject("Trigger");
  auto* swing = trigger->AddComponent<TriggerSwingController>();
  swing->sitPoint = &sit->transform();
  std::vector<Transform*> heard;
  TriggerSwingEvents::OnSwingActive.Subscribe(this, [&](Transform* t) { heard.push_back(t); });
  GameObject* runner = e.CreateObject("Runner");
  auto* body = runner->AddComponent<CapsuleCollider>();
  swing->OnTriggerEnter(*body);  // not the runner
  runner->SetTag("Player");
  swing->OnTriggerEnter(*body);
  swing->OnTriggerEnter(*body);  // a second entry
  EXPECT_EQ(heard, std::vector<Transform*>{&sit->transform()});
}

TEST_F(SwingTest, TheSeatFliesPointTwoUnitsAStepAndEndsOnceThreeBeforeItsFinish) {
  Build(1);
  CharacterEvents::OnFlyStart.Raise();
  EXPECT_TRUE(seat[0]->isMoved);
  Steps(e, 2);
  const float z = seat[0]->transform().position().z;
  Steps(e, 1);
  EXPECT_NEAR(seat[0]->transform().position().z - z, 0.2f, 1e-4);
  Steps(e, 200);  // 27 units take about 2.7 s
  EXPECT_EQ(ended, std::vector<vec3>{vec3(0, 0, 30)});
  EXPECT_FALSE(seat[0]->isMoved);
  EXPECT_NEAR(seat[0]->transform().position().z, 27.0f, 0.25f);
}

TEST_F(SwingTest, ADragTiltsTheSeatTwoDegreesAWorldUnitAndLettingGoTurnsItBackInThreeTenths) {
  Build(1);
  CharacterEvents::OnFlyStart.Raise();
  Input().Queue({0, InputEvent::Type::Down, vec2(100, 300)});
  Steps(e, 2);
  EXPECT_NEAR(Pitch(0), 0.0f, 1e-3);  // a finger held still tilts nothing
  Input().Queue({0, InputEvent::Type::Move, vec2(200, 300)});  // 100 px: 1 world unit
  Steps(e, 2);
  EXPECT_NEAR(Pitch(0), -2.0f, 0.05f);
  EXPECT_NEAR(seat[0]->transform().position().x, 0.0f, 1e-5);  // it flies where it flew
  Input().Queue({0, InputEvent::Type::Up, vec2(200, 300)});
  Steps(e, 1);
  EXPECT_TRUE(seat[0]->rotateTween().IsActive());
  Steps(e, 16);  // 0.3 s and a step
  EXPECT_NEAR(Pitch(0), 0.0f, 0.05f);
  EXPECT_FALSE(seat[0]->rotateTween().IsActive());
}

TEST_F(SwingTest, OneRunnerOnAnySwingStartsEverySeat) {
  Build(2);
  CharacterEvents::OnFlyStart.Raise();
  EXPECT_TRUE(seat[0]->isMoved);
  EXPECT_TRUE(seat[1]->isMoved);
  seat[1]->SetEnabled(false);  // a disabled seat does not hear the next one
  seat[1]->isMoved = false;
  CharacterEvents::OnFlyStart.Raise();
  EXPECT_FALSE(seat[1]->isMoved);
}

}  // namespace
