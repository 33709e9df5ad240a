// Jiggle bones driven by the frame loop: rest, lag and settling, gravity,
// springs, wind, time-scale, lengths, scaling, rest poses and data fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/data/data.h"
#include "platform/jiggle/jiggle.h"
#include "tests/support/support.h"

using namespace engine;

namespace {

// Hangs chains of JiggleBone components from a holder, runs them through the engine's frame loop
// and compares the joint positions with poses worked out by hand. The simulation tests build a
// fresh Engine and a Chain, set the bone fields, let some frames pass, then disturb the holder, a
// field or the time scale. Results are read back through the transforms, as Tip for the free end
// or Joints for the whole strand, so they include parent rotation and scale. Where a test needs a
// settled pose, FramesToSettle steps the engine itself until the tip is calm. The last test leaves
// motion aside and fills the fields from a parsed document.
constexpr double kFrame = 1.0 / 60.0;

// A strand: a plain holder (the head, or the strand being scaled) with a chain of
// bones below it, each one unit long along `along`.
struct Chain {
  // Borrowed pointers: Chain never deletes them. The tests declare the Engine before the Chain, so
  // the objects are still there while the chain is in use.
  Transform* holder = nullptr;
  std::vector<Transform*> bones;
  std::vector<JiggleBone*> jiggles;
  vec3 along;

  // Needs a count of at least 1, because Tip reads the last bone. With 4 bones and the default
  // direction the pivots stand at y 0, -1, -2 and -3 and the tip at -4.
  Chain(Engine& e, int count, vec3 direction = vec3(0, -1, 0)) : along(direction) {
    holder = &e.CreateObject("holder")->transform();
    Transform* parent = holder;
    for (int i = 0; i < count; ++i) {
      Transform* bone = &e.CreateObject("bone" + std::to_string(i), parent)->transform();
      // The first bone stays on the holder's pivot, so moving the holder moves the chain's root by
      // the same amount, and turning it does not shift the root.
      if (i > 0) bone->SetLocalPosition(direction);
      JiggleBone* j = bone->gameObject().AddComponent<JiggleBone>();
      // The tip offset equals the step to the next bone, so a bone's simulated end falls on its
      // child's pivot. The last bone has no child and gets its length from this alone.
      j->tipOffset = direction;
      bones.push_back(bone);
      jiggles.push_back(j);
      parent = bone;
    }
  }
  // Takes a callable by JiggleBone reference. Tests call it again in mid-run to change the
  // settings of a chain that is already simulating.
  template <class F>
  void Each(F&& set) {
    for (JiggleBone* j : jiggles) set(*j);
  }
  // No object sits at the free end. The point is carried through the last bone's transform, so it
  // follows that bone's own swing as well as everything above it.
  vec3 Tip() const { return bones.back()->TransformPoint(along); }
  // The joints from the first bone's pivot to the tip.
  std::vector<vec3> Joints() const {
    // Yields one entry more than there are bones, since the tip is added after the pivots.
    // Neighbouring entries are therefore the two ends of one bone.
    std::vector<vec3> out;
    for (Transform* b : bones) out.push_back(b->position());
    out.push_back(Tip());
    return out;
  }
};

void Frames(Engine& e, int frames, double dt = kFrame) { test_support::StepFrames(e, frames, dt); }

// Returns the largest distance between joints of the same index, so one stray joint is enough to
// fail a check. The loop runs over a, hence b must be at least as long; an empty a gives 0.
float Gap(const std::vector<vec3>& a, const std::vector<vec3>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, glm::length(a[i] - b[i]));
  return worst;
}

// Frames until the tip stays within `tolerance` of `rest` for 30 frames in a row; -1 if never.
int FramesToSettle(Engine& e, const Chain& c, vec3 rest, float tolerance, int limit) {
  // Counts the calm frames in a row. One frame outside the tolerance puts it back to 0, so a tip
  // that merely swings through the rest point does not count as settled.
  int calm = 0;
  for (int f = 1; f <= limit; ++f) {
    e.Frame(kFrame);
    calm = glm::length(c.Tip() - rest) < tolerance ? calm + 1 : 0;
    // Gives the first frame of the calm run, not the last: if the count reaches 30 at frame 45,
    // the run began at frame 16. The smallest result is 1, so callers can test for more than 0.
    // The engine has by then moved on to frame f.
    if (calm == 30) return f - 29;
  }
  return -1;
}

