// Single tweens driven by the frame loop: timing, options, loops, clocks,
// callbacks, kills and handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/tween.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Drives tweens through an Engine one frame at a time and checks the values they write, the
// callbacks they make and the state their handles report. A tween is made, set up by chained
// calls, and then moved by later frames; it reads its start value when it starts and not when it
// is made. Frame times such as 0.25 and 0.125 are exact in binary, so several results are compared
// without a tolerance. Tests that need a fresh default ease or a fresh set of tweens build another
// Engine, since those belong to the running engine and not to a handle.
void Frames(Engine& e, int frames, double dt) { test_support::StepFrames(e, frames, dt); }

// A quaternion and its negative are the same rotation, so the sign of the dot product is dropped.
// The inputs have to be unit length for the limit to mean anything.
bool SameRotation(const quat& a, const quat& b) { return std::abs(glm::dot(a, b)) > 1 - 1e-5f; }

struct Probe {
  std::vector<std::string> events;
  // The callback points back to this Probe, so the Probe has to outlive the tween's calls and must
  // not be moved.
  std::function<void()> Note(const std::string& what) {
    return [this, what] { events.push_back(what); };
  }
};

TEST(TweenTest, MovesOverItsDurationStartingInTheNextFrame) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  Probe p;
  const Tween tw = DoMove(t, {8, 0, -4}, 1.0f)
                       .SetEase(Ease::Linear)
                       .OnStart(p.Note("start"))
                       .OnComplete(p.Note("complete"))
                       .OnKill(p.Note("kill"));
  EXPECT_TRUE(tw.IsPlaying());
  EXPECT_EQ(t->position(), vec3(0));  // nothing moves before the first update
  e.Frame(0.25);
  // A quarter of the way: 8 * 0.25 = 2 and -4 * 0.25 = -1.
  EXPECT_EQ(t->position(), vec3(2, 0, -1));
  EXPECT_EQ(p.events, std::vector<std::string>{"start"});
  Frames(e, 3, 0.25);
  EXPECT_EQ(t->position(), vec3(8, 0, -4));
  // A tween that ends by itself also reports a kill, after its completion; cleanup put in OnKill
  // runs in both cases.
  EXPECT_EQ(p.events, (std::vector<std::string>{"start", "complete", "kill"}));
  EXPECT_FALSE(tw.IsActive());
  EXPECT_FALSE(tw.IsPlaying());
  EXPECT_EQ(ActiveTweenCount(), 0);
}

TEST(TweenTest, UpdatesAfterPerFrameCallsAndBeforeLateUpdate) {
  // Reads x before and after the tweens of the same frame, which shows their place between Update
  // and LateUpdate.
  struct Watcher : Component {
    float seenInUpdate = -1, seenInLate = -1;
    Tween made;
    void Update() override {
      seenInUpdate = transform().position().x;
      // A tween made here first moves in the next frame.
      if (!made.IsActive() && transform().position().x == 0) made = DoMoveX(&transform(), 4, 1).SetEase(Ease::Linear);
    }
    void LateUpdate() override { seenInLate = transform().position().x; }
  };
  Engine e;
  auto* w = e.CreateObject("w")->AddComponent<Watcher>();
  // Update makes the tween in this frame, and LateUpdate still sees 0: a new tween waits a frame.
  e.Frame(0.25);
  EXPECT_EQ(w->seenInLate, 0.0f);
  e.Frame(0.25);
  // In the second frame Update runs ahead of the tween and reads 0, while LateUpdate reads 4 *
  // 0.25 = 1.
  EXPECT_EQ(w->seenInUpdate, 0.0f);
  EXPECT_EQ(w->seenInLate, 1.0f);
}

