// Static events and routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
using test_support::StepFrames;

namespace {

// Checks how an event delivers to its handlers while the set of subscribers changes under it, and
// how routines wait, resume and end. A Listener logs what it hears and can drop or add a handler
// on ev from inside its own call, so the log shows who was reached and in what order. The routine
// tests read a component's log in the same way, but step an Engine by hand with chosen frame
// lengths, so each expected entry rests on how much game, real or physics time has passed.
struct Listener {
  std::vector<std::string>* log;
  std::string name;
  Event<int>* ev = nullptr;
  Listener* other = nullptr;
  void Hear(int v) { log->push_back(name + ":" + std::to_string(v)); }
  void HearAndDropOther(int v) {
    Hear(v);
    if (other) ev->Unsubscribe(other, &Listener::Hear);
  }
  void HearAndAddOther(int v) {
    Hear(v);
    if (other) ev->Subscribe(other, &Listener::Hear);
  }
  void HearAndDropSelf(int v) {
    Hear(v);
    ev->Unsubscribe(this, &Listener::HearAndDropSelf);
  }
};

TEST(EventTest, SubscribeUnsubscribeAndChangesDuringARaise) {
  Engine e;
  Event<int> ev;
  std::vector<std::string> log;
  Listener a{&log, "a", &ev}, b{&log, "b", &ev}, c{&log, "c", &ev};
  ev.Raise(1);  // nobody listens: nothing happens
  EXPECT_FALSE(ev.HasSubscribers());

  a.other = &b;
  // Subscription order is call order here: a must come before b, or b would hear the raise before
  // a could drop it.
  ev.Subscribe(&a, &Listener::HearAndDropOther);
  ev.Subscribe(&b, &Listener::Hear);
  ev.Subscribe(&c, &Listener::HearAndDropSelf);
  ev.Raise(2);  // a drops b before b's turn; c drops itself
  EXPECT_EQ(log, (std::vector<std::string>{"a:2", "c:2"}));
  EXPECT_EQ(ev.Count(), 1u);

  log.clear();
  ev.Unsubscribe(&a, &Listener::HearAndDropOther);
  c.other = &b;
  ev.Subscribe(&c, &Listener::HearAndAddOther);
  ev.Raise(3);  // b added during the raise hears the next one
  EXPECT_EQ(log, (std::vector<std::string>{"c:3"}));
  log.clear();
  ev.Unsubscribe(&c, &Listener::HearAndAddOther);
  ev.Raise(4);
  EXPECT_EQ(log, (std::vector<std::string>{"b:4"}));
  // Unsubscribing a handler that was never subscribed, or another method of the same owner, changes nothing.
  ev.Unsubscribe(&b, &Listener::HearAndDropSelf);
  // A subscription is matched by owner and method together. b is subscribed with Hear and a no
  // longer at all, so neither call finds a match and the count stays 1.
  ev.Unsubscribe(&a, &Listener::Hear);
  EXPECT_EQ(ev.Count(), 1u);
}

TEST(EventTest, StaticEventsEmptyAtEachProgramRun) {
  // Static, so it outlives both engines below. The handler from the first run must be gone once
  // the second Engine exists, which keeps calls at 1.
  static Event<> onStart;
  static int calls = 0;
  {
    Engine e;
    onStart.Subscribe(+[] { ++calls; });
    onStart.Raise();
  }
  Engine fresh;
  onStart.Raise();
  EXPECT_EQ(calls, 1);
}

class Runner : public Component {
 public:
  std::vector<std::string> log;
  // Logs one entry after each kind of wait, so the last entry tells which wait the routine has got
  // past.
  Routine Waits() {
    log.push_back("begin");
    co_await WaitForSeconds(0.1f);
    log.push_back("game");
    co_await WaitForSecondsRealtime(0.1f);
    log.push_back("real");
    co_await NextFrame();
    log.push_back("frame");
    co_await WaitForFixedUpdate();
    log.push_back("step");
    co_await Nested();
    log.push_back("after-nested");
  }
  Routine Nested() {
    log.push_back("nested");
    co_await NextFrame();
    log.push_back("nested-done");
  }
  Routine Forever() {
    for (;;) {
      log.push_back("tick");
      co_await NextFrame();
    }
  }
};

TEST(RoutineTest, EachWaitResumesAtItsTime) {
  Engine e;
  Runner* r = e.CreateObject("r")->AddComponent<Runner>();
  r->StartRoutine(r->Waits());
  EXPECT_EQ(r->log, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
  auto frames = [&](int n, double dt) { StepFrames(e, n, dt); };
  frames(5, 0.016);  // 0.08 s
  EXPECT_EQ(r->log.back(), "begin");
  frames(2, 0.016);
  EXPECT_EQ(r->log.back(), "game");
  // 6 x 0.016 = 0.096 s, just short of the 0.1 s wait; the seventh frame brings it to 0.112 s.
  frames(6, 0.016);  // real time counts from the frame the game-time wait ended
  EXPECT_EQ(r->log.back(), "game");
  frames(1, 0.016);
  ASSERT_EQ(r->log.back(), "real");
  frames(1, 0.016);
  EXPECT_EQ(r->log.back(), "frame");
  // Two entries arrive in this frame: "step" when the physics wait ends, then "nested", because an
  // awaited routine runs to its own first wait at once.
  frames(1, 0.03);  // one physics step
  EXPECT_EQ(r->log.back(), "nested");
  frames(1, 0.001);
  EXPECT_EQ(r->log.back(), "nested-done");
  // The outer routine goes on one frame after the nested one finishes, not in the same frame.
  frames(1, 0.001);
  EXPECT_EQ(r->log.back(), "after-nested");
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST(RoutineTest, TimeScaleZeroHoldsGameWaitsButNotRealOnes) {
  Engine e;
  Runner* game = e.CreateObject("g")->AddComponent<Runner>();
  Runner* real = e.CreateObject("r")->AddComponent<Runner>();
  e.time().timeScale = 0;
  // The component is passed as a parameter, not captured: a coroutine keeps copies of its
  // parameters, while captures would die with the temporary lambda at the end of this statement.
  game->StartRoutine([](Runner* self) -> Routine {
    co_await WaitForSeconds(0.05f);
    self->log.push_back("game");
  }(game));
  real->StartRoutine([](Runner* self) -> Routine {
    co_await WaitForSecondsRealtime(0.05f);
    self->log.push_back("real");
  }(real));
  StepFrames(e, 10, 0.016);
  EXPECT_TRUE(game->log.empty());
  EXPECT_EQ(real->log, (std::vector<std::string>{"real"}));
  e.time().timeScale = 1;
  StepFrames(e, 4, 0.016);
  EXPECT_EQ(game->log, (std::vector<std::string>{"game"}));
}

TEST(RoutineTest, RoutinesStopWithTheirOwner) {
  Engine e;
  GameObject* go = e.CreateObject("r");
  Runner* r = go->AddComponent<Runner>();
  r->StartRoutine(r->Forever());
  e.Frame(0.01);
  // One tick from StartRoutine itself and one from the frame.
  EXPECT_EQ(r->log.size(), 2u);
  // Disabling ends the routine for good and does not pause it: the count drops to 0, and enabling
  // again does not bring it back.
  r->SetEnabled(false);
  e.Frame(0.01);
  EXPECT_EQ(r->log.size(), 2u);
  EXPECT_EQ(e.routineCount(), 0u);
  r->SetEnabled(true);
  const RoutineHandle h = r->StartRoutine(r->Forever());
  r->StopRoutine(h);
  e.Frame(0.01);
  // The third tick came from the immediate start; stopping before the frame prevents a fourth.
  EXPECT_EQ(r->log.size(), 3u);
  r->StartRoutine(r->Forever());
  Destroy(go);
  e.Frame(0.01);
  EXPECT_EQ(e.routineCount(), 0u);
  // Starting on a disabled component is refused with an error line.
  Runner* off = e.CreateObject("off")->AddComponent<Runner>();
  off->SetEnabled(false);
  LogCapture log;
  EXPECT_FALSE(off->StartRoutine(off->Forever()));
  EXPECT_EQ(log.ErrorCount(), 1);
}

TEST(RoutineTest, ARoutineThatDisablesItsOwnerEndsCleanly) {
  Engine e;
  Runner* r = e.CreateObject("r")->AddComponent<Runner>();
  r->StartRoutine([](Runner* self) -> Routine {
    co_await NextFrame();
    self->log.push_back("before");
    // Deactivating the owner does not cut off the step that is running. The routine goes on to its
    // next co_await and is not resumed from there.
    self->gameObject().SetActive(false);
    self->log.push_back("rest of the step");
    co_await NextFrame();
    self->log.push_back("never");
  }(r));
  StepFrames(e, 3, 0.01);
  EXPECT_EQ(r->log, (std::vector<std::string>{"before", "rest of the step"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

}  // namespace