TEST(JiggleTest, AChainAtRestStaysAtRest) {
  Engine e;
  Chain c(e, 5);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.1f;
    j.dampening = 0.05f;
    j.inertia = 0.5f;
  });
  // Taken before the first frame, so a jolt when the simulation starts would show up as well as
  // slow drift.
  const auto start = c.Joints();
  Frames(e, 300);
  EXPECT_LT(Gap(c.Joints(), start), 1e-5f);
  EXPECT_NEAR(c.Tip().y, -5.0f, 1e-5f);
}

TEST(JiggleTest, MovingTheRootSidewaysMakesTheTipLagThenSettle) {
  Engine e;
  Chain c(e, 4);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.08f;
    j.dampening = 0.1f;
  });
  // Two still frames let the bones simulate in the hanging pose before the head starts to move.
  Frames(e, 2);
  for (int i = 1; i <= 10; ++i) {  // the head moves two units to the right over ten frames
    c.holder->SetLocalPosition(vec3(0.2f * static_cast<float>(i), 0, 0));
    e.Frame(kFrame);
  }
  const vec3 rest(2, -4, 0);
  EXPECT_LT(c.Tip().x, 2.0f - 0.3f) << "the tip trails behind the head";
  // The straight chain already reaches down its full 4 units. With fixed bone lengths, a tip that
  // is off to the side must be higher than -4.
  EXPECT_GT(c.Tip().y, -4.0f + 1e-3f) << "a trailing chain is bent, not stretched";
  const int settled = FramesToSettle(e, c, rest, 1e-3f, 2000);
  EXPECT_GT(settled, 0) << "the tip comes back under the head";
  // Checks the joints in between too, since a tip in the right place could still hang from a bent
  // chain.
  EXPECT_LT(Gap(c.Joints(), {{2, 0, 0}, {2, -1, 0}, {2, -2, 0}, {2, -3, 0}, {2, -4, 0}}), 2e-3f);

  // With full inertia the chain moves with its head as one piece.
  c.Each([](JiggleBone& j) { j.inertia = 1.0f; });
  c.holder->SetLocalPosition(vec3(3, 0, 0));
  // A single frame is all the chain gets, so the tip has no time to catch up by spring force and
  // must have been carried along.
  e.Frame(kFrame);
  EXPECT_NEAR(c.Tip().x, 3.0f, 1e-3f);

  // A teleport with the motion forgotten leaves nothing to swing.
  c.Each([](JiggleBone& j) {
    // Inertia goes back to 0 first, so that carrying the motion cannot account for the result. The
    // reset comes before the jump, and the next frame then starts with no swing from the old
    // place.
    j.inertia = 0.0f;
    j.ResetSimulation();
  });
  c.holder->SetLocalPosition(vec3(-5, 0, 0));
  e.Frame(kFrame);
  EXPECT_LT(glm::length(c.Tip() - vec3(-5, -4, 0)), 1e-5f);
}

TEST(JiggleTest, ParentsAreSolvedFirstWhateverTheEnableOrder) {
  auto run = [](bool reversed) {
    Engine e;
    Chain c(e, 4);
    c.Each([](JiggleBone& j) { j.stiffness = 0.05f; });
    if (reversed) {
      // Switching all bones off and then on again from the tip upwards gives an enable order
      // opposite to the order of creation.
      c.Each([](JiggleBone& j) { j.SetEnabled(false); });
      for (auto it = c.jiggles.rbegin(); it != c.jiggles.rend(); ++it) (*it)->SetEnabled(true);
    }
    Frames(e, 2);
    std::vector<vec3> track;
    for (int f = 0; f < 60; ++f) {
      c.holder->SetLocalPosition(vec3(0.05f * static_cast<float>(f), 0, 0));
      e.Frame(kFrame);
      track.push_back(c.Tip());
    }
    return track;
  };
  // Compares the floats exactly. If a child were solved before its parent, it would work from the
  // parent's older pose and the two tracks would drift apart.
  EXPECT_EQ(run(true), run(false));
}

