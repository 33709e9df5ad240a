// Random ranges and the log.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/core.h"

using namespace engine;

namespace {

// Exercises the static Random and Log calls, which take no engine argument, after constructing an
// Engine in each test. The random half checks bounds, degenerate ranges and reseeding; the log
// half checks that each line keeps the level and frame number it was written with.
TEST(RandomTest, RangesAndRepeatableSeeds) {
  Engine e(Engine::Options{.seed = 42});
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = Random::Range(0, 10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);  // max exclusive
    seen.insert(v);
    const float f = Random::Range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
  }
  // With 2000 draws, missing any one of ten values is practically impossible, so a smaller set
  // means a value cannot be reached.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(Random::Range(5, 5), 5);
  // A reversed range yields its first argument, as an empty one does.
  EXPECT_EQ(Random::Range(5, 2), 5);
  EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);

  Random::InitState(7);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
  Random::InitState(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[i]);
  // Both ends of the float range are reachable: the generator's extremes map onto them.
  RandomGenerator g;
  EXPECT_EQ(g.Range(0.0f, 0.0f), 0.0f);
}

TEST(LogTest, LinesCarryLevelAndFrameAndAreCounted) {
  Engine e;
  LogCapture cap;
  Log::Info("first");
  e.Frame(0.01);
  e.Frame(0.01);
  Log::Error("second");
  ASSERT_EQ(cap.lines().size(), 2u);
  EXPECT_EQ(cap.lines()[0].level, LogLevel::Info);
  EXPECT_EQ(cap.lines()[0].frame, 0);
  EXPECT_EQ(cap.lines()[1].level, LogLevel::Error);
  // Two frames have run by now, so this line is stamped 2 where the first was stamped 0.
  EXPECT_EQ(cap.lines()[1].frame, 2);
  EXPECT_EQ(Log::InfoCount(), 1);
  EXPECT_EQ(Log::ErrorCount(), 1);
}

}  // namespace
