// The progress bar and its level numbers, the revive countdown, the celebration
// particles, the little tweens that start by themselves and the safe-area fit.
#include <string>
#include <vector>

#include "game/ui/effects.h"
#include "game/ui/result_controller.h"
#include "tests/game/ui/ui_fixture.h"

using namespace engine;
using namespace game;

namespace {

// Adds nothing to the shared fixture but the suite's name. Each test builds its own scene, lets
// game time run with Seconds and reads the outcome back by object name.
class EffectsTest : public ui_test::UiTest {};

// The runner starts at z 10 and the finish stands at z 110, so the way is 100 long and a place on
// it reads directly as a percentage. The two level texts are reached by the paths in the
// controller's fields, so renaming an object here means changing the path too.
constexpr const char* kProgressScene = R"({"objects": [
  {"name": "Runner", "tag": "Player", "transform": {"position": [0, 0, 10]}},
  {"name": "Finish", "tag": "FinishPoint", "transform": {"position": [0, 0, 110]}},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Slider"},
       {"type": "SliderProgressController", "fields": {"currentlevel": "Canvas/Current", "nextLevel": "Canvas/Next"}}]},
    {"name": "Current", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "Next", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]})";

// The first half reloads the scene per stored level. The second half moves the runner about in the
// scene that was loaded last.
TEST_F(EffectsTest, TheBarFillsWithTheWayCoveredAndShowsTheStoredLevel) {
  struct Levels {
    int stored;  // 0: a fresh install
    const char* current;
    const char* next;
  } levels[] = {{0, "1", "2"}, {7, "7", "8"}, {41, "41", "42"}};
  for (const Levels& k : levels) {
    // Clears the level left by the round before, so that the first case has no "NextLevel" key at
    // all and must show the defaults 1 and 2.
    engine.prefs().DeleteAll();
    if (k.stored) engine.prefs().SetInt("NextLevel", k.stored);
    engine.RegisterScene("Progress", [](Engine& e) { test_support::BuildScene(e, kProgressScene); });
    // The scene is loaded anew in each round, which gives the texts a new controller that meets
    // the level just stored.
    ASSERT_TRUE(engine.LoadSceneNow("Progress"));
    Seconds(0.1);
    EXPECT_EQ(Get<UIText>("Current")->text, k.current);
    EXPECT_EQ(Get<UIText>("Next")->text, k.next);
  }

  // Fetched after the loop, because each load replaces the scene and the bar with it.
  Slider* bar = Get<Slider>("Bar");
  EXPECT_EQ(bar->maxValue, 100.0f);  // the way from her start to the finish point
  EXPECT_EQ(bar->normalizedValue(), 0.0f);
  // The filled part is (z - 10) / 100: z 60 gives 0.5 and z 35 gives 0.25. Places past the finish
  // or behind the start are held at 1 and 0. The list ends by going from -5 to 35 after 140, so
  // the bar has to follow her present place and not the farthest one reached.
  struct Place {
    float z;
    float filled;
  } places[] = {{10, 0}, {60, 0.5f}, {110, 1}, {140, 1}, {-5, 0}, {35, 0.25f}};
  for (const Place& p : places) {
    Object("Runner")->transform().SetPosition(vec3(0, 0, p.z));
    Seconds(0.05);  // a physics step or two
    EXPECT_NEAR(bar->normalizedValue(), p.filled, 1e-5) << "at z " << p.z;
  }
}