TEST(JiggleTest, GravityBendsAHorizontalChainDownwards) {
  for (const float g : {0.0f, -9.81f}) {
    SCOPED_TRACE(g);
    Engine e;
    Chain c(e, 4, vec3(1, 0, 0));
    c.Each([g](JiggleBone& j) {
      j.stiffness = 0.02f;
      j.dampening = 0.2f;
      j.gravity = vec3(0, g, 0);
    });
    Frames(e, 600);
    const auto joints = c.Joints();
    // The run without gravity is the control: a level chain has to stay level, which shows that
    // the sag in the other run comes from gravity.
    if (g == 0.0f) {
      EXPECT_NEAR(c.Tip().y, 0.0f, 1e-5f);
      continue;
    }
    for (std::size_t i = 1; i < joints.size(); ++i) EXPECT_LT(joints[i].y, joints[i - 1].y) << "joint " << i;
    EXPECT_LT(c.Tip().y, -0.5f);
    const vec3 before = c.Tip();
    Frames(e, 60);
    EXPECT_LT(glm::length(c.Tip() - before), 1e-3f) << "the sag is a steady pose, not a swing";
  }
}

TEST(JiggleTest, StifferSpringsSettleFaster) {
  // Larger than the 3000-frame limit below, so the first stiffness passes the comparison and only
  // sets the mark for the next one.
  int previous = 1 << 30;
  for (const float stiffness : {0.03f, 0.1f, 0.3f}) {
    SCOPED_TRACE(stiffness);
    Engine e;
    Chain c(e, 3);
    c.Each([stiffness](JiggleBone& j) {
      j.stiffness = stiffness;
      j.dampening = 0.05f;
    });
    Frames(e, 2);
    c.holder->SetLocalPosition(vec3(1, 0, 0));
    const int frames = FramesToSettle(e, c, vec3(1, -3, 0), 1e-2f, 3000);
    ASSERT_GT(frames, 0);
    EXPECT_LT(frames, previous);
    previous = frames;
  }
}

TEST(JiggleTest, WindSwaysOnlyWhenSwitchedOnAndRepeatsRunToRun) {
  auto run = [](bool windOn) {
    Engine e;
    Chain c(e, 4);
    c.Each([windOn](JiggleBone& j) {
      j.stiffness = 0.05f;
      j.dampening = 0.05f;
      j.windEnabled = windOn;
      j.windStrength = 15.0f;
      j.windDirection = vec3(0, 0, 2);  // not a unit vector: only its direction counts
    });
    std::vector<vec3> track;
    for (int f = 0; f < 600; ++f) {
      e.Frame(kFrame);
      track.push_back(c.Tip());
    }
    return track;
  };
  // The control run has the same wind strength and direction and differs only in the switch, so
  // any sway here would mean that the switch is ignored.
  const auto calm = run(false);
  for (const vec3& p : calm) ASSERT_LT(glm::length(p - vec3(0, -4, 0)), 1e-5f);

  const auto windy = run(true);
  float low = 1e9f, high = -1e9f;
  // The first 200 frames are left out because the strand is still swinging from its hanging pose
  // into the lean, which would widen the range between low and high.
  for (std::size_t f = 200; f < windy.size(); ++f) {
    low = std::min(low, windy[f].z);
    high = std::max(high, windy[f].z);
    EXPECT_NEAR(windy[f].x, 0.0f, 1e-4f) << "the wind pushes along its own direction only";
  }
  EXPECT_GT(low, 0.05f) << "the strand leans downwind";
  EXPECT_GT(high - low, 0.02f) << "the gusts make it sway, not just lean";
  // A second run in a new Engine must match float for float, so the gusts may not depend on
  // anything left over from an earlier run.
  EXPECT_EQ(run(true), windy);
}