TEST(TweenTest, TakesItsStartValueWhenItStartsAfterTheDelay) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  Probe p;
  // The delay uses up the first two frames exactly, so the tween starts with no time spent and
  // covers its first quarter in the third frame.
  DoMoveX(t, 10, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f).OnStart(p.Note("start"));
  e.Frame(0.25);
  t->SetPosition({6, 1, 0});  // moved while the tween waits
  EXPECT_TRUE(p.events.empty());
  e.Frame(0.25);  // the delay is over: it starts from here
  EXPECT_EQ(p.events.size(), 1u);
  EXPECT_FLOAT_EQ(t->position().x, 6.0f);
  e.Frame(0.25);  // a quarter of the way from 6 to 10
  EXPECT_FLOAT_EQ(t->position().x, 7.0f);
  EXPECT_EQ(t->position().y, 1.0f);  // other axes untouched
}

TEST(TweenTest, DefaultEaseIsOutQuadAndSettablePerProgramRun) {
  float first = -1, second = -1;
  {
    Engine e;
    EXPECT_EQ(DefaultEase(), Ease::OutQuad);
    DoVirtualFloat(0, 1, 1, [&](float v) { first = v; });
    Frames(e, 2, 0.25);
    EXPECT_FLOAT_EQ(first, 0.75f);
    // Applies to tweens made from here on. Halfway through, OutQuad gave 0.75 and InQuad gives
    // 0.25, so the two readings tell the eases apart.
    SetDefaultEase(Ease::InQuad);
    DoVirtualFloat(0, 1, 1, [&](float v) { second = v; });
    Frames(e, 2, 0.25);
    EXPECT_FLOAT_EQ(second, 0.25f);
  }
  // The first engine has gone with its block, and a new one begins with OutQuad again, so a
  // changed default does not leak into the next run.
  Engine fresh;
  EXPECT_EQ(DefaultEase(), Ease::OutQuad);
}

TEST(TweenTest, EaseByCurveMapsNormalisedTime) {
  Engine e;
  float value = 0;
  // Holds at 0 for the first half, then rises in a straight line.
  const AnimationCurve curve({{0, 0, 0, 0}, {0.5f, 0, 0, 2}, {1, 1, 2, 0}});
  DoVirtualFloat(10, 20, 2, [&](float v) { value = v; }).SetEase(curve);
  // 0.5 s of 2 s is curve time 0.25, still on the flat part. The four frames below bring it to
  // 0.75, where the curve gives 0.5 and the value is 10 + 0.5 * 10 = 15.
  Frames(e, 2, 0.25);
  EXPECT_FLOAT_EQ(value, 10.0f);
  Frames(e, 4, 0.25);
  EXPECT_FLOAT_EQ(value, 15.0f);
}

// Expected x for one loop type over three loops of a move from 0 to 2.
struct LoopCase {
  LoopType type;
  float at[3];  // x a quarter into loops 1, 2 and 3
  float end;
};

TEST(TweenTest, LoopsOfEachKind) {
  const LoopCase cases[] = {
      {LoopType::Restart, {0.5f, 0.5f, 0.5f}, 2},
      {LoopType::Yoyo, {0.5f, 1.5f, 0.5f}, 2},
      {LoopType::Incremental, {0.5f, 2.5f, 4.5f}, 6},
  };
  for (const auto& c : cases) {
    Engine e;
    Transform* t = &e.CreateObject("box")->transform();
    int loops = 0, completes = 0;
    const Tween tw = DoMoveX(t, 2, 1)
                         .SetEase(Ease::Linear)
                         .SetLoops(3, c.type)
                         .OnLoopComplete([&] { ++loops; })
                         .OnComplete([&] { ++completes; });
    for (int loop = 0; loop < 3; ++loop) {
      // Goes a quarter into the loop and is checked there, because the ends of the loops alone
      // would not separate Restart from Incremental in the first loop or show the direction of
      // Yoyo.
      e.Frame(0.25);
      EXPECT_FLOAT_EQ(t->position().x, c.at[loop]) << "loop " << loop << " kind " << int(c.type);
      EXPECT_EQ(tw.CompletedLoops(), loop);
      Frames(e, 3, 0.25);
    }
    // Restart ends at 2. Yoyo does too, since its third loop runs forward again. Incremental adds
    // 2 in each loop and ends at 6.
    EXPECT_FLOAT_EQ(t->position().x, c.end) << int(c.type);
    EXPECT_EQ(loops, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(tw.IsActive());
  }
}

TEST(TweenTest, EndlessYoyoKeepsGoingAndBigStepsCountEveryLoop) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  int loops = 0;
  // A single number scales all axes alike, from 1 to 3. The test reads x on the way up and y on
  // the way down to cover both.
  const Tween tw = DoScale(t, 3.0f, 1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo).OnLoopComplete([&] {
    ++loops;
  });
  e.Frame(0.25);  // a quarter up from 1 to 3
  EXPECT_FLOAT_EQ(t->localScale().x, 1.5f);
  Frames(e, 4, 0.25);  // a quarter back down
  EXPECT_FLOAT_EQ(t->localScale().y, 2.5f);
  EXPECT_EQ(loops, 1);
  Frames(e, 12, 0.25);
  // 17 frames are 4.25 s, so four loops have ended and the fifth is running.
  EXPECT_EQ(loops, 4);
  EXPECT_TRUE(tw.IsPlaying());
  // The total length of an endless tween is given as -1; passing false asks for one loop instead.
  EXPECT_EQ(tw.Duration(), -1.0f);
  EXPECT_EQ(tw.Duration(false), 1.0f);
}

