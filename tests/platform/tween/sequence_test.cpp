// Sequences: a timeline of tweens, intervals and callbacks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/tween.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Builds sequences, steps an Engine by hand and compares what ran, and when, with a list worked
// out beforehand. Callbacks made by Journal write down a name and the game time, so one comparison
// covers order, timing and missing or repeated calls. A sequence is filled first and stepped
// afterwards, since items are refused once it has started; from then on it controls the tweens
// inside it. Steps of 0.125 s are exact in binary, which keeps the recorded times free of
// rounding.
void Frames(Engine& e, int frames, double dt) { test_support::StepFrames(e, frames, dt); }

// Records what happened and the game time it happened at.
struct Journal {
  std::vector<std::pair<std::string, float>> entries;
  // The returned function keeps a pointer to this Journal and its own copy of the name, so the
  // Journal must stay where it is for as long as the callback can run.
  std::function<void()> Note(const std::string& what) {
    return [this, what] { entries.emplace_back(what, Time::time()); };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& en : entries) out.push_back(en.first);
    return out;
  }
};

using Timeline = std::vector<std::pair<std::string, float>>;

TEST(SequenceTest, ItemsAndCallbacksRunAtTheirTimesInOrder) {
  Engine e;
  Transform* a = &e.CreateObject("a")->transform();
  Transform* b = &e.CreateObject("b")->transform();
  Journal j;
  // Append places an item at the current end, and Join at the start of the item appended before
  // it. So a runs 0 to 1, b 0 to 0.5, the interval ends at 1.5 and the first callback sits there.
  // The Insert at 2.0 reaches past that end and moves it to 2.5, which is where the last
  // AppendCallback lands.
  const Sequence s = NewSequence()
                         .Append(DoMoveX(a, 4, 1).SetEase(Ease::Linear).OnStart(j.Note("a start")).OnComplete(j.Note("a done")))
                         .Join(DoMoveY(b, 2, 0.5f).SetEase(Ease::Linear).OnComplete(j.Note("b done")))
                         .AppendInterval(0.5f)
                         .AppendCallback(j.Note("after interval"))
                         .InsertCallback(0.25f, j.Note("early"))
                         .Insert(2.0f, DoVirtualFloat(0, 1, 0.5f, [](float) {})
                                           .OnStart(j.Note("late start"))
                                           .OnComplete(j.Note("late done")))
                         .AppendCallback(j.Note("end"));
  s.OnComplete(j.Note("sequence done"));
  EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
  Frames(e, 4, 0.125);
  EXPECT_FLOAT_EQ(a->position().x, 2.0f);
  EXPECT_FLOAT_EQ(b->position().y, 2.0f);
  // 24 frames make 3 s, half a second more than the sequence lasts, so a callback that ran twice
  // would show up.
  Frames(e, 20, 0.125);
  // The start is noted at 0.125, the first update, not at 0. At 2.5 the tween ends before the
  // callback at the same time, and the sequence's own completion comes last.
  const Timeline expected = {{"a start", 0.125f},      {"early", 0.25f},      {"b done", 0.5f},
                             {"a done", 1.0f},         {"after interval", 1.5f}, {"late start", 2.0f},
                             {"late done", 2.5f},      {"end", 2.5f},         {"sequence done", 2.5f}};
  EXPECT_EQ(j.entries, expected);
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(ActiveTweenCount(), 0);
}

TEST(SequenceTest, OneLongStepKeepsTimeOrder) {
  Engine e;
  Transform* t = &e.CreateObject("t")->transform();
  Journal j;
  const Sequence s = NewSequence()
                         .InsertCallback(1.0f, j.Note("at 1"))
                         .Insert(0, DoMoveX(t, 1, 0.5f).OnComplete(j.Note("move done")))
                         .InsertCallback(0.25f, j.Note("at 0.25"))
                         .InsertCallback(1.0f, j.Note("at 1, added later"));
  s.OnComplete(j.Note("done")).SetClock(TweenClock::Real);
  // One update crosses the whole timeline of 1 s. Items still run by their time, with the end of
  // the move at 0.5 taking its place between the callbacks, and equal times keep the order of
  // adding.
  e.Frame(10);
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"at 0.25", "move done", "at 1", "at 1, added later", "done"}));
}

