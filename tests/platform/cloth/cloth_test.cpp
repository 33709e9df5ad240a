// Cloth: hanging and settling, stitching and unstitching, attachments, collisions,
// time-scale 0, the render mesh, and cloth settings from data files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/cloth/cloth.h"
#include "platform/data/data.h"
#include "tests/support/support.h"

namespace cloth_test {
namespace {

using namespace engine;

// Hangs, drops, stitches and collides small cloths in a running engine and measures where their
// particles end up. Grid() places an object and builds its particles; Hanging() also pins the top
// row and moves the ground out of reach. Run() then steps the engine at 60 frames a second, and
// the tests read particles back in world space, by group or by index. Many limits are worked out
// from rows times spacing, so a change to a grid's size or place means new numbers in its test.
class ClothTest : public ::testing::Test {
 protected:
  ClothActor* Grid(const std::string& name, const vec3& at, int rows, int columns, float spacing,
                   const vec3& euler = vec3(0)) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPosition(at);
    go->transform().SetEulerAngles(euler);
    auto* cloth = go->AddComponent<ClothActor>();
    cloth->rows = rows;
    cloth->columns = columns;
    cloth->spacing = spacing;
    // Comes after the transform and the three sizes are set, as the particles are laid out in
    // world space from them.
    cloth->BuildGrid();
    return cloth;
  }
  // A grid hanging from its pinned top edge, far above the ground.
  ClothActor* Hanging(const std::string& name, const vec3& at, int rows = 6, int columns = 6) {
    ClothActor* cloth = Grid(name, at, rows, columns, 0.2f);
    // Pinning gives the particles an inverse mass of 0, which is how other tests tell them apart
    // or set them free again.
    cloth->PinGroup(cloth->FindGroup("top"));
    cloth->groundHeight = -100;
    return cloth;
  }
  void Run(double seconds) { test_support::StepSeconds(engine, seconds, 1.0 / 60); }
  static std::vector<vec3> Positions(const ClothActor& c) {
    std::vector<vec3> out;
    for (int i = 0; i < c.particleCount(); ++i) out.push_back(c.GetParticlePosition(i));
    return out;
  }
  static float Lowest(const ClothActor& c, const char* group) {
    float y = 1e9f;
    // The group must be one the cloth has, since the result of FindGroup() is used directly as an
    // index.
    for (int i : c.groups()[c.FindGroup(group)].particles) y = std::min(y, c.GetParticlePosition(i).y);
    return y;
  }