TEST(TweenTest, SpeedBasedSlideGoesThereAndBackInDistanceOverSpeed) {
  // A sliding trap: speed 5 over a distance of 10, back and forth without end.
  Engine e;
  Transform* t = &e.CreateObject("trap")->transform();
  t->SetPosition({1, 0, 2});
  // With SetSpeedBased the third argument is a speed, not a time. The way is (6, 0, 8), length 10,
  // so one direction takes 10 / 5 = 2 s. That length depends on the start position, which is read
  // when the tween starts.
  const Tween slide = DoMove(t, {7, 0, 10}, 5.0f).SetSpeedBased().SetLoops(-1, LoopType::Yoyo);
  EXPECT_EQ(slide.Duration(false), 0.0f);  // not known before it starts
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(slide.Duration(false), 2.0f);
  Frames(e, 3, 0.25);  // 1 s: the default ease has covered three quarters
  EXPECT_NEAR(t->position().z, 2 + 0.75f * 8, 1e-5f);
  Frames(e, 4, 0.25);  // 2 s: there
  EXPECT_NEAR(glm::length(t->position() - vec3(7, 0, 10)), 0, 1e-5f);
  Frames(e, 8, 0.25);  // 4 s: back
  EXPECT_NEAR(glm::length(t->position() - vec3(1, 0, 2)), 0, 1e-5f);
  Frames(e, 8, 0.25);  // 6 s: there again
  EXPECT_NEAR(glm::length(t->position() - vec3(7, 0, 10)), 0, 1e-5f);
  EXPECT_EQ(slide.CompletedLoops(), 3);
}

TEST(TweenTest, ClocksAtTimeScaleZero) {
  Engine e;
  float game = 0, real = 0, physics = 0;
  bool gameCall = false, realCall = false;
  // The same tween on three clocks, so that differences in the results come from the clock alone.
  // The two delayed calls do the same for the game and real clocks.
  DoVirtualFloat(0, 1, 1, [&](float v) { game = v; }).SetEase(Ease::Linear);
  DoVirtualFloat(0, 1, 1, [&](float v) { real = v; }).SetEase(Ease::Linear).SetClock(TweenClock::Real);
  DoVirtualFloat(0, 1, 1, [&](float v) { physics = v; }).SetEase(Ease::Linear).SetClock(TweenClock::Physics);
  DelayedCall(0.5f, [&] { gameCall = true; });
  DelayedCall(0.5f, [&] { realCall = true; }, TweenClock::Real);
  Time::SetTimeScale(0);
  // One second of real time passes while game time stands still: the real tween finishes and the
  // game and physics ones stay at 0.
  Frames(e, 4, 0.25);
  EXPECT_EQ(game, 0.0f);
  EXPECT_EQ(physics, 0.0f);
  EXPECT_FALSE(gameCall);
  EXPECT_FLOAT_EQ(real, 1.0f);
  EXPECT_TRUE(realCall);
  Time::SetTimeScale(1);
  e.Frame(0.125);
  EXPECT_FLOAT_EQ(game, 0.125f);
  EXPECT_NEAR(physics, 0.12f, 1e-5f);  // six whole steps of 0.02 s
  Time::SetTimeScale(2);
  // At double speed 0.1875 s count as 0.375 s, which brings the game tween from 0.125 to 0.5 and
  // the delayed call to its time.
  e.Frame(0.1875);
  EXPECT_FLOAT_EQ(game, 0.5f);  // scaled time
  EXPECT_TRUE(gameCall);
}