TEST(SequenceTest, KillWithCompletionRunsWhatRemainsInOrder) {
  Engine e;
  Transform* t = &e.CreateObject("t")->transform();
  Journal j;
  const Tween move = DoMoveX(t, 8, 2).SetEase(Ease::Linear).OnComplete(j.Note("move done"));
  const Sequence s = NewSequence()
                         .Append(move)
                         .InsertCallback(0.5f, j.Note("0.5"))
                         .InsertCallback(1.5f, j.Note("1.5"))
                         .InsertCallback(1.0f, j.Note("1"));
  s.OnComplete(j.Note("done")).OnKill(j.Note("kill"));
  // 0.75 s in, the callback at 0.5 is the one that has been passed.
  Frames(e, 6, 0.125);
  EXPECT_EQ(j.Names(), std::vector<std::string>{"0.5"});
  // Completing runs what is left by time and not by the order of adding: 1, 1.5, then the move's
  // end at 2, and after that the sequence's completion and kill.
  s.Kill(true);
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"0.5", "1", "1.5", "move done", "done", "kill"}));
  EXPECT_FLOAT_EQ(t->position().x, 8.0f);
  EXPECT_FALSE(move.IsActive());

  Journal quiet;
  const Tween other = DoMoveY(t, 8, 2);
  const Sequence s2 = NewSequence().Append(other).AppendCallback(quiet.Note("end"));
  s2.OnComplete(quiet.Note("done")).OnKill(quiet.Note("kill"));
  e.Frame(0.125);
  // Without completion the remaining callback and OnComplete are skipped, and OnKill alone is
  // called. The inner tween goes too and leaves y where it was.
  s2.Kill();
  EXPECT_EQ(quiet.Names(), std::vector<std::string>{"kill"});
  EXPECT_FALSE(other.IsActive());
  const float y = t->position().y;
  e.Frame(0.125);
  EXPECT_EQ(t->position().y, y);
}

TEST(SequenceTest, ACallbackCompletingItsOwnSequenceRunsEachRemainingItemOnce) {
  Engine e;
  Journal j;
  // Declared before it is filled, because the callback captures it by reference and needs the
  // assigned handle when it runs.
  Sequence s;
  s = NewSequence()
          .InsertCallback(0.5f, [&] {
            j.Note("first at 0.5")();
            // Completes the sequence while an update is still walking through its items. The
            // nested run takes over the remaining ones, and the interrupted update must not run
            // them again. Four frames reach just 0.5 s, so "at 1" can come from this call alone.
            s.Kill(true);
          })
          .InsertCallback(0.5f, j.Note("second at 0.5"))
          .InsertCallback(1.0f, j.Note("at 1"));
  s.OnComplete(j.Note("done"));
  Frames(e, 4, 0.125);
  EXPECT_EQ(j.Names(), (std::vector<std::string>{"first at 0.5", "second at 0.5", "at 1", "done"}));
  EXPECT_FALSE(s.IsActive());
}

// Expected state for one loop type, with two loops of 1 s each.
struct SequenceLoopCase {
  LoopType type;
  vec2 atQuarterIntoSecondLoop;  // x and y
  vec2 atEnd;
  std::vector<std::string> events;
};

TEST(SequenceTest, LoopsApplyToTheWholeTimeline) {
  const SequenceLoopCase cases[] = {
      // Restarting puts the later move back to its start before it is reached again.
      {LoopType::Restart, {0.5f, 0}, {2, 4}, {"at 0", "at 1", "loop", "at 0", "at 1", "loop", "done"}},
      // Backwards the callback at 1 is where it turns (not run twice); the one at 0 runs on arrival.
      {LoopType::Yoyo, {1.5f, 2}, {0, 0}, {"at 0", "at 1", "loop", "at 0", "loop", "done"}},
  };
  for (const auto& c : cases) {
    Engine e;
    Transform* t = &e.CreateObject("t")->transform();
    Journal j;
    const Sequence s = NewSequence()
                           .InsertCallback(0, j.Note("at 0"))
                           .Append(DoMoveX(t, 2, 1).SetEase(Ease::Linear))
                           .Insert(0.5f, DoMoveY(t, 4, 0.5f).SetEase(Ease::Linear))
                           .AppendCallback(j.Note("at 1"));
    s.SetLoops(2, c.type).OnLoopComplete(j.Note("loop")).OnComplete(j.Note("done"));
    Frames(e, 10, 0.125);
    // 1.25 s in. Restart is at 0.25 on the timeline: x = 2 * 0.25 = 0.5, and y has not started.
    // Yoyo runs back and is at 0.75: x = 1.5, and y is halfway through its half second, at 2.
    EXPECT_EQ(vec2(t->position()), c.atQuarterIntoSecondLoop) << int(c.type);
    Frames(e, 6, 0.125);
    EXPECT_EQ(vec2(t->position()), c.atEnd) << int(c.type);
    EXPECT_EQ(j.Names(), c.events) << int(c.type);
  }
}