TEST(JiggleTest, TimeScaleZeroStandsStill) {
  Engine e;
  Chain c(e, 4);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.05f;
    j.dampening = 0.02f;
    j.windEnabled = true;
    j.windStrength = 10.0f;
  });
  Frames(e, 2);
  c.holder->SetLocalPosition(vec3(1.5f, 0, 0));
  // Eight frames after the jump the strand is still swinging, so the freeze has real motion to
  // hold.
  Frames(e, 8);
  Time::SetTimeScale(0);
  const auto frozen = c.Joints();
  Frames(e, 120);
  EXPECT_LT(Gap(c.Joints(), frozen), 1e-6f);
  Time::SetTimeScale(1);
  Frames(e, 5);
  // Within five frames of the clock running again some joint must move by more than 0.01, so the
  // pause holds the motion back without ending it.
  EXPECT_GT(Gap(c.Joints(), frozen), 1e-2f);
}

TEST(JiggleTest, BoneLengthsNeverChange) {
  Engine e;
  Chain c(e, 6);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.02f;
    j.dampening = 0.01f;
    j.gravity = vec3(3, -9.81f, 2);
    j.windEnabled = true;
    j.windStrength = 30.0f;
    j.centerOfMass = vec3(0.3f, 0, -0.4f);
  });
  for (int f = 0; f < 400; ++f) {
    // The head weaves along two axes at different rates and turns 7 degrees a frame, so the chain
    // is pulled in changing directions while gravity, wind and an off-centre mass act on it.
    c.holder->SetLocalPosition(vec3(std::sin(f * 0.2f) * 3.0f, 0, std::cos(f * 0.13f)));
    c.holder->SetLocalEulerAngles(vec3(0, static_cast<float>(f) * 7.0f, 0));
    e.Frame(f % 7 == 0 ? 0.1 : kFrame);  // hitches take several substeps
    const auto joints = c.Joints();
    for (std::size_t i = 1; i < joints.size(); ++i)
      ASSERT_NEAR(glm::length(joints[i] - joints[i - 1]), 1.0f, 1e-4f) << "frame " << f << " bone " << i;
  }
  // The bones may only turn. Their local positions have to stay exactly as built, and the loop
  // starts at 1 because the first bone sits at the holder's pivot.
  for (std::size_t i = 1; i < c.bones.size(); ++i) EXPECT_EQ(c.bones[i]->localPosition(), c.along);
}

TEST(JiggleTest, ScalingKeepsTheSimulationStable) {
  struct Case {
    const char* name;
    int bone;  // -1 scales the holder (the strand grows)
    vec3 scale;
  };
  for (const Case& k : {Case{"strand grows", -1, vec3(1, 3, 1)}, Case{"one bone doubles", 1, vec3(2)},
                        Case{"strand shrinks", -1, vec3(1, 0.5f, 1)}}) {
    SCOPED_TRACE(k.name);
    Engine e;
    Chain c(e, 4);
    c.Each([](JiggleBone& j) {
      j.stiffness = 0.1f;
      j.dampening = 0.1f;
      j.inertia = 0.85f;
    });
    Frames(e, 2);
    c.holder->SetLocalPosition(vec3(1, 0, 0));
    Frames(e, 5);  // mid-swing
    Transform* scaled = k.bone < 0 ? c.holder : c.bones[static_cast<std::size_t>(k.bone)];
    scaled->SetLocalScale(k.scale);
    // A bone's scale carries over to the bones below it; a bent chain under an uneven scale
    // may reach as far as its longest axis allows.
    auto reach = [&](float s) {
      // Adds up the chain's length for a scale s. Growing the strand by 3 gives 4 * 3 = 12;
      // doubling bone 1 leaves bone 0 at one unit and doubles the other three, 1 + 3 * 2 = 7.
      return k.bone < 0 ? 4 * s : static_cast<float>(k.bone) + static_cast<float>(4 - k.bone) * s;
    };
    const vec3 restTip = vec3(1, -reach(k.scale.y), 0);
    // Uses the largest axis, not the vertical one. The shrunk strand rests 2 units down, but a
    // bone swung sideways lies along an axis of scale 1, so up to 4 units are allowed.
    const float farthest = reach(std::max({k.scale.x, k.scale.y, k.scale.z}));
    for (int f = 0; f < 600; ++f) {
      e.Frame(kFrame);
      const vec3 tip = c.Tip();
      // One sum covers all three components, because an infinity or NaN in any of them makes the
      // sum non-finite.
      ASSERT_TRUE(std::isfinite(tip.x + tip.y + tip.z)) << "frame " << f;
      ASSERT_LT(glm::length(tip - vec3(1, 0, 0)), farthest + 1e-3f) << "frame " << f;
    }
    EXPECT_LT(glm::length(c.Tip() - restTip), 1e-3f);
  }
}