TEST(TweenTest, PhysicsTimedTweensSetTheirValueOncePerStep) {
  // The hook the physics layer builds rigid-body moves on.
  struct Body {
    vec3 position{0};
    int moves = 0;
  } body;
  // A fixed step of 0.125 s divides the frame times used below, so the number of steps can be
  // worked out exactly.
  Engine e(Engine::Options{.fixedStep = 0.125});
  GameObject* owner = e.CreateObject("body");
  DoVector3([&] { return body.position; },
            [&](const vec3& p) {
              body.position = p;
              ++body.moves;
            },
            {0, 0, 1}, 1)
      .SetEase(Ease::Linear)
      .SetClock(TweenClock::Physics)
      .SetLink(owner);
  e.Frame(0.25);  // two steps
  EXPECT_EQ(body.moves, 2);
  EXPECT_FLOAT_EQ(body.position.z, 0.25f);
  e.Frame(0.0625);  // half a step owed: none runs
  EXPECT_EQ(body.moves, 2);
  Destroy(owner);  // goes at the end of the next frame
  // The half step owed and this frame give 0.3125 s: two more steps run before the object goes,
  // for four in all. The tween is then half done, so it is the link and not its end that stops it.
  e.Frame(0.25);
  EXPECT_EQ(body.moves, 4);
  e.Frame(0.25);
  EXPECT_EQ(body.moves, 4);
  EXPECT_EQ(ActiveTweenCount(), 0);
}

TEST(TweenTest, KillWithAndWithoutCompletion) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  Probe p;
  const Tween plain = DoMoveX(t, 4, 1).SetEase(Ease::Linear).OnComplete(p.Note("plain done")).OnKill(p.Note("plain kill"));
  e.Frame(0.25);
  // Stops the tween where it is: x stays at 1, OnKill is called and OnComplete is not.
  plain.Kill();
  EXPECT_FLOAT_EQ(t->position().x, 1.0f);
  EXPECT_EQ(p.events, std::vector<std::string>{"plain kill"});
  EXPECT_FALSE(plain.IsActive());
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(t->position().x, 1.0f);

  p.events.clear();
  const Tween jump = DoMoveY(t, 3, 1).SetDelay(5).OnStart(p.Note("start")).OnComplete(p.Note("done")).OnKill(p.Note("kill"));
  e.Frame(0.25);
  jump.Kill(true);  // still in its delay: it starts, ends and is gone
  EXPECT_FLOAT_EQ(t->position().y, 3.0f);
  EXPECT_EQ(p.events, (std::vector<std::string>{"start", "done", "kill"}));

  p.events.clear();
  const Tween spin = DoLocalMoveZ(t, 2, 1).SetEase(Ease::Linear).SetLoops(-1).OnLoopComplete(p.Note("loop"));
  Frames(e, 5, 0.25);  // a quarter into the second loop
  // An endless tween has no last loop to jump to, so completing means finishing the one in
  // progress. That adds the second "loop" event and leaves z at 2.
  spin.Kill(true);  // to the end of the current loop
  EXPECT_FLOAT_EQ(t->localPosition().z, 2.0f);
  EXPECT_EQ(p.events, (std::vector<std::string>{"loop", "loop"}));
}