  Engine engine;
};

TEST_F(ClothTest, GridGroupsRunAlongTheEdgesInOrder) {
  ClothActor* cloth = Grid("Cloth", vec3(0), 3, 4, 0.5f);
  // Particles are numbered row by row, index = row * columns + column, with centres at rows / 2
  // and columns / 2: here row 1, column 2, so 1 * 4 + 2 = 6. The order of the groups matters too:
  // other tests use groups()[0] for the top, [1] for the bottom and [5] for the centre.
  const std::vector<std::pair<std::string, std::vector<int>>> expected = {
      {"top", {0, 1, 2, 3}},  {"bottom", {8, 9, 10, 11}}, {"left", {0, 4, 8}}, {"right", {3, 7, 11}},
      {"topCenter", {2}},     {"center", {6}},            {"bottomCenter", {10}}};
  ASSERT_EQ(cloth->groups().size(), expected.size());
  for (std::size_t g = 0; g < expected.size(); ++g) {
    EXPECT_EQ(cloth->groups()[g].name, expected[g].first);
    EXPECT_EQ(cloth->groups()[g].particles, expected[g].second) << expected[g].first;
  }
  // Centred on the object, rows going down, columns to the right.
  EXPECT_EQ(cloth->GetParticlePosition(0), vec3(-0.75f, 0.5f, 0));
  // Three gaps of 0.5 across make a width of 1.5, and two down a height of 1. Halves and quarters
  // are exact in a float, so plain equality works.
  EXPECT_EQ(cloth->GetParticlePosition(11), vec3(0.75f, -0.5f, 0));
}

TEST_F(ClothTest, ParticlesGivenInCodeAreJoinedAlongTheirTriangleEdges) {
  GameObject* go = engine.CreateObject("Flag");
  go->transform().SetPosition(vec3(0, 5, 0));
  auto* cloth = go->AddComponent<ClothActor>();
  const vec3 square[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};  // flat, falls down to hang
  const std::uint32_t triangles[] = {0, 1, 2, 1, 3, 2};
  cloth->BuildFromParticles(square, triangles);
  cloth->groundHeight = -100;
  EXPECT_TRUE(cloth->groups().empty());
  EXPECT_EQ(cloth->constraints().size(), 5u);  // the shared edge once
  EXPECT_EQ(cloth->mesh()->triangles().size(), 6u);
  cloth->SetInverseMass(0, 0);
  cloth->SetInverseMass(1, 0);
  Run(4);
  // The pinned corners stay at height 5 and the edges down from them are 1 long, so the free
  // corners come to rest at 4.
  EXPECT_NEAR(cloth->GetParticlePosition(2).y, 4.0f, 0.05f);
  EXPECT_NEAR(cloth->GetParticlePosition(3).y, 4.0f, 0.05f);
  for (const auto& k : cloth->constraints())
    EXPECT_NEAR(glm::distance(cloth->GetParticlePosition(k.a), cloth->GetParticlePosition(k.b)), k.rest,
                0.03f * k.rest);
}

TEST_F(ClothTest, AHangingGridSettlesBelowItsPinnedTopWithItsLengthsKept) {
  ClothActor* cloth = Hanging("Cloth", vec3(0, 5, 0), 8, 8);
  // Takes the energy out of the swing, so that after 6 s the speeds can be checked against 0.05.
  cloth->damping = 2;
  // Start it swinging: lay it out flat towards +z first.
  for (int i = 0; i < cloth->particleCount(); ++i) {
    const vec3 p = cloth->GetParticlePosition(i);
    // The top row is at 5 + 3.5 * 0.2 = 5.7. A row's drop below it becomes its distance in z: the
    // second row, at 5.5, goes to z = 0.2. Spacing is kept, so the cloth starts unstretched.
    // Pinned particles are already in place.
    if (cloth->GetInverseMass(i) > 0) cloth->SetParticlePosition(i, vec3(p.x, 5.7f, 5.7f - p.y));
  }
  const std::vector<vec3> top = [&] {
    std::vector<vec3> out;
    for (int i : cloth->groups()[0].particles) out.push_back(cloth->GetParticlePosition(i));
    return out;
  }();
  Run(6);
  for (std::size_t k = 0; k < top.size(); ++k)
    EXPECT_EQ(cloth->GetParticlePosition(cloth->groups()[0].particles[k]), top[k]);
  // Seven gaps of 0.2 make 1.4. The bottom has to hang at least 97% of that below 5.7, at about
  // 4.34 or lower.
  EXPECT_LT(Lowest(*cloth, "bottom"), 5.7f - 7 * 0.2f * 0.97f);
  for (const auto& k : cloth->constraints()) {
    if (k.stiffness < 1) continue;  // bend constraints give way on purpose
    const float len = glm::distance(cloth->GetParticlePosition(k.a), cloth->GetParticlePosition(k.b));
    EXPECT_NEAR(len, k.rest, 0.03f * k.rest) << k.a << "-" << k.b;
  }
  for (int i = 0; i < cloth->particleCount(); ++i) EXPECT_LT(glm::length(cloth->GetParticleVelocity(i)), 0.05f);
}

// How a stitcher lets go.
struct ReleaseCase {
  const char* name;
  void (*release)(ClothStitcher&);
};
// Uses WithParamInterface because ClothTest already derives from ::testing::Test; TestWithParam
// would bring in a second Test base.
class StitchTest : public ClothTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(StitchTest, AStitchedPairHangsAsOneUntilTheStitcherLetsGo) {
  ClothActor* upper = Hanging("Upper", vec3(0, 5, 0));
  // Its top row starts at height 4.3 and z = 0.3, while the upper cloth's bottom row is at 4.5 and
  // z = 0. The stitches have to pull the two together, not just keep them so.
  ClothActor* lower = Hanging("Lower", vec3(0, 3.8f, 0.3f));
  // Hanging() pinned this cloth's top row too. Freeing it leaves the stitches as the one thing
  // that holds the cloth up.
  for (int i = 0; i < lower->particleCount(); ++i) lower->SetInverseMass(i, 1);
  auto* stitcher = engine.CreateObject("Stitch")->AddComponent<ClothStitcher>();
  stitcher->actor1 = upper;
  stitcher->actor2 = lower;
  ASSERT_TRUE(stitcher->StitchGroups("bottom", "top"));
  EXPECT_EQ(stitcher->activeStitchCount(), 0);  // nothing holds until pushed
  stitcher->PushToSolver();
  EXPECT_EQ(stitcher->activeStitchCount(), 6);
  Run(4);
  const auto& bottom = upper->groups()[1].particles;
  const auto& top = lower->groups()[0].particles;
  for (std::size_t k = 0; k < bottom.size(); ++k)
    EXPECT_LT(glm::distance(upper->GetParticlePosition(bottom[k]), lower->GetParticlePosition(top[k])), 0.01f);
  // Five gaps in each cloth and a closed seam put the bottom at 5.5 - 2.0 = 3.5 unstretched. The
  // limit works out at about 3.19.
  EXPECT_GT(Lowest(*lower, "bottom"), 5.5f - 11 * 0.2f * 1.05f);  // held up, hardly stretched