TEST(JiggleTest, OutsidePosesBecomeTheRestPoseAndDisablingHandsItBack) {
  Engine e;
  Chain c(e, 3);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.1f;
    j.dampening = 0.1f;
  });
  Frames(e, 2);
  // Game code (or an animator) turns the first bone to point along +x.
  const quat sideways = glm::angleAxis(glm::radians(90.0f), vec3(0, 0, 1));
  // A quarter turn about z takes (0, -1, 0) to (1, 0, 0), so the three bones now point along x and
  // the tip should come to rest at (3, 0, 0).
  c.bones[0]->SetLocalRotation(sideways);
  EXPECT_GT(FramesToSettle(e, c, vec3(3, 0, 0), 1e-3f, 2000), 0);

  c.holder->SetLocalPosition(vec3(0, 0, 1));
  Frames(e, 3);
  // The absolute value is needed because a quaternion and its negative are the same rotation. A
  // result near 1 means the same pose.
  ASSERT_LT(std::abs(glm::dot(c.bones[0]->localRotation(), sideways)), 1 - 1e-6f) << "the move bends the chain";
  for (JiggleBone* j : c.jiggles) j->SetEnabled(false);
  // No frame runs between disabling and this check, so the rest pose must be back by the time
  // SetEnabled returns.
  EXPECT_GT(std::abs(glm::dot(c.bones[0]->localRotation(), sideways)), 1 - 1e-6f);
  EXPECT_LT(glm::length(c.Tip() - vec3(3, 0, 1)), 1e-5f);
  Frames(e, 10);
  EXPECT_LT(glm::length(c.Tip() - vec3(3, 0, 1)), 1e-5f) << "a disabled bone is left alone";
}

TEST(JiggleTest, ShiftingTheCentreOfMassSwingsTheBoneUntilItReturns) {
  Engine e;
  Chain c(e, 3);
  c.Each([](JiggleBone& j) {
    j.stiffness = 0.2f;
    j.dampening = 0.65f;
    j.inertia = 0.85f;
  });
  Frames(e, 2);
  // A swing as the hair form starts one: depth 10 at once, then back by one unit a frame.
  c.jiggles[0]->centerOfMass = vec3(0, 0, 10);
  float reach = 0;
  for (int f = 0; f < 10; ++f) {
    e.Frame(kFrame);
    reach = std::max(reach, std::abs(c.Tip().z));
    // Lowered after the frame, so the frames see 10, 9 and so on down to 1, and the offset is 0
    // when the loop ends.
    c.jiggles[0]->centerOfMass.z -= 1;
  }
  EXPECT_GT(reach, 0.5f);
  EXPECT_GT(FramesToSettle(e, c, vec3(0, -3, 0), 1e-3f, 2000), 0);
}

