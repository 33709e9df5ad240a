// Switching scenes behind the fading cover.
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "prototype/scene_loader/scene_loader.h"
#include "tests/support/support.h"

using namespace engine;
using namespace Prototype::SceneLoaderCore;
using namespace Prototype::SceneLoaderCore::Helpers;

namespace {

// Drives scene switches frame by frame and checks the cover, the log and the active scene at
// chosen times. SwitchToScene logs its target and starts a fade-in of about half a second; at full
// cover the target loads, and the cover, which outlives the load, fades out again. Loading
// "Startup" fills the loader and fader pointers, so they and alpha() are usable only after it, and
// showLogo must be set before it. Tests register a scene name again to swap its content.
class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The builder runs when "Startup" is loaded, not here, so it sees the value showLogo has at
    // that time.
    engine.RegisterScene("Startup", [this](Engine& e) {
      GameObject* root = e.CreateObject("Loader");
      loader = root->AddComponent<SceneLoader>();
      loader->showLogo = showLogo;
      loader->firstScene = "Game";
      loader->logoScene = "Logo";
      GameObject* fade = e.CreateObject("Fader", &root->transform());
      // The high order puts the cover above the scenes' own canvases, which the test with the taps
      // depends on.
      fade->AddComponent<Canvas>()->sortingOrder = 100;
      fader = fade->AddComponent<UIFader>();
      GameObject* cover = e.CreateObject("Cover", &fade->transform());
      cover->AddComponent<RectTransform>();
      cover->AddComponent<UIImage>()->color = Color(0, 0, 0, 1);
      cover->AddComponent<CanvasGroup>()->alpha = 0;
    });
    engine.RegisterScene("Logo", [](Engine& e) { e.CreateObject("LogoThing"); });
    engine.RegisterScene("Game", [](Engine& e) { e.CreateObject("GameThing"); });
    engine.RegisterScene("Other", [](Engine& e) { e.CreateObject("OtherThing"); });
  }
  void Run(double seconds) { test_support::StepSeconds(engine, seconds, 0.02); }
  float alpha() const { return fader->uiElement->alpha; }
  const std::string& scene() const { return engine.activeScene().name; }

  Engine engine;
  SceneLoader* loader = nullptr;
  UIFader* fader = nullptr;
  bool showLogo = true;
};

TEST_F(SceneLoaderTest, TheLogoComesFirstThenTheFirstSceneBehindTheCover) {
  LogCapture log;
  ASSERT_TRUE(engine.LoadSceneNow("Startup"));
  Run(0.02);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"We want to go on scene: <<Logo>>"}));
  // 0.02 + 0.24 = 0.26 seconds, about the middle of the fade-in, hence an alpha near 0.5.
  Run(0.24);
  EXPECT_NEAR(alpha(), 0.5f, 0.05f);
  EXPECT_EQ(scene(), "Startup");
  // Now at 0.56 seconds: the fade-in has ended and the uncovering has only begun, so alpha is
  // still high.
  Run(0.3);
  EXPECT_EQ(scene(), "Logo");  // loaded at full cover
  EXPECT_NE(engine.Find("Fader"), nullptr);  // the cover survives and uncovers the new scene
  EXPECT_GT(alpha(), 0.5f);
  Run(0.6);
  EXPECT_FLOAT_EQ(alpha(), 0.0f);
  // This "Logo" scene holds no LogoScript, so the test itself has to ask for the next scene.
  SceneLoader::Instance.get()->SwitchToScene(SceneLoader::Instance.get()->firstScene);
  Run(0.6);
  EXPECT_EQ(scene(), "Game");
  EXPECT_EQ(engine.Find("LogoThing"), nullptr);
}

TEST_F(SceneLoaderTest, TwoSwitchesBeforeTheFadeEndsBothLoadTheLatestTarget) {
  showLogo = false;
  int gameLoads = 0, otherLoads = 0;
  engine.RegisterScene("Game", [&](Engine&) { ++gameLoads; });
  engine.RegisterScene("Other", [&](Engine&) { ++otherLoads; });
  engine.LoadSceneNow("Startup");  // its start asks for "Game"
  Run(0.1);
  // The target changes at once, but each request runs its own fade, one from 0 to about 0.5
  // seconds and one from 0.1 to about 0.6. The checks at 0.54 and 0.74 therefore see one load and
  // then two, both of "Other".
  loader->SwitchToScene("Other");
  Run(0.44);  // the first fade-in has ended
  EXPECT_EQ(otherLoads, 1);
  Run(0.2);  // and the second
  EXPECT_EQ(otherLoads, 2);
  EXPECT_EQ(gameLoads, 0);
  EXPECT_EQ(scene(), "Other");
}

