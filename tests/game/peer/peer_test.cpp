// The peer benchmark's level, run headless from its scene file as bench/peer.sh runs it:
// it does its steps, keeps its rope of spheres trailing on the track, counts what the
// runner and the rope meet, prints its line and ends the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game.h"
#include "game/peer/peer_run.h"
#include "game/train/pickups.h"
#include "platform/app/app.h"
#include "platform/physics/physics.h"
#include "prototype/prototype.h"
#include "tests/support/support.h"

namespace {

TEST(PeerLevelTest, RunsItsStepsWithTheRopeTrailingOnTheTrackAndEndsTheRun) {
  const test_support::TempDir dir;
  engine::RunOptions options;
  options.headless = true;
  options.scene = "PeerRunner";
  options.prefsPath = dir.prefsFile().string();
  engine::GameHooks hooks = game::Hooks();
  engine::LogCapture logs;
  engine::Session session(options, hooks, std::make_unique<engine::SimulatedClock>());
  ASSERT_TRUE(session.Start());
  engine::Engine& e = session.engine();
  const auto* run = e.FindObjectOfType<game::PeerRun>();
  ASSERT_NE(run, nullptr);
  int frames = 0;
  while (!e.quitRequested() && frames < 60 * 60) {
    e.Frame(1.0 / 60);
    ++frames;
  }
  ASSERT_TRUE(e.quitRequested()) << "the level never ended the run";
  EXPECT_EQ(run->stepsRun(), 2000);
  EXPECT_NEAR(frames, 2000 * 60 / 50, 2) << "it ends on its last step, not later";
  EXPECT_EQ(logs.ErrorCount(), 0) << ::testing::PrintToString(logs.Texts());

  // Every link is still held, on the track, and the rope trails the runner by about its length.
  const engine::Transform* rope = run->rope.get();
  ASSERT_NE(rope, nullptr);
  ASSERT_EQ(rope->children().size(), 15u);
  const engine::vec3 runner = run->runner->transform().position();
  EXPECT_NEAR(runner.z, 10 + 2000 * 15 * 0.02, 1.0);
  for (const engine::Transform* link : rope->children()) {
    EXPECT_TRUE(link->gameObject().GetComponent<engine::DistanceJoint>()->isHolding()) << link->gameObject().name();
    EXPECT_GT(link->position().y, run->trackTop) << link->gameObject().name() << " fell off the track";
    EXPECT_LT(std::abs(link->position().x), 3.0f) << link->gameObject().name() << " is off the track's side";
  }
  const float gap = runner.z - rope->children().back()->position().z;
  EXPECT_GT(gap, 4.5f);
  EXPECT_LT(gap, 7.0f);
  // Pick-ups in her way are taken (and go), and blades meet her and the rope.
  EXPECT_GT(run->pickUpHits(), 10);
  EXPECT_GT(run->bladeHits(), 5);
  EXPECT_EQ(e.FindObjectOfType<game::SegmentPickUp>() != nullptr, true) << "pick-ups off her path stay";

  // The line names what bench/peer.sh compares.
  const std::string& line = run->result();
  for (const char* key : {"\"physics_steps\": 2000", "\"pickup_hits\": ", "\"blade_hits\": ", "\"player_z\": ",
                          "\"startup_ms\": ", "\"sim_ms\": ", "\"train_tail_gap\": ", "\"beads_on_track\": 15"})
    EXPECT_NE(line.find(key), std::string::npos) << key << " missing from " << line;
}

}  // namespace