// The hair form's strands: bones a fiftieth of a unit long under a holder scaled 7 across and 9 along.
TEST(JiggleTest, TheCentreOfMassCountsInTheBonesPosedLengthSoShortScaledBonesSwingToo) {
  struct Case {
    const char* name;
    float length;
    // The holder's scale makes the short bones 0.02 * 9 = 0.18 long when hanging. Both cases share
    // the same limits because only directions are compared.
    vec3 holderScale;
  } cases[] = {{"unit bones", 1.0f, vec3(1)}, {"short bones under an uneven scale", 0.02f, vec3(7, 9, 7)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    Chain c(e, 3, vec3(0, -k.length, 0));
    c.holder->SetLocalScale(k.holderScale);
    c.Each([](JiggleBone& j) {
      j.stiffness = 0.2f;
      j.dampening = 0.65f;
      j.inertia = 0.9f;
    });
    Frames(e, 2);
    const vec3 rest = glm::normalize(c.bones[1]->position() - c.bones[0]->position());
    float widest = 0;
    c.jiggles[0]->centerOfMass = vec3(0, 0, 10);
    for (int f = 0; f < 30; ++f) {
      e.Frame(kFrame);
      const vec3 now = glm::normalize(c.bones[1]->position() - c.bones[0]->position());
      // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
      // hence the clamp.
      widest = std::max(widest, glm::degrees(std::acos(std::clamp(glm::dot(now, rest), -1.0f, 1.0f))));
      // The offset reaches 0 after ten frames and stays there. The other twenty leave time for the
      // swing to reach its widest angle.
      if (c.jiggles[0]->centerOfMass.z > 0) c.jiggles[0]->centerOfMass.z -= 1;
    }
    EXPECT_GT(widest, 20.0f) << "the first bone swings";
    // A steady offset leaves the bone pointing as it did.
    c.jiggles[0]->centerOfMass = vec3(0, 0, 0.5f);
    Frames(e, 600);
    const vec3 settled = glm::normalize(c.bones[1]->position() - c.bones[0]->position());
    // This bound allows about 0.8 of a degree between the settled direction and the first one.
    EXPECT_GT(glm::dot(settled, rest), 1 - 1e-4f);
  }
}

TEST(JiggleTest, TravelAndTurningAreCarriedByTheirOwnShares) {
  struct Case {
    const char* name;
    bool turn;  // the head turns about its pivot; else it travels sideways
    // The table expects the two shares to differ in scope: full inertia carries travel and turns
    // alike, while full rotation inertia carries turns but leaves travel to lag.
    float inertia, rotationInertia;
    bool lags;
  } cases[] = {
      {"a turn with full rotation inertia", true, 0.0f, 1.0f, false},
      {"a turn with full inertia", true, 1.0f, 0.0f, false},
      {"a turn with neither", true, 0.0f, 0.0f, true},
      {"travel with full inertia", false, 1.0f, 0.0f, false},
      {"travel with full rotation inertia only", false, 0.0f, 1.0f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    Chain c(e, 1, vec3(0, -4, 0));  // one long bone: its children's pivots would travel with its turns
    c.Each([&k](JiggleBone& j) {
      j.stiffness = 0.05f;
      j.dampening = 0.1f;
      j.inertia = k.inertia;
      j.rotationInertia = k.rotationInertia;
    });
    Frames(e, 2);
    float worst = 0;
    for (int f = 1; f <= 10; ++f) {
      if (k.turn) c.holder->SetLocalEulerAngles(vec3(0, 0, 6.0f * static_cast<float>(f)));  // to 60 degrees
      else c.holder->SetLocalPosition(vec3(0.2f * static_cast<float>(f), 0, 0));
      e.Frame(kFrame);
      // Where the tip would be on a chain that moved as one piece with its head.
      const vec3 rigid = c.holder->TransformPoint(vec3(0, -4, 0));
      // Keeps the worst frame, so a lag that has been made up by the tenth frame still counts.
      worst = std::max(worst, glm::length(c.Tip() - rigid));
    }
    if (k.lags) EXPECT_GT(worst, 0.3f);
    else EXPECT_LT(worst, 1e-3f);
  }
}

// A strand on a runner: 15 units a second along +z, frames with hitches, then a dead stop.
TEST(JiggleTest, AStrandOnARunnerAtFifteenUnitsASecondStaysWholeAndSettlesAfterASuddenStop) {
  Engine e;
  // Eight bones of 0.25 make a strand 2 units long, so with the head at 1.6 it hangs down to -0.4.
  Chain c(e, 8, vec3(0, -0.25f, 0));
  for (std::size_t i = 0; i < c.jiggles.size(); ++i) {
    JiggleBone& j = *c.jiggles[i];
    j.stiffness = i == 0 ? 0.2f : 0.25f;  // the long hair's settings
    j.dampening = 0.65f;
    j.rotationInertia = 0.85f;
    j.inertia = 0.3f;
    j.windEnabled = true;
    j.windStrength = 4.0f;
    j.windDirection = vec3(1, 0, 0);
  }
  c.holder->SetLocalPosition(vec3(0, 1.6f, 0));
  Frames(e, 2);
  double z = 0;
  auto checkWhole = [&](int frame) {
    // An ASSERT in here leaves only the lambda. The calling loop goes on to the next frame, which
    // is why the messages carry the frame number.
    const auto joints = c.Joints();
    for (std::size_t i = 1; i < joints.size(); ++i) {
      ASSERT_TRUE(std::isfinite(joints[i].x + joints[i].y + joints[i].z)) << "frame " << frame;
      ASSERT_NEAR(glm::length(joints[i] - joints[i - 1]), 0.25f, 1e-4f) << "frame " << frame << " bone " << i;
    }
  };
  for (int f = 0; f < 180; ++f) {
    const double dt = f % 11 == 0 && f < 120 ? 0.1 : kFrame;  // hitches take several substeps
    // The head advances by the same dt that the frame then receives, so the speed stays 15 through
    // hitches: 0.25 units in a normal frame, 1.5 in a long one.
    z += 15.0 * dt;
    c.holder->SetLocalPosition(vec3(0, 1.6f, static_cast<float>(z)));
    e.Frame(dt);
    checkWhole(f);
  }
  EXPECT_LT(c.Tip().z, static_cast<float>(z) - 0.3f) << "running, the strand streams out behind";
  // The dead stop: the strand falls back under the head without flipping over it.
  float highest = -1e9f;
  for (int f = 0; f < 600; ++f) {
    e.Frame(kFrame);
    checkWhole(180 + f);
    highest = std::max(highest, c.Tip().y);
  }
  // The head's pivot is at 1.6, so a tip that stays below it has not gone over the top.
  EXPECT_LT(highest, 1.6f);
  // The wind would hold the strand off to one side, so it has to stop before the tip can settle
  // straight below the head.
  c.Each([](JiggleBone& j) { j.windEnabled = false; });
  EXPECT_GT(FramesToSettle(e, c, vec3(0, -0.4f, static_cast<float>(z)), 1e-3f, 600), 0);
}

TEST(JiggleTest, FieldsReadFromData) {
  // Has to run before the lookup, which finds the type by its registered name.
  RegisterJiggleTypes();
  const TypeInfo* info = Types::Find("JiggleBone");
  ASSERT_NE(info, nullptr);
  std::string error;
  auto doc = DataDocument::Parse(R"({"stiffness": 0.25, "dampening": 1, "gravity": [0, -0.15, 0], "inertia": 0.85,
      "rotationInertia": 0.5, "windEnabled": true, "windDirection": [0, 0, 1], "windStrength": 2, "centerOfMass": [-0.3, 0.1, 0],
      "tipOffset": [0, 0.5, 0]})",
                                 "bone.json", error);
  ASSERT_TRUE(doc) << error;
  Engine e;
  JiggleBone* j = e.CreateObject("bone")->AddComponent<JiggleBone>();
  PlainContext ctx("bone.json");
  for (const char* name : {"stiffness", "dampening", "gravity", "inertia", "rotationInertia", "windEnabled", "windDirection",
                           "windStrength", "centerOfMass", "tipOffset"}) {
    const FieldInfo* field = info->FindField(name);
    ASSERT_NE(field, nullptr) << name;
    // Goes through the registered field descriptors, as a loader would, so a field that is
    // registered under another name or bound to another member fails here.
    EXPECT_TRUE(field->read(*j, doc->root().Get(name), ctx)) << ctx.FirstError();
  }
  EXPECT_EQ(j->stiffness, 0.25f);
  EXPECT_EQ(j->dampening, 1.0f);
  EXPECT_EQ(j->gravity, vec3(0, -0.15f, 0));
  EXPECT_EQ(j->inertia, 0.85f);
  EXPECT_EQ(j->rotationInertia, 0.5f);
  EXPECT_TRUE(j->windEnabled);
  EXPECT_EQ(j->windDirection, vec3(0, 0, 1));
  EXPECT_EQ(j->windStrength, 2.0f);
  EXPECT_EQ(j->centerOfMass, vec3(-0.3f, 0.1f, 0));
  EXPECT_EQ(j->tipOffset, vec3(0, 0.5f, 0));
  // An array offered to a boolean must be refused, and the message must name the document that was
  // given to the context.
  EXPECT_FALSE(info->FindField("windEnabled")->read(*j, doc->root().Get("gravity"), ctx));
  EXPECT_NE(ctx.FirstError().find("bone.json"), std::string::npos);
}

}  // namespace