TEST_F(SceneLoaderTest, ASwitchDuringAFadeOutStillEndsAtFullCoverAndLoads) {
  showLogo = false;
  engine.LoadSceneNow("Startup");
  Run(0.6);
  ASSERT_EQ(scene(), "Game");
  Run(0.2);  // the fade-out is under way
  const float mid = alpha();
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  loader->SwitchToScene("Other");
  // Starting from partial cover must not lose the load: one fade-in's time is enough to reach it.
  Run(0.52);
  EXPECT_EQ(scene(), "Other");
}

TEST_F(SceneLoaderTest, TheCoverLiftsOnRealTimeOverAPausedSceneAndThenLetsTapsThrough) {
  // A first scene that waits for its start tap at time-scale 0, under a full-screen button.
  int taps = 0;
  engine.RegisterScene("Game", [&taps](Engine& e) {
    // Set while the scene is being built, so the uncovering runs with game time stopped; a
    // fade-out counted in game time would leave the cover in place and block the start tap for
    // good.
    Time::SetTimeScale(0);
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* start = e.CreateObject("Start", &canvas->transform());
    auto* rt = start->AddComponent<RectTransform>();
    // Anchors at 0 and 1 with no extra size stretch the button over its whole canvas, so a tap at
    // the centre hits it unless something above takes the tap.
    rt->anchorMin = vec2(0);
    rt->anchorMax = vec2(1);
    rt->sizeDelta = vec2(0);
    start->AddComponent<UIImage>();
    start->AddComponent<Button>()->onPointerDown.AddListener([&taps] { ++taps; });
  });
  showLogo = false;
  engine.LoadSceneNow("Startup");
  const vec2 centre(Screen::width() * 0.5f, Screen::height() * 0.5f);
  // Press and release go into separate frames, with two frames of 0.02 after each. The button
  // counts the press.
  auto tap = [&] {
    engine.System<InputSystem>().Queue({0, InputEvent::Type::Down, centre});
    Run(0.04);
    engine.System<InputSystem>().Queue({0, InputEvent::Type::Up, centre});
    Run(0.04);
  };
  Run(0.6);  // the fade-in, then the load
  ASSERT_EQ(scene(), "Game");
  EXPECT_GT(alpha(), 0.5f);
  tap();  // the cover still over the scene takes it
  EXPECT_EQ(taps, 0);
  Run(0.6);
  EXPECT_EQ(alpha(), 0.0f);
  tap();
  EXPECT_EQ(taps, 1);
  Time::SetTimeScale(1);
}

TEST_F(SceneLoaderTest, ASecondLoaderStartsItsOwnFadeButTheRegisteredOneLoads) {
  showLogo = false;
  engine.LoadSceneNow("Startup");
  SceneLoader* first = loader;
  GameObject* extra = engine.CreateObject("Second Loader");
  auto* second = extra->AddComponent<SceneLoader>();
  second->firstScene = "Other";
  EXPECT_EQ(SceneLoader::Instance.get(), first);
  // Opened before the first frame: the loaders ask for their scenes once frames run, not when they
  // are created, so both lines are caught.
  LogCapture log;
  Run(0.1);
  EXPECT_EQ(second->GetTargetScene(), "Other");  // read while it lives: the load destroys it
  Run(0.5);
  EXPECT_EQ(log.Count("We want to go on scene: <<Game>>"), 1);
  EXPECT_EQ(log.Count("We want to go on scene: <<Other>>"), 1);
  EXPECT_EQ(scene(), "Game");  // both fade-ins load the registered loader's target
}

TEST_F(SceneLoaderTest, AHookHoldsTheLoadUntilItCallsItsContinuation) {
  showLogo = false;
  std::function<void()> held;
  // The subscriber receives the rest of the switch as a function, and the load waits until that is
  // called. Keeping it leaves the old scene under full cover even after 1.0 second, about twice
  // the fade-in.
  UIFader::OnCompleteFade.Subscribe(this, [&](std::function<void()> next) { held = std::move(next); });
  engine.LoadSceneNow("Startup");
  Run(1.0);
  EXPECT_EQ(scene(), "Startup");
  EXPECT_FLOAT_EQ(alpha(), 1.0f);
  // Calling an empty std::function throws, so the test stops here if the hook never ran.
  ASSERT_TRUE(held);
  held();
  Run(0.04);
  EXPECT_EQ(scene(), "Game");
}

