// The result panels: the settings pause and its time-scale, the start, fail and win
// panels with their sound, and the win's delay on game time.
#include <algorithm>
#include <vector>

#include "game/flow/game_manager.h"
#include "game/ui/result_controller.h"
#include "prototype/audio/audio_layer.h"
#include "tests/game/ui/ui_fixture.h"

using namespace engine;
using namespace game;
using Prototype::AudioCore::AudioController;

namespace {

// Holds one canvas with the result controller and bare objects for its panels. The tests drive it
// through direct calls or GameManager's events and judge it by which objects are shown, by the
// time scale and by the number of celebration events.
class ResultTest : public ui_test::UiTest {
 protected:
  // The panels for fail, win and settings and the progress bar start hidden, as the tests expect
  // to see them appear. The short run at the end lets the scene start, music included, and leaves
  // the level before its tap.
  ResultTest() {
    Build(R"({"objects": [
      {"name": "Audio", "components": [{"type": "AudioCoreInit"}]},
      {"name": "GameManager", "components": [{"type": "GameManager"}, {"type": "TapToPlay"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "ResultController", "fields": {
         "panelFail": "Canvas/Fail", "panelWin": "Canvas/Win", "panelInGame": "Canvas/InGame",
         "swipeToPlay": "Canvas/Prompt", "sliderProgress": "Canvas/InGame/Progress", "setings": "Canvas/Settings",
         "bttnSetings": "Canvas/InGame/SettingsButton", "coins": "Canvas/InGame/Coins"}}],
       "children": [
         {"name": "Prompt"},
         {"name": "InGame", "children": [{"name": "Progress", "active": false}, {"name": "SettingsButton"}, {"name": "Coins"}]},
         {"name": "Fail", "active": false}, {"name": "Win", "active": false}, {"name": "Settings", "active": false}]}]})");
    results = Get<ResultController>("Canvas");
    ResultController::OnCreateParticles.Subscribe(this, [this] { ++particles; });
    Seconds(0.1);
  }

  ResultController* results = nullptr;
  // Counts the celebration events. One comes with each showing of the win panel, so this also
  // tells two showings apart from one.
  int particles = 0;
};