TEST(TweenTest, CallbacksMayKillAndMakeTweens) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  // Declared first so that the callback can capture it by reference; it holds the real handle by
  // the time an update runs.
  Tween self;
  int updates = 0;
  self = DoMoveX(t, 10, 1).SetEase(Ease::Linear).OnUpdate([&] {
    // Comparing with 2 exactly keeps the kill to one call, even if completing runs the update
    // callback again.
    if (++updates == 2) self.Kill(true);  // completes from inside its own update
  });
  Tween chained;
  self.OnComplete([&] { chained = DoMoveX(t, 0, 0.5f).SetEase(Ease::Linear); });
  Frames(e, 2, 0.25);
  // Two quarters would give x = 5; the kill takes it straight to 10. OnComplete then makes the
  // next tween, which starts from 10 in the following frame and is halfway to 0 after 0.25 s.
  EXPECT_FLOAT_EQ(t->position().x, 10.0f);
  EXPECT_FALSE(self.IsActive());
  EXPECT_TRUE(chained.IsPlaying());
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(t->position().x, 5.0f);

  // A callback that kills its tween without completion stops it at once.
  int calls = 0;
  Tween stopper;
  // Five zero-length loops could all run in one update, so the kill has to be noticed between
  // loops and not just between frames.
  stopper = DelayedCall(0, [&] { ++calls; stopper.Kill(); }).SetLoops(5);
  Frames(e, 3, 0.25);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(stopper.IsActive());
}

TEST(TweenTest, PauseAndPlay) {
  Engine e;
  Transform* t = &e.CreateObject("box")->transform();
  const Tween tw = DoMoveX(t, 4, 1).SetEase(Ease::Linear);
  e.Frame(0.25);
  tw.Pause();
  EXPECT_TRUE(tw.IsActive());
  EXPECT_FALSE(tw.IsPlaying());
  // The pause lasts a full second, longer than the 0.75 s left, so time that leaked through would
  // finish the move.
  Frames(e, 4, 0.25);
  EXPECT_FLOAT_EQ(t->position().x, 1.0f);
  tw.Play();
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(t->position().x, 2.0f);
}

TEST(TweenTest, HandlesStaySafe) {
  // Lives outside the block so that it outlasts the engine its tween belonged to.
  Tween stale;
  {
    Engine e;
    Tween none;
    EXPECT_FALSE(none.IsActive());
    // Calls on an empty handle do nothing, so callers need no check before stopping a tween they
    // may never have made.
    none.Kill(true);
    none.Pause();
    EXPECT_EQ(none.Duration(), 0.0f);
    stale = DelayedCall(1, [] {});
    EXPECT_TRUE(stale.IsActive());
  }
  Engine e;
  bool called = false;
  const Tween fresh = DelayedCall(1, [&] { called = true; });  // may reuse the same slot
  // An old handle must not take a newer tween for its own, even if both use the same slot. The
  // Kill below would otherwise stop a stranger's tween.
  EXPECT_FALSE(stale.IsActive());
  stale.Kill();
  EXPECT_TRUE(fresh.IsActive());
  Frames(e, 4, 0.25);
  EXPECT_TRUE(called);
  EXPECT_FALSE(fresh.IsPlaying());
}

TEST(TweenTest, DestroyedTargetsAndLinksStopQuietly) {
  Engine e;
  GameObject* box = e.CreateObject("box");
  GameObject* owner = e.CreateObject("owner");
  Probe p;
  const Tween move = DoMove(&box->transform(), {1, 1, 1}, 1).OnComplete(p.Note("move done")).OnKill(p.Note("move kill"));
  const Tween fade = DoVirtualFloat(0, 1, 1, [](float) {}).SetLink(owner).OnKill(p.Note("fade kill"));
  // Lets both tweens start first, so this covers running tweens and not ones still waiting.
  e.Frame(0.25);
  Destroy(box);
  Destroy(owner);
  // Destroyed objects go at the end of a frame; the second frame shows that nothing is touched
  // afterwards.
  e.Frame(0.25);
  e.Frame(0.25);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(fade.IsActive());
  // Neither completion nor kill is reported here, so cleanup that must follow a destroyed target
  // cannot rely on OnKill.
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(ActiveTweenCount(), 0);
}