// The number shown is the time left rounded down: after 0.5 s there are 4.5 s left, which reads
// "4". The samples fall on half seconds, well away from the moments where the digit changes, so a
// frame more or less does not alter them.
TEST_F(EffectsTest, TheReviveOfferCountsFiveSecondsOfGameTimeThenHidesItsButton) {
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Revive", "components": [{"type": "RectTransform"},
       {"type": "ReviveTimeController", "fields": {"outlineFiller": "Canvas/Revive/Ring", "timeText": "Canvas/Revive/Seconds",
                                                    "reviveButton": "Canvas/Revive/Button"}}],
     "children": [{"name": "Ring", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"type": "Filled"}}]},
                  {"name": "Seconds", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                  {"name": "Button", "components": [{"type": "RectTransform"}]}]}]}]})");
  std::vector<std::string> shown;
  auto note = [&] { shown.push_back(Get<UIText>("Seconds")->text); };
  Seconds(0.5);
  note();
  // 4.5 of 5 seconds are left, so the ring is filled to 0.9.
  EXPECT_NEAR(Get<UIImage>("Ring")->fillAmount, 0.9f, 1e-4);
  Seconds(1);
  note();
  Seconds(1);
  note();
  Object("Revive")->SetActive(false);  // hidden and shown again: it goes on, it does not start over
  Object("Revive")->SetActive(true);
  Seconds(1);
  note();
  Time::SetTimeScale(0);  // game time stands still, and so does the offer
  Seconds(2);
  note();
  // Running time is needed again for the rest. The two seconds at scale 0 do not count, so the
  // offer stands at 3.5 s here and at 4.5 s after the next step.
  Time::SetTimeScale(1);
  Seconds(1);
  note();
  EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1", "1", "0"}));
  // The text already reads "0" with half a second left, yet the button stays until the full five
  // seconds are over. The next two steps close in on that moment from both sides, at 4.95 s and
  // 5.05 s.
  EXPECT_TRUE(Shown("Button"));
  Seconds(0.45);
  EXPECT_TRUE(Shown("Button"));
  Seconds(0.1);
  EXPECT_FALSE(Shown("Button"));
}

// With no steady emission and one burst of five at time 0, the particle count tells how often each
// system was played: 5 after one play, 10 after two. This holds as long as the particles of the
// first burst are still alive at the end, about a second after it.
TEST_F(EffectsTest, EachWinPanelPlaysTheCelebrationAgain) {
  Build(R"({"objects": [
    {"name": "Celebration", "components": [{"type": "ParticlesController", "fields": {
       "particles": ["Celebration/Left", "Celebration/Right"]}}],
     "children": [
       {"name": "Left", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false, "looping": false,
          "duration": 0.2, "emissionRate": 0, "bursts": [{"time": 0, "count": 5}]}}]},
       {"name": "Right", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": false, "looping": false,
          "duration": 0.2, "emissionRate": 0, "bursts": [{"time": 0, "count": 5}]}}]}]}]})");
  Seconds(0.2);
  std::vector<ParticleSystem*> systems{Get<ParticleSystem>("Left"), Get<ParticleSystem>("Right")};
  // Neither system may start by itself, or the counts below would begin too high.
  for (ParticleSystem* p : systems) {
    EXPECT_FALSE(p->isPlaying());
  }
  ResultController::OnCreateParticles.Raise();
  // Longer than the systems' 0.2 s duration, so the first play is over when the event comes again.
  Seconds(0.5);
  for (ParticleSystem* p : systems) {
    EXPECT_EQ(p->particleCount(), 5);
  }
  ResultController::OnCreateParticles.Raise();
  Seconds(0.1);
  for (ParticleSystem* p : systems) {
    // The second play adds its burst to the five particles still in the air; it does not clear
    // them.
    EXPECT_EQ(p->particleCount(), 10);
  }
  Get<ParticlesController>("Celebration")->SetEnabled(false);  // no longer listening
  // Lets the second play run out, so that a further one would emit again and show as 15.
  Seconds(0.3);
  ResultController::OnCreateParticles.Raise();
  Seconds(0.1);
  for (ParticleSystem* p : systems) {
    EXPECT_EQ(p->particleCount(), 10);
  }
}