  GetParam().release(*stitcher);
  Run(1);  // free fall for a second: about 4.9 down
  EXPECT_LT(Lowest(*lower, "top"), Lowest(*upper, "bottom") - 3.0f);
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// ReleaseCase.
INSTANTIATE_TEST_SUITE_P(Releases, StitchTest,
                         ::testing::Values(ReleaseCase{"Clear", [](ClothStitcher& s) { s.Clear(); }},
                                           ReleaseCase{"Disable", [](ClothStitcher& s) { s.SetEnabled(false); }},
                                           ReleaseCase{"Destroy", [](ClothStitcher& s) { Destroy(&s); }}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ClothTest, AStitchedChainHangsTogether) {
  // Three segments, each stitched to the one above: the last is held through the middle one.
  std::vector<ClothActor*> chain = {Hanging("A", vec3(0, 5, 0))};
  for (int s = 1; s < 3; ++s) {
    // A segment is 5 * 0.2 = 1 high, so one unit lower puts its top row right on the bottom row
    // above. Nothing here is pinned except the first segment.
    ClothActor* next = Grid("Seg" + std::to_string(s), vec3(0, 5 - 1.0f * s, 0), 6, 6, 0.2f);
    next->groundHeight = -100;
    auto* st = next->gameObject().AddComponent<ClothStitcher>();
    st->actor1 = chain.back();
    st->actor2 = next;
    // By index: 1 is the bottom group of the segment above, 0 the top group of this one.
    st->StitchGroups(1, 0);
    st->PushToSolver();
    chain.push_back(next);
  }
  Run(4);
  // Fifteen gaps of 0.2 put the last row at 2.5 unstretched; the limit is 5.5 - 3.74 = 1.76. A
  // loose segment would be far below that after 4 s.
  EXPECT_GT(Lowest(*chain.back(), "bottom"), 5.5f - 17 * 0.2f * 1.1f);
}

TEST_F(ClothTest, AnAttachmentHoldsItsGroupAtTheMovingTargetKeepingOffsets) {
  ClothActor* cloth = Grid("Cloth", vec3(0, 3, 0), 5, 5, 0.25f);
  GameObject* hand = engine.CreateObject("Hand");
  hand->transform().SetPosition(vec3(0, 3.5f, 0));
  auto* hold = cloth->gameObject().AddComponent<ParticleAttachment>();
  ASSERT_TRUE(hold->SetParticleGroup("top"));
  // A refused name leaves the earlier choice in place: the rest of the test still expects the top
  // row to be held.
  EXPECT_FALSE(hold->SetParticleGroup("nowhere"));
  hold->target = &hand->transform();
  const auto& top = cloth->groups()[0].particles;
  std::vector<vec3> offsets;
  // Taking away the hand's position is enough to get its local space, because the hand isn't
  // turned or scaled yet. TransformPoint() below relies on that.
  for (int i : top) offsets.push_back(cloth->GetParticlePosition(i) - vec3(0, 3.5f, 0));

  Run(0.5);
  for (int step = 0; step < 30; ++step) {  // carried away and turned
    hand->transform().SetPosition(vec3(0.02f * step, 3.5f + 0.01f * step, 0.01f * step));
    hand->transform().SetEulerAngles(vec3(0, 3.0f * step, 0));
    // One frame per move, so a hold that trails its target by even a frame shows up: a step moves
    // the hand more than 0.02, against a tolerance of 1e-4.
    engine.Frame(1.0 / 60);
    for (std::size_t k = 0; k < top.size(); ++k) {
      const vec3 want = hand->transform().TransformPoint(offsets[k]);
      ASSERT_LT(glm::distance(cloth->GetParticlePosition(top[k]), want), 1e-4f) << "step " << step;
    }
  }
  EXPECT_LT(Lowest(*cloth, "bottom"), Lowest(*cloth, "top") - 0.5f);  // the rest hangs from it

  hold->SetEnabled(false);
  const float held = Lowest(*cloth, "top");
  Run(0.5);
  // Half a second of free fall is about 1.2 units, so 0.5 leaves room for damping.
  EXPECT_LT(Lowest(*cloth, "top"), held - 0.5f);
}

TEST_F(ClothTest, ClothComesToRestOnTheGround) {
  ClothActor* cloth = Grid("Cloth", vec3(0, 2, 0), 6, 6, 0.2f, vec3(90, 0, 0));  // lying flat
  cloth->groundHeight = 0.5f;
  Run(3);
  for (int i = 0; i < cloth->particleCount(); ++i) {
    // Particles rest one thickness above the plane, not on it. The slack is tighter below, 1e-4,
    // than above, 1e-2.
    EXPECT_GE(cloth->GetParticlePosition(i).y, 0.5f + cloth->thickness - 1e-4f);
    EXPECT_LE(cloth->GetParticlePosition(i).y, 0.5f + cloth->thickness + 1e-2f);
  }
}

// A cloth dropped flat onto a solid shape centred at (0, 1, 0); each case measures how far
// a point lies outside the shape's surface.
struct ShapeCase {
  const char* name;
  void (*make)(GameObject&);
  // Negative for a point inside the shape, so the smallest value seen tells how deep a particle
  // went.
  float (*clearance)(const vec3&);
  bool trigger;
};
class ShapeTest : public ClothTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, ClothDoesNotPassThroughSolidColliders) {
  GameObject* obstacle = engine.CreateObject("Obstacle");
  obstacle->transform().SetPosition(vec3(0, 1, 0));
  GetParam().make(*obstacle);
  obstacle->GetComponent<Collider>()->isTrigger = GetParam().trigger;
  ClothActor* cloth = Grid("Cloth", vec3(0, 1.6f, 0), 11, 11, 0.1f, vec3(90, 0, 0));
  // Puts the collider on this cloth's own list; colliders shared by all actors go through
  // ClothSystem instead.
  cloth->colliders.push_back(obstacle->GetComponent<Collider>());
  float worst = 1e9f;
  for (int frame = 0; frame < 180; ++frame) {
    engine.Frame(1.0 / 60);
    // Measured after every frame, so a particle that passes through and comes out on the other
    // side is still caught.
    for (int i = 0; i < cloth->particleCount(); ++i)
      worst = std::min(worst, GetParam().clearance(cloth->GetParticlePosition(i)));
  }
  const float centreY = cloth->GetParticlePosition(cloth->groups()[5].particles[0]).y;
  if (GetParam().trigger) {
    EXPECT_LT(worst, -0.2f);  // triggers block nothing
    EXPECT_LT(centreY, 0.2f);
  } else {
    EXPECT_GE(worst, cloth->thickness - 1e-3f);
    // Each solid shape reaches 0.3 above its centre, so its top is at 1.3 and a draped middle
    // stays near that height.
    EXPECT_GT(centreY, 1.25f);  // draped over the top
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(
        ShapeCase{"Sphere", [](GameObject& g) { g.AddComponent<SphereCollider>()->radius = 0.3f; },
                  [](const vec3& p) { return glm::distance(p, vec3(0, 1, 0)) - 0.3f; }, false},
        ShapeCase{"Capsule",
                  [](GameObject& g) {
                    auto* c = g.AddComponent<CapsuleCollider>();
                    c->radius = 0.3f;
                    c->height = 1.2f;
                    c->direction = 0;
                  },
                  [](const vec3& p) {
                    // The nearest point on the capsule's axis, which runs along x for half the
                    // height less the radius each way: 0.6 - 0.3 = 0.3.
                    const vec3 q(std::clamp(p.x, -0.3f, 0.3f), 1, 0);
                    return glm::distance(p, q) - 0.3f;
                  },
                  false},
        ShapeCase{"Box", [](GameObject& g) { g.AddComponent<BoxCollider>()->size = vec3(0.6f); },
                  [](const vec3& p) {
                    // Takes the largest distance past any face, which is never more than the true
                    // distance. Beside an edge, at (0.4, 1.4, 0), it gives 0.1 where the real gap
                    // is 0.14, so the check is a little stricter there.
                    const vec3 d = glm::abs(p - vec3(0, 1, 0)) - vec3(0.3f);
                    return std::max({d.x, d.y, d.z});
                  },
                  false},
        ShapeCase{"TriggerSphere", [](GameObject& g) { g.AddComponent<SphereCollider>()->radius = 0.3f; },
                  [](const vec3& p) { return glm::distance(p, vec3(0, 1, 0)) - 0.3f; }, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ClothTest, SharedCollidersHoldEveryActor) {
  GameObject* ball = engine.CreateObject("Ball");
  ball->transform().SetPosition(vec3(0, 1, 0));
  auto* sphere = ball->AddComponent<SphereCollider>();
  sphere->radius = 0.3f;
  ClothActor* cloth = Grid("Cloth", vec3(0, 1.6f, 0), 7, 7, 0.1f, vec3(90, 0, 0));
  // The cloth's own list stays empty, so the system's shared list is what holds it up, until the
  // collider is removed below.
  Engine::Current().System<ClothSystem>().AddCollider(sphere);
  Run(2);
  EXPECT_GT(cloth->GetParticlePosition(cloth->groups()[5].particles[0]).y, 1.25f);
  Engine::Current().System<ClothSystem>().RemoveCollider(sphere);
  Run(1);
  EXPECT_LT(cloth->GetParticlePosition(cloth->groups()[5].particles[0]).y, 0.5f);
}

TEST_F(ClothTest, ATrackOfClothCollidersCarriesTheClothAndAGapBetweenThemLetsItHang) {
  // Two track pieces with a gap from z = 1 to 2 between them, far above the ground plane.
  auto piece = [&](const char* name, float z0, float z1) {
    GameObject* go = engine.CreateObject(name);
    // A box 1 high centred at -0.5 has its top at height 0. In z the centre is midway: for -2 to 1
    // it is -0.5, with a size of 3.
    go->transform().SetPosition(vec3(0, -0.5f, 0.5f * (z0 + z1)));
    go->AddComponent<BoxCollider>()->size = vec3(3, 1, z1 - z0);
    return go->AddComponent<ClothCollider>();
  };
  piece("Near", -2, 1);
  ClothCollider* far = piece("Far", 2, 6);
  ClothActor* cloth = Grid("Cloth", vec3(0, 0.3f, 1.5f), 31, 5, 0.1f, vec3(90, 0, 0));  // z 0 .. 3, flat
  cloth->groundHeight = -100;
  // Stiffness against bending could bridge the gap; without it the cloth sags there under its own
  // weight.
  cloth->bendStiffness = 0;
  Run(2);
  auto heightAt = [&](float z) {
    float best = 1e9f, y = 0;
    // Finds the particle nearest to z, and of equally near ones, such as those of one row, keeps
    // the first.
    for (int i = 0; i < cloth->particleCount(); ++i)
      if (const vec3 p = cloth->GetParticlePosition(i); std::abs(p.z - z) < best) {
        best = std::abs(p.z - z);
        y = p.y;
      }
    return y;
  };
  EXPECT_NEAR(heightAt(0.3f), 0.0f, 0.05f);  // lying on the near piece
  EXPECT_LT(heightAt(1.5f), -0.2f);          // sagging into the gap
  EXPECT_NEAR(heightAt(2.6f), 0.0f, 0.1f);   // and up onto the far one
  // A piece whose cloth collider goes off stops carrying it.
  far->SetEnabled(false);
  Run(2);
  float lowest = 1e9f;
  for (int i = 0; i < cloth->particleCount(); ++i) lowest = std::min(lowest, cloth->GetParticlePosition(i).y);
  EXPECT_LT(lowest, -1.0f);
}

TEST_F(ClothTest, TimeScaleZeroStandsStill) {
  ClothActor* cloth = Hanging("Cloth", vec3(0, 5, 0));
  // Index 35 is the last of the 6 x 6 particles, the free corner at the bottom right.
  cloth->SetParticlePosition(35, vec3(3, 5, 0));  // give it something to swing from
  Run(0.25);
  const auto before = Positions(*cloth);
  Time::SetTimeScale(0);
  Run(1);
  // Exact equality: at time scale 0 the solver mustn't take even a tiny step. The last check shows
  // that the cloth was still moving, and hadn't simply settled.
  EXPECT_EQ(Positions(*cloth), before);
  Time::SetTimeScale(1);
  Run(0.25);
  EXPECT_NE(Positions(*cloth), before);
}

TEST_F(ClothTest, TheRenderMeshFollowsTheParticlesInTheObjectsSpace) {
  ClothActor* cloth = Hanging("Cloth", vec3(1, 4, 2));
  // Turned and scaled after the grid was built. Mesh vertices left in world space, or converted
  // without the scale, would fail in check().
  cloth->transform().SetEulerAngles(vec3(0, 30, 0));
  cloth->transform().SetLocalScale(vec3(2));
  Run(0.5);
  auto* renderer = cloth->GetComponent<MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  ASSERT_EQ(renderer->mesh, cloth->mesh());
  ASSERT_TRUE(renderer->material());
  EXPECT_TRUE(renderer->material()->doubleSided);
  const Mesh& mesh = *cloth->mesh();
  EXPECT_TRUE(mesh.dynamic());
  ASSERT_EQ(mesh.vertexCount(), cloth->particleCount());
  EXPECT_EQ(mesh.triangles().size(), 5u * 5u * 6u);
  EXPECT_EQ(mesh.normals().size(), mesh.vertices().size());
  // Vertex i belongs to particle i, which the count above makes sure of. A failed ASSERT returns
  // from the lambda alone, so the test itself carries on.
  const auto check = [&] {
    for (int i = 0; i < cloth->particleCount(); ++i) {
      const vec3 world = cloth->transform().TransformPoint(mesh.vertices()[i]);
      ASSERT_LT(glm::distance(world, cloth->GetParticlePosition(i)), 1e-4f) << i;
    }
  };
  check();
  // A particle moved by hand shows at the next frame, even with time stopped.
  Time::SetTimeScale(0);
  cloth->SetParticlePosition(20, vec3(9, 9, 9));
  engine.Frame(1.0 / 60);
  check();
}

TEST_F(ClothTest, BadIndicesAreRefusedWithALogLine) {
  ClothActor* a = Grid("A", vec3(0), 2, 2, 0.2f);
  ClothActor* b = Grid("B", vec3(0), 2, 2, 0.2f);
  auto* stitcher = a->gameObject().AddComponent<ClothStitcher>();
  LogCapture log;
  EXPECT_FALSE(stitcher->StitchGroups("top", "top"));  // no second actor yet
  stitcher->actor1 = a;
  stitcher->actor2 = b;
  EXPECT_FALSE(stitcher->StitchGroups("top", "hem"));
  EXPECT_FALSE(stitcher->StitchGroups(0, 42));
  // A 2 x 2 grid has particles 0 to 3, so this pair is kept, while the next one uses 4, the first
  // index past the end.
  stitcher->AddStitch(0, 3);
  stitcher->AddStitch(4, 0);
  stitcher->PushToSolver();
  EXPECT_EQ(stitcher->activeStitchCount(), 1);
  const int g = a->AddGroup("odd", {1, 7, -1});
  // Indices that don't fit are left out, but the group is still made from the rest.
  EXPECT_EQ(a->groups()[g].particles, std::vector<int>{1});
  a->AddDistanceConstraint(0, 9);
  // No particle of this grid is at the origin, so the zero can't be mistaken for a real position.
  EXPECT_EQ(a->GetParticlePosition(9), vec3(0));
  // Counts the lines of the whole test, so another refused call anywhere above changes the number.
  EXPECT_EQ(log.lines().size(), 6u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, LogLevel::Error) << line.text;
  engine.Frame(1.0 / 60);  // and the solver runs on what was kept
}

TEST_F(ClothTest, ClothComponentsComeFromSceneFiles) {
  // Registration comes before the scene is built, because the text refers to components by type
  // name.
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterClothTypes();
  auto roots = test_support::BuildScene(engine, R"({"objects": [{"name": "Train", "components": [
      {"type": "ClothActor", "fields": {"rows": 3, "columns": 4, "spacing": 0.5, "solverIterations": 3}},
      {"type": "ClothStitcher", "fields": {"stitches": [[0, 1], [2, 3]], "restLength": 0.1}},
      {"type": "ParticleAttachment", "fields": {"particleGroup": 2}}]}]})",
                                         "train.json");
  auto* cloth = roots[0]->GetComponent<ClothActor>();
  // 3 x 4 particles without a call to BuildGrid() here: loading the component builds the grid from
  // its fields.
  EXPECT_EQ(cloth->particleCount(), 12);
  EXPECT_EQ(cloth->solverIterations, 3);
  EXPECT_EQ(roots[0]->GetComponent<ClothStitcher>()->stitches.size(), 2u);
  EXPECT_EQ(roots[0]->GetComponent<ParticleAttachment>()->particleGroup, 2);
  std::string error;
  BuildFromText(engine, R"({"objects": [{"name": "B", "components": [
      {"type": "ClothStitcher", "fields": {"stitches": [[0]]}}]}]})", "bad.json", error);
  // The message has to give the file and the path to the bad value, counted from 0: the first
  // entry of stitches holds one number instead of two.
  EXPECT_NE(error.find("bad.json: at /objects/0/components/0/fields/stitches/0: expected a pair"), std::string::npos)
      << error;
}

TEST_F(ClothTest, TrainSettingsComeFromSceneFiles) {
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterClothTypes();
  auto roots = test_support::BuildScene(engine, R"({"objects": [{"name": "Segment", "components": [
      {"type": "ClothActor", "fields": {"rows": 3, "columns": 3, "shearStiffness": 0, "tethers": false}},
      {"type": "ParticleAttachment", "fields": {"compliance": 0.001}}]}]})",
                                         "segment.json");
  auto* cloth = roots[0]->GetComponent<ClothActor>();
  EXPECT_EQ(cloth->shearStiffness, 0.0f);
  EXPECT_FALSE(cloth->tethers);
  // A 3 x 3 grid has 6 edges across and 6 down, and one bend along each of its 3 rows and 3
  // columns. A diagonal in each cell would add 4.
  EXPECT_EQ(cloth->constraints().size(), 12u + 6u);  // no diagonals: the grid's edges and bends only
  EXPECT_FLOAT_EQ(roots[0]->GetComponent<ParticleAttachment>()->compliance, 0.001f);
}

}  // namespace
}  // namespace cloth_test