TEST(SequenceTest, EaseAppliesToTheTimeline) {
  Engine e;
  Journal j;
  const Sequence s = NewSequence().AppendInterval(1).InsertCallback(0.25f, j.Note("quarter"));
  // The ease maps the time of the whole sequence: 0.5 squared is 0.25, so the callback runs at 0.5
  // s.
  s.SetEase(Ease::InQuad);  // a quarter of the way is reached at half the time
  Frames(e, 8, 0.125);
  EXPECT_EQ(j.entries, (Timeline{{"quarter", 0.5f}}));
}

TEST(SequenceTest, CrossFadeTakesEachStartWhenItIsReached) {
  // A music change: fade out, switch, fade back in, with the default ease.
  Engine e;
  float volume = 0.8f;
  std::string clip = "A";
  auto get = [&] { return volume; };
  auto set = [&](float v) { volume = v; };
  const Sequence s = NewSequence()
                         .Append(DoFloat(get, set, 0, 0.5f))
                         .AppendCallback([&] { clip = "B"; })
                         .Append(DoFloat(get, set, 0.8f, 0.5f));
  s.SetLoops(2);
  Frames(e, 2, 0.125);
  EXPECT_FLOAT_EQ(volume, 0.2f);  // OutQuad(0.5) = 0.75 of the way down
  Frames(e, 2, 0.125);
  EXPECT_EQ(volume, 0.0f);
  EXPECT_EQ(clip, "B");
  // The second fade reads its start when it is reached, so it climbs from 0 to 0.75 * 0.8 = 0.6.
  // Had it read the volume when it was made, it would run from 0.8 to 0.8 and the volume would
  // jump.
  Frames(e, 2, 0.125);
  EXPECT_FLOAT_EQ(volume, 0.6f);
  Frames(e, 2, 0.125);
  EXPECT_FLOAT_EQ(volume, 0.8f);
  // The second loop starts over: both fades back to their starts, the later one first.
  e.Frame(0.125);
  // The rewind order matters: the later fade puts back 0 and then the earlier one puts back 0.8.
  // The other way round, the loop would begin at 0. A quarter into the first fade, OutQuad(0.25) =
  // 0.4375 of the way is gone, leaving 0.45.
  EXPECT_FLOAT_EQ(volume, 0.8f * (1 - 0.4375f));
  Frames(e, 7, 0.125);
  EXPECT_FLOAT_EQ(volume, 0.8f);
  EXPECT_FALSE(s.IsActive());
}

TEST(SequenceTest, PausePlayAndWhatCannotBeDone) {
  Engine e;
  LogCapture log;
  Transform* t = &e.CreateObject("t")->transform();
  const Tween move = DoMoveX(t, 1, 1).SetEase(Ease::Linear);
  const Sequence s = NewSequence().Append(move);
  e.Frame(0.25);
  s.Pause();
  EXPECT_FALSE(move.IsPlaying());
  Frames(e, 2, 0.25);
  EXPECT_FLOAT_EQ(t->position().x, 0.25f);
  s.Play();
  EXPECT_TRUE(move.IsPlaying());
  // Refused with a log line: the tween stays active and the sequence goes on.
  move.Kill();
  EXPECT_TRUE(log.Contains("Tween: a tween inside a sequence is controlled by its sequence"));
  EXPECT_TRUE(move.IsActive());

  // The tween already belongs to s, so this second sequence does not get it.
  NewSequence().Append(move);
  EXPECT_TRUE(log.Contains("Sequence: a tween goes into one sequence, before it has started"));
  s.AppendCallback([] {});
  EXPECT_TRUE(log.Contains("Sequence: items must be added before the sequence starts"));
  // After three refused calls the move simply carries on, from 0.25 to 0.5.
  e.Frame(0.25);
  EXPECT_FLOAT_EQ(t->position().x, 0.5f);
}

TEST(SequenceTest, EmptyAndNestedSequences) {
  Engine e;
  Journal j;
  const Sequence empty = NewSequence();
  empty.OnComplete(j.Note("empty done"));
  const Sequence inner = NewSequence().AppendInterval(0.25f).AppendCallback(j.Note("inner"));
  // The inner callback sits at 0.5 + 0.25 = 0.75 on the outer timeline, the same time as the outer
  // one, and runs first. The empty sequence still completes, at its first update.
  const Sequence outer = NewSequence().AppendInterval(0.5f).Append(inner).AppendCallback(j.Note("outer"));
  EXPECT_FLOAT_EQ(outer.Duration(), 0.75f);
  Frames(e, 8, 0.125);
  EXPECT_EQ(j.entries, (Timeline{{"empty done", 0.125f}, {"inner", 0.75f}, {"outer", 0.75f}}));
  EXPECT_EQ(ActiveTweenCount(), 0);
}

}  // namespace