TEST(TweenTest, DelayedCallsFireAtTheNextUpdateOrAfterTheirDelay) {
  Engine e;
  std::vector<double> firedAt;
  DelayedCall(0, [&] { firedAt.push_back(Time::time()); });
  DelayedCall(0.5f, [&] { firedAt.push_back(Time::time()); });
  int repeats = 0;
  // With loops, the count is the total number of calls: three, not one and three repeats. Eight
  // frames make 1 s, enough for all of them.
  DelayedCall(0.25f, [&] { ++repeats; }).SetLoops(3);
  EXPECT_TRUE(firedAt.empty());
  Frames(e, 4, 0.125);
  EXPECT_EQ(firedAt, (std::vector<double>{0.125, 0.5}));
  Frames(e, 4, 0.125);
  EXPECT_EQ(repeats, 3);
}

TEST(TweenTest, AxisMovesOfOneObjectRunSideBySide) {
  Engine e;
  Transform* parent = &e.CreateObject("parent")->transform();
  parent->SetPosition({10, 0, 0});
  Transform* coin = &e.CreateObject("coin", parent)->transform();
  // Three tweens write to one position. This works because each changes its own axis and keeps the
  // others as it finds them. DoMoveX aims at world x 14, which is 4 in the space of the parent at
  // 10.
  DoMoveX(coin, 14, 0.5f).SetEase(Ease::Linear);
  DoMoveY(coin, -2, 0.5f).SetEase(Ease::Linear);
  DoLocalMoveZ(coin, 3, 0.5f).SetEase(Ease::Linear);
  Frames(e, 4, 0.125);
  EXPECT_NEAR(glm::length(coin->position() - vec3(14, -2, 3)), 0, 1e-5f);
  EXPECT_NEAR(coin->localPosition().x, 4, 1e-5f);
}

TEST(TweenTest, SnappingAndRelative) {
  Engine e;
  std::vector<float> values;
  DoVirtualFloat(0, 10, 1, [&](float v) { values.push_back(v); }).SetEase(Ease::Linear).SetSnapping();
  Transform* t = &e.CreateObject("box")->transform();
  t->SetLocalPosition({2, 0, 0});
  // A relative end is added to the start value: 2 + 5 = 7. For the scale below, (1, 1, 1) plus (1,
  // -0.5, 0) gives (2, 0.5, 1).
  DoLocalMoveX(t, 5, 1).SetEase(Ease::Linear).SetRelative();
  DoScale(t, vec3(1, -0.5f, 0), 1).SetEase(Ease::Linear).SetRelative();
  Frames(e, 3, 0.125);
  // The half in 2.5 goes up to 3.
  EXPECT_EQ(values, (std::vector<float>{1, 3, 4}));  // 1.25, 2.5 and 3.75 rounded
  Frames(e, 5, 0.125);
  EXPECT_FLOAT_EQ(t->localPosition().x, 7.0f);
  EXPECT_EQ(t->localScale(), vec3(2, 0.5f, 1));
}

// Start and length are the same for all cases; the mode and the angles decide the way taken.
struct RotateCase {
  const char* what;
  RotateMode mode;
  vec3 end;
  quat atHalf;
  quat atEnd;
};