TEST_F(SceneLoaderTest, FadeContentEnablerHidesTheChildrenWhenEnabled) {
  GameObject* panel = engine.CreateObject("Panel");
  GameObject* a = engine.CreateObject("a", &panel->transform());
  GameObject* b = engine.CreateObject("b", &panel->transform());
  // Switched off first, so that adding the component does not enable it yet; SetActive(true) is
  // then the step that hides the children.
  panel->SetActive(false);
  auto* enabler = panel->AddComponent<FadeContentEnabler>();
  panel->SetActive(true);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  enabler->EnableChildren(true);
  EXPECT_TRUE(a->activeSelf() && b->activeSelf());
}

}  // namespace

namespace {

using Prototype::GoToSceneButton;
using Prototype::LogoScript;

TEST_F(SceneLoaderTest, TheLogoWaitsOnRealTimeEvenAtTimeScaleZero) {
  engine.RegisterScene("Logo", [](Engine& e) { e.CreateObject("Logo")->AddComponent<LogoScript>()->time = 1.0f; });
  engine.LoadSceneNow("Startup");
  Run(0.6);
  ASSERT_EQ(scene(), "Logo");
  Time::SetTimeScale(0);  // the fade stands still, the logo's timer does not
  LogCapture log;
  // 1.1 seconds outlast the logo's 1.0, so the switch is requested and logged. Its fade-in counts
  // game time, unlike the fade-out, and cannot reach full cover while the scale is 0.
  Run(1.1);
  EXPECT_EQ(log.Count("We want to go on scene: <<Game>>"), 1);
  EXPECT_EQ(scene(), "Logo");  // the fade-in waits for game time
  Time::SetTimeScale(1);
  Run(0.6);
  EXPECT_EQ(scene(), "Game");
}

TEST_F(SceneLoaderTest, ALogoLeftEarlyDoesNotSwitch) {
  engine.RegisterScene("Logo", [](Engine& e) { e.CreateObject("Logo")->AddComponent<LogoScript>(); });
  engine.LoadSceneNow("Startup");
  Run(0.6);
  ASSERT_EQ(scene(), "Logo");
  // Deactivating the object is enough to end the wait; it need not be destroyed. The log opens
  // afterwards and must stay free of the request.
  engine.Find("Logo")->SetActive(false);
  LogCapture log;
  Run(2);
  EXPECT_EQ(log.Count("We want to go on scene: <<Game>>"), 0);
}

TEST_F(SceneLoaderTest, AGoToSceneButtonCentresItsPivotAndSwitchesOnEachClick) {
  showLogo = false;
  engine.LoadSceneNow("Startup");
  // Long enough for the fade-in, the load and the fade-out together.
  Run(1.2);
  ASSERT_EQ(scene(), "Game");
  GameObject* canvas = engine.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go;
  {
    Engine::ConstructionScope scope(engine);
    go = engine.CreateObject("Go", &canvas->transform());
    auto* rt = go->AddComponent<RectTransform>();
    // Moving the pivot from the corner to the centre must shift the position by half the size, 200
    // / 2 = 100 and 100 / 2 = 50, so that the rectangle stays where it was. No frame runs before
    // the checks, so this has to be done by the end of the scope.
    rt->pivot = vec2(0);
    rt->sizeDelta = vec2(200, 100);
    go->AddComponent<UIImage>();
    go->AddComponent<Button>();
    go->AddComponent<GoToSceneButton>()->target = "Other";
  }
  auto* rt = go->GetComponent<RectTransform>();
  EXPECT_EQ(rt->pivot, vec2(0.5f));
  EXPECT_EQ(rt->anchoredPosition, vec2(100, 50));
  LogCapture log;
  // No frame passes between the two clicks, so the second is accepted while the first switch is
  // still pending.
  go->GetComponent<Button>()->onClick.Invoke();
  go->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(log.Count("We want to go on scene: <<Other>>"), 2);
}

}  // namespace

namespace {

TEST_F(SceneLoaderTest, AClickSoundPlaysOncePerClickOnItsElement) {
  GameObject* canvas = engine.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = engine.CreateObject("Button", &canvas->transform());
  go->AddComponent<RectTransform>()->sizeDelta = vec2(200, 200);
  go->AddComponent<UIImage>();
  go->AddComponent<Button>();
  go->AddComponent<Prototype::ButtonClickSound>();
  LogCapture log;
  engine.Frame(0.02);
  const vec2 centre(Screen::width() * 0.5f, Screen::height() * 0.5f);
  // A press and a release in separate frames make one click. Two rounds queue four events and must
  // give two sounds, not four.
  for (int i = 0; i < 2; ++i) {
    Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Down, centre});
    engine.Frame(0.02);
    Engine::Current().System<InputSystem>().Queue({0, InputEvent::Type::Up, centre});
    engine.Frame(0.02);
  }
  // The sound library is empty here, so each play reports the missing clip: once per click.
  EXPECT_EQ(log.Count("Не знайдено звука"), 2);
}

}  // namespace