// The settings button notes in isStarted whether time ran at scale 1 when it was pressed, and
// Continue goes back to 1 only if it did. At scale 0.5 nothing is noted, so the sequence "oc" ends
// at 0.
TEST_F(ResultTest, TheSettingsPauseRestoresOnlyATimeScaleOfOne) {
  struct Case {
    const char* name;
    float scale;          // before the first press
    const char* presses;  // o: the settings button, c: continue
    bool started;
    float after;
  } cases[] = {
      {"before the tap", 0, "oc", false, 0},          // the level still waits for the tap
      {"while playing", 1, "oc", true, 1},
      {"opened twice while playing", 1, "ooc", true, 1},  // the second press cannot leave it paused
      {"continue without opening, before the tap", 0, "c", false, 0},
      {"continue without opening, while playing", 1, "c", false, 1},
      {"slowed by something else", 0.5f, "oc", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one controller, and Continue leaves isStarted set, so a case after "oc" at
    // scale 1 would otherwise begin with the old answer.
    results->isStarted = false;
    Time::SetTimeScale(k.scale);
    for (const char* p = k.presses; *p; ++p) {
      if (*p == 'o') {
        results->BttnSettings();
        EXPECT_TRUE(Shown("Settings"));
        EXPECT_EQ(Time::timeScale(), 0.0f);
      } else {
        results->Continue();
      }
    }
    // In "ooc" the second press finds the scale already at 0 and must not overwrite the noted
    // true.
    EXPECT_EQ(results->isStarted, k.started);
    EXPECT_EQ(Time::timeScale(), k.after);
    EXPECT_FALSE(Shown("Settings"));
  }
}

TEST_F(ResultTest, TheTapSwapsThePromptForTheBarAndAFailSilencesAllButTheLoss) {
  EXPECT_TRUE(AudioController::IsSoundPlaying("music_runner"));
  // Calls the component directly, so no pointer input takes part in this test.
  GameManager::instance->GetComponent<TapToPlay>()->Tap();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FALSE(Shown("Prompt"));
  EXPECT_TRUE(Shown("Progress"));
  // The settings button and the coins are put away for the run; a win brings them back.
  EXPECT_FALSE(Shown("SettingsButton"));
  EXPECT_FALSE(Shown("Coins"));

  // No time is stepped after the fail: the sounds and panels must have changed by the time the
  // call returns, unlike a win, which waits.
  GameManager::instance->Fail();
  EXPECT_FALSE(AudioController::IsSoundPlaying("music_runner"));
  EXPECT_TRUE(AudioController::IsSoundPlaying("lose"));
  EXPECT_TRUE(Shown("Fail"));
  EXPECT_FALSE(Shown("InGame"));
  EXPECT_FALSE(Shown("Win"));
}

// The delay is one second of game time. It is pinned down by a look at 0.9 s and another at 1.1 s
// after the pause ends.
TEST_F(ResultTest, AWinWaitsItsDelayOnGameTimeAndStandsStillWhileTheSettingsPause) {
  GameManager::instance->GetComponent<TapToPlay>()->Tap();
  results->BttnSettings();  // paused from a running game
  GameManager::instance->Win();
  // Three times the delay, but at time scale 0, so none of it is used up.
  Seconds(3);
  EXPECT_FALSE(Shown("Win"));
  results->Continue();
  Seconds(0.9);
  EXPECT_FALSE(Shown("Win"));
  EXPECT_EQ(particles, 0);
  Seconds(0.2);
  EXPECT_TRUE(Shown("Win"));
  EXPECT_FALSE(Shown("Progress"));
  EXPECT_TRUE(Shown("Coins"));
  EXPECT_TRUE(Shown("SettingsButton"));
  EXPECT_EQ(particles, 1);
}

// Each case sends its wins at set times, may disable the controller on the way, and then counts
// how many showings came through.
TEST_F(ResultTest, PendingWinsAgainstDisablingAndAFail) {
  struct Case {
    const char* name;
    std::vector<double> wins;  // seconds from now at which OnWin(1) comes
    double disableAt;          // never when negative
    bool failAfter;
    int shown;                 // panels shown, as particles raised
  } cases[] = {
      {"one win", {0}, -1, false, 1},
      {"disabled during the delay", {0}, 0.5, false, 0},
      {"two wins before the first has run", {0, 0.3}, -1, false, 2},
      // The first win's call dies with the second's: a disabled controller shows nothing.
      {"two wins, disabled before either has run", {0, 0.3}, 0.6, false, 0},
      {"a fail after the win has started", {0}, -1, true, 1},
  };
  // One tap serves the whole list: it sets time running, and the delays need that.
  GameManager::instance->GetComponent<TapToPlay>()->Tap();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The controller and its panels outlive a case, so what the last one showed, disabled or
    // counted is undone here.
    for (const char* panel : {"Win", "Fail"}) Object(panel)->SetActive(false);
    results->SetEnabled(true);
    particles = 0;
    double now = 0;
    // Steps up to a moment counted from the start of the case. A moment already reached steps
    // nothing, and the clock never goes back.
    auto until = [&](double t) {
      if (t > now) Seconds(t - now);
      now = std::max(now, t);
    };
    for (const double at : k.wins) {
      until(at);
      // Raised on the event itself, which lets the test choose the delay and send a second win
      // while the first is waiting.
      GameManager::OnWin.Raise(1.0f);
      if (k.failAfter) GameManager::OnFail.Raise();
    }
    if (k.disableAt >= 0) {
      until(k.disableAt);
      results->SetEnabled(false);
    }
    // Half a second more than the delay, counted from the last event, so a call still pending
    // would have run.
    until(now + 1.5);
    EXPECT_EQ(particles, k.shown);
    // A fail does not call off a win already on its way: in that case both panels end up shown.
    EXPECT_EQ(Shown("Win"), k.shown > 0);
    EXPECT_EQ(Shown("Fail"), k.failAfter);
  }
}

}  // namespace