TEST(TweenTest, RotationModes) {
  const quat start = EulerToQuat({60, 0, 0});  // pitched: its own axes differ from the world's
  // World-axis turns multiply the start from the left and own-axis turns from the right. With a
  // pitched start the two give different results, so a swapped order fails. The last case turns by
  // -360, where the halfway point is the same for -180 and 180.
  const RotateCase cases[] = {
      {"shortest way to yaw 270 turns back by 45", RotateMode::Fast, {60, 270, 0}, EulerToQuat({60, 315, 0}),
       EulerToQuat({60, 270, 0})},
      {"beyond 360 runs the angles as written", RotateMode::FastBeyond360, {60, 270, 0}, EulerToQuat({60, 135, 0}),
       EulerToQuat({60, 270, 0})},
      {"added about world axes", RotateMode::WorldAxisAdd, {0, 180, 0}, EulerToQuat({0, 90, 0}) * start,
       EulerToQuat({0, 180, 0}) * start},
      {"added about own axes", RotateMode::LocalAxisAdd, {0, 180, 0}, start * EulerToQuat({0, 90, 0}),
       start * EulerToQuat({0, 180, 0})},
      {"a full turn added comes back", RotateMode::LocalAxisAdd, {0, 0, -360}, start * EulerToQuat({0, 0, 180}),
       start},
  };
  for (const auto& c : cases) {
    Engine e;
    Transform* t = &e.CreateObject("shine")->transform();
    t->SetRotation(start);
    DoRotate(t, c.end, 1, c.mode).SetEase(Ease::Linear);
    e.Frame(0.25);
    e.Frame(0.25);
    // The halfway check tells the modes apart: Fast and FastBeyond360 end in the same rotation,
    // but pass through yaw 315 and yaw 135.
    EXPECT_TRUE(SameRotation(t->rotation(), c.atHalf)) << c.what;
    Frames(e, 2, 0.25);
    EXPECT_TRUE(SameRotation(t->rotation(), c.atEnd)) << c.what;
  }
}