// Checks the three tweens at points where their values are easy to work out, then switches their
// objects off and on to see that nothing starts again.
TEST_F(EffectsTest, TheLittleTweensStartOnTheirOwnAndStayStillOnceDisabled) {
  Build(R"({"objects": [
    {"name": "Pulse", "components": [{"type": "TweenScaleLoop", "fields": {"endValue": [1.2, 1.2, 1], "duration": 0.5}}]},
    {"name": "Shine", "components": [{"type": "Shine", "fields": {"duration": 1, "mode": "FastBeyond360", "endValue": [0, 0, -360]}}]},
    {"name": "Rise", "components": [{"type": "Success", "fields": {"duration": 0.5, "endValue": 100}}]}]})");
  Transform& pulse = Object("Pulse")->transform();
  Transform& shine = Object("Shine")->transform();
  Transform& rise = Object("Rise")->transform();
  // The pulse began at its creation, the others a frame later, before their first frame.
  Seconds(0.25);
  // Half of the 0.5 s way from 1 to 1.2.
  EXPECT_NEAR(pulse.localScale().x, 1.1f, 0.01f);
  // Brings the two later tweens to a quarter second of their own time. Shine is then at -90
  // degrees, which reads as 270, and Rise is halfway to 100.
  Seconds(1.0 / 60);
  EXPECT_NEAR(shine.localEulerAngles().z, 270.0f, 2.0f);  // a quarter turn the negative way
  EXPECT_NEAR(rise.localPosition().y, 50.0f, 2.0f);
  // The pulse is now a quarter second into its return, so it passes the same 1.1 again. Shine has
  // turned -270 degrees, read as 90.
  Seconds(0.5);
  EXPECT_NEAR(pulse.localScale().x, 1.1f, 0.01f);       // on its way back
  EXPECT_NEAR(shine.localEulerAngles().z, 90.0f, 2.0f);  // three quarters
  EXPECT_EQ(rise.localPosition().y, 100.0f);             // once, and there it stays
  Seconds(0.5);
  EXPECT_EQ(rise.localPosition().y, 100.0f);

  // Switched off and on again, each keeps where it was: they start only once.
  for (const char* name : {"Pulse", "Shine", "Rise"}) {
    Object(name)->SetActive(false);
    Object(name)->SetActive(true);
  }
  // Taken after the switching, so the comparison covers just the time that follows. A Shine still
  // running would turn by 144 degrees in those 0.4 s.
  const vec3 scale = pulse.localScale();
  const quat turn = shine.localRotation();
  Seconds(0.4);
  EXPECT_EQ(pulse.localScale(), scale);
  EXPECT_EQ(shine.localRotation(), turn);
}

TEST_F(EffectsTest, TheSafeAreaSetsTheAnchorsToTheDevicesSafeRectangle) {
  // The anchors are the rectangle's edges divided by the screen size. For the notch, 48 / 960 =
  // 0.05 below and (48 + 864) / 960 = 0.95 above; for the sides, 27 / 540 = 0.05 and (27 + 486) /
  // 540 = 0.95.
  struct Case {
    const char* name;
    vec4 area;  // x, y, width, height in pixels of a 540 x 960 screen
    vec2 min, max;
  } cases[] = {
      {"a plain screen", vec4(0, 0, 540, 960), vec2(0, 0), vec2(1, 1)},
      {"a notch above and a bar below", vec4(0, 48, 540, 864), vec2(0, 0.05f), vec2(1, 0.95f)},
      {"landscape cut-outs at the sides", vec4(27, 0, 486, 960), vec2(0.05f, 0), vec2(0.95f, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Set before the scene is built, so the result does not depend on a later change of the area
    // being noticed.
    engine.screen().safeArea = k.area;
    // The anchors begin at 0.3 and 0.4, values no case expects, so a component that did nothing
    // would fail even on the plain screen.
    Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Safe", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.3, 0.3], "anchorMax": [0.4, 0.4]}},
                                      {"type": "SafeArea"}]}]}]})");
    const RectTransform* rt = Get<RectTransform>("Safe");
    EXPECT_NEAR(rt->anchorMin.x, k.min.x, 1e-6);
    EXPECT_NEAR(rt->anchorMin.y, k.min.y, 1e-6);
    EXPECT_NEAR(rt->anchorMax.x, k.max.x, 1e-6);
    EXPECT_NEAR(rt->anchorMax.y, k.max.y, 1e-6);
    // The next round builds objects of the same names, so this canvas goes first and a little time
    // passes for it to be removed.
    engine.Destroy(Object("Canvas"));
    Seconds(0.02);
  }
}

}  // namespace