TEST(TweenTest, SpinAboutOneAxisKeepsTheFactorsOnBothSides) {
  // Pitch sits between yaw and roll: a turn of it alone keeps both of them.
  Engine e;
  Transform* t = &e.CreateObject("wheel")->transform();
  t->SetRotation(EulerToQuat({10, 40, 30}));
  DoRotate(t, {90, 0, 0}, 1, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetRelative();
  Frames(e, 2, 0.25);
  // 10 + 45 = 55 halfway and 100 at the end. Rotations are compared and not angles, because a
  // pitch beyond 90 can read back as other angles for the same rotation.
  EXPECT_TRUE(SameRotation(t->rotation(), EulerToQuat({55, 40, 30})));
  Frames(e, 2, 0.25);
  EXPECT_TRUE(SameRotation(t->rotation(), EulerToQuat({100, 40, 30})));
}

TEST(TweenTest, SpeedBasedRotationTimesTheShortWay) {
  Engine e;
  Transform* t = &e.CreateObject("seat")->transform();
  // The speed is in degrees. From yaw 0 to 270 the short way is 90 back, so it takes 90 / 90 = 1
  // s, and after a quarter of that the yaw is -22.5.
  const Tween turn = DoRotate(t, {0, 270, 0}, 90).SetSpeedBased().SetEase(Ease::Linear);  // 90 degrees a second
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(turn.Duration(), 1.0f);  // a quarter turn back, not three quarters on
  EXPECT_TRUE(SameRotation(t->rotation(), EulerToQuat({0, 360 - 22.5f, 0})));
}

TEST(TweenTest, EndlessLocalSpinRestartsFromItsStartRotation) {
  // A "shine": endless restart of a full turn about the local z axis.
  Engine e;
  Transform* parent = &e.CreateObject("canvas")->transform();
  parent->SetRotation(EulerToQuat({0, 30, 0}));
  Transform* t = &e.CreateObject("shine", parent)->transform();
  // FastBeyond360 is needed here: 360 is the same rotation as 0, so the shortest way would not
  // turn at all.
  DoLocalRotate(t, {0, 0, 360}, 1, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetLoops(-1);
  e.Frame(0.25);
  EXPECT_NEAR(t->localEulerAngles().z, 90, 1e-3f);
  // 1.25 s in, the second loop is at the same angle as the first was after 0.25 s, so the restart
  // goes back to the start rotation without drift.
  Frames(e, 4, 0.25);
  EXPECT_NEAR(t->localEulerAngles().z, 90, 1e-3f);
  EXPECT_TRUE(SameRotation(t->rotation(), EulerToQuat({0, 30, 0}) * EulerToQuat({0, 0, 90})));
}

TEST(TweenTest, GenericRotationThroughGetterAndSetter) {
  Engine e;
  quat body = EulerToQuat({0, 0, 0});
  DoRotation([&] { return body; }, [&](const quat& q) { body = q; }, {0, 90, 0}, 0.3f)
      .SetEase(Ease::Linear)
      .SetClock(TweenClock::Physics);
  // One second is well past the 0.3 s duration, so it does not matter how the physics steps fall
  // within the frames.
  Frames(e, 4, 0.25);
  EXPECT_TRUE(SameRotation(body, EulerToQuat({0, 90, 0})));
}

TEST(TweenTest, BadInputLogsAndNeverCrashes) {
  Engine e;
  LogCapture log;
  // A missing target gives an inactive handle and a log line, so calls chained onto the result
  // still work.
  const Tween none = DoMove(nullptr, vec3(1), 1);
  EXPECT_FALSE(none.IsActive());
  EXPECT_TRUE(log.Contains("DoMove: the target transform is missing"));

  float value = 0;
  DoVirtualFloat(0, 1, -2, [&](float v) { value = v; });
  EXPECT_TRUE(log.Contains("Tween: a duration must be a number of seconds, 0 or more (got -2.000000); 0 is used"));
  Transform* t = &e.CreateObject("box")->transform();
  // A speed of 0 would never arrive, so the tween is treated as finished and puts x at its end.
  DoMoveX(t, 5, 0).SetSpeedBased();
  e.Frame(0.25);
  EXPECT_TRUE(log.Contains("Tween: a speed-based tween needs a positive speed; it ends at once"));
  EXPECT_EQ(value, 1.0f);  // a zero-length tween ends at its first update
  EXPECT_EQ(t->position().x, 5.0f);
}

// A tween a component keeps: disabling the component kills it without completing.
TEST(TweenTest, ATweenLinkedToAComponentEndsWhenTheComponentIsDisabled) {
  struct Mover : Component {};
  struct Case {
    const char* name;
    LinkBehaviour behaviour;
    // How the case stops the tween. The lambdas capture nothing, which lets them convert to this
    // plain function pointer.
    void (*stop)(Engine&, Mover&);
    bool killed;
  } cases[] = {
      {"disabled", LinkBehaviour::KillOnDisable, [](Engine&, Mover& m) { m.SetEnabled(false); }, true},
      {"object deactivated", LinkBehaviour::KillOnDisable,
       [](Engine&, Mover& m) { m.gameObject().SetActive(false); }, true},
      {"destroyed", LinkBehaviour::KillOnDisable, [](Engine& e, Mover& m) { e.Destroy(&m); }, true},
      {"disabled, destroy link", LinkBehaviour::KillOnDestroy, [](Engine&, Mover& m) { m.SetEnabled(false); }, false},
  };
  for (const Case& k : cases) {
    Engine e;
    GameObject* go = e.CreateObject("mover");
    Mover* m = go->AddComponent<Mover>();
    Probe p;
    const Tween tw = DoMoveX(&go->transform(), 10, 1)
                         .SetEase(Ease::Linear)
                         .SetLink(m, k.behaviour)
                         .OnComplete(p.Note("complete"))
                         .OnKill(p.Note("kill"));
    // Has no link to the component and must survive in all cases.
    const Tween other = DoMoveY(&e.CreateObject("other")->transform(), 1, 1);
    Frames(e, 2, 0.25);
    k.stop(e, *m);
    e.Frame(0.1);  // a destroy lands at the end of this frame
    // Read after the stop has taken effect, so the next frame shows whether the tween still moves
    // the object. Destroying the component leaves its object alive, which is why go can still be
    // used here while m cannot in that case.
    const float x = go->transform().position().x;
    e.Frame(0.1);
    EXPECT_EQ(tw.IsActive(), !k.killed) << k.name;
    EXPECT_TRUE(other.IsActive()) << k.name;  // only the owner's tweens go
    if (k.killed) {
      // Stopping through KillOnDisable does call OnKill, even when the component is destroyed, and
      // never OnComplete.
      EXPECT_EQ(p.events, std::vector<std::string>{"kill"}) << k.name;
      EXPECT_EQ(go->transform().position().x, x) << k.name;  // stopped where it was
    } else {
      EXPECT_GT(go->transform().position().x, x) << k.name;
    }
  }
}

}  // namespace
