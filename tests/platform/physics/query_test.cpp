// Ray and line casts: reach, layer masks, triggers; layer names.
#include "physics_fixture.h"

namespace physics_test {
namespace {

class QueryTest : public PhysicsTest {};

// The floor's top is at y = 0 and the ray starts 2 above it, as the runner's
// ground check does. The same floor as a box and as a triangle mesh.
struct GroundRayCase {
  const char* name;
  bool mesh;
  float length;
  bool hits;
  // GoogleTest finds this overload by argument-dependent lookup, so a failing case is printed by
  // its name instead of as raw bytes.
  friend void PrintTo(const GroundRayCase& c, std::ostream* os) { *os << c.name; }
};
class GroundRayTest : public QueryTest, public ::testing::WithParamInterface<GroundRayCase> {};

TEST_P(GroundRayTest, HitsTheFloorOnlyWithinItsLength) {
  const GroundRayCase c = GetParam();
  Collider* floor;
  if (c.mesh) {
    auto* mesh = Object("Floor", vec3(0))->AddComponent<MeshCollider>();
    // Two triangles share the diagonal from corner 0 to corner 2. By the right-hand rule this
    // winding gives a normal along -y, yet the checks below expect +y, so the reported normal must
    // face the ray's origin whichever way the triangle is wound.
    mesh->SetMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 1, 2, 0, 2, 3});
    floor = mesh;
  } else {
    floor = Floor();
  }
  floor->gameObject().SetLayer(8);
  RaycastHit hit;
  EXPECT_EQ(Physics::Raycast(vec3(1, 2, 1), vec3(0, -1, 0), c.length, LayerMask::Of(8), &hit), c.hits);
  // A miss leaves no hit to inspect, so the short cases end here.
  if (!c.hits) return;
  EXPECT_EQ(hit.collider, floor);
  EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  EXPECT_EQ(hit.transform(), &floor->transform());
}

INSTANTIATE_TEST_SUITE_P(Lengths, GroundRayTest,
                         ::testing::Values(GroundRayCase{"BoxShort", false, 1.95f, false},
                                           GroundRayCase{"BoxLong", false, 2.05f, true},
                                           GroundRayCase{"MeshShort", true, 1.95f, false},
                                           GroundRayCase{"MeshLong", true, 2.05f, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// A track is one long thin box; the runner's ground ray must find it wherever she is.
TEST_F(QueryTest, ARayFindsALongTrackBoxAlongItsWholeLength) {
  Box("Track", vec3(0, -0.5f, 100), vec3(10, 1, 300))->gameObject().SetLayer(8);
  // The box spans z from 100 - 150 = -50 to 100 + 150 = 250. The rays run from -49 to 249.5,
  // staying off both end faces, and 0.5 is exact in binary, so z gathers no rounding error over
  // the loop.
  for (float z = -49; z < 250; z += 0.5f) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(1.5f, 0.1f, z), vec3(0, -1, 0), 10, LayerMask::Of(8), &hit)) << z;
    ASSERT_NEAR(hit.point.y, 0.0f, 1e-3f) << z;
  }
}

// The origin is the crate's centre, and the crate fills y from 0.5 to 1.5. The ray must neither
// report the crate at distance 0 nor hit its underside from within, but go on to the floor.
TEST_F(QueryTest, ARayStartingInsideAShapeSkipsIt) {
  Floor();
  Box("Crate", vec3(0, 1, 0), vec3(1, 1, 1));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(vec3(0, 1, 0), vec3(0, -1, 0), 10, LayerMask{}, &hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Floor");
}

// Along +z: a trigger at z = 1, a wall on layer 8 at z = 2, one on layer 9 at z = 4.
struct LineCase {
  const char* name;
  LayerMask mask;
  bool triggers;
  const char* first;  // nullptr: nothing is hit
  // Measured from the line's start at z = -1, not from the world origin, and left unchecked when
  // nothing is hit.
  float distance;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};
class LinecastTest : public QueryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LinecastTest, ReportsTheNearestColliderThePassLets) {
  const LineCase c = GetParam();
  // Near faces lie half a depth before the centres: Gate at 1 - 0.25 = 0.75, Near at 2.5 - 0.5 =
  // 2, Far at 4.5 - 0.5 = 4. Seen from z = -1 those are distances 1.75, 3 and 5, the values in the
  // case table.
  Box("Gate", vec3(0, 0, 1), vec3(2, 2, 0.5f), true)->gameObject().SetLayer(8);
  Box("Near", vec3(0, 0, 2.5f), vec3(2, 2, 1))->gameObject().SetLayer(8);
  Box("Far", vec3(0, 0, 4.5f), vec3(2, 2, 1))->gameObject().SetLayer(9);
  Physics::queriesHitTriggers = c.triggers;
  RaycastHit hit;
  const bool any = Physics::Linecast(vec3(0, 0, -1), vec3(0, 0, 10), c.mask, &hit);
  // This has to be an ASSERT: going on after a wrong answer would read an unfilled hit or build a
  // string from a null name.
  ASSERT_EQ(any, c.first != nullptr);
  if (!any) return;
  EXPECT_EQ(hit.collider->gameObject().name(), c.first);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

// A default mask lets every layer used here through. Leaving out layer 8 removes both Gate and
// Near, so Far comes first even with triggers on, and layer 3 holds no collider at all.
INSTANTIATE_TEST_SUITE_P(
    Masks, LinecastTest,
    ::testing::Values(LineCase{"AllWithTriggers", LayerMask{}, true, "Gate", 1.75f},
                      LineCase{"AllWithoutTriggers", LayerMask{}, false, "Near", 3.0f},
                      LineCase{"SkipsLayer8", LayerMask{~(1u << 8)}, true, "Far", 5.0f},
                      LineCase{"OnlyLayer3", LayerMask::Of(3), true, nullptr, 0}),
    [](const auto& c) { return std::string(c.param.name); });

// The wall's near face is at 3 - 0.5 = 2.5, so the end points 2.4 and 2.6 fall on either side of
// it. Passing a null hit asks only for the yes or no.
TEST_F(QueryTest, ALineShorterThanTheGapHitsNothing) {
  Box("Wall", vec3(0, 0, 3), vec3(2, 2, 1));
  EXPECT_FALSE(Physics::Linecast(vec3(0, 0, 0), vec3(0, 0, 2.4f), LayerMask{}, nullptr));
  EXPECT_TRUE(Physics::Linecast(vec3(0, 0, 0), vec3(0, 0, 2.6f), LayerMask{}, nullptr));
}

// One step puts the box into the world, and nothing steps after that. Each later cast must
// therefore pick up the new position, size, parent scale or enabled state by itself; a query
// working from the last step's shapes would still report 4.5.
TEST_F(QueryTest, QueriesSeeCollidersMovedOrDisabledSinceTheLastStep) {
  BoxCollider* box = Box("Crate", vec3(0, 0, 5), vec3(1, 1, 1));
  Step();
  box->transform().SetPosition(vec3(0, 0, 2));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 1), 10, LayerMask{}, &hit));
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
  box->size = vec3(3);
  ASSERT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 1), 10, LayerMask{}, &hit));
  EXPECT_NEAR(hit.distance, 0.5f, 1e-3f);
  // Scaled through a parent: 3 x 0.5 = 1.5 across.
  GameObject* holder = Object("Holder", vec3(0, 0, 2));
  // The box has to keep its world position when it gets its parent. It then sits at the holder's
  // origin, scaling leaves its centre at z = 2, and the near face is at 2 - 0.75 = 1.25.
  box->transform().SetParent(&holder->transform());
  holder->transform().SetLocalScale(vec3(0.5f));
  ASSERT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 1), 10, LayerMask{}, &hit));
  EXPECT_NEAR(hit.distance, 1.25f, 1e-3f);
  box->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast(vec3(0), vec3(0, 0, 1), 10, LayerMask{}, nullptr));
}

TEST_F(QueryTest, AMeshWithBadIndicesKeepsItsGoodTriangles) {
  LogCapture capture;
  auto* mesh = Object("Floor", vec3(0))->AddComponent<MeshCollider>();
  // The list splits into 0 1 2, then 0 2 9, then a lone 3. The first is kept, the second names
  // vertex 9 of only 4, and the third is a leftover. The two rays below land on opposite sides of
  // the diagonal x = z, so each tests one half of the square.
  mesh->SetMesh({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 1, 2, 0, 2, 9, 3});
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(vec3(0.5f, 1, -0.2f), vec3(0, -1, 0), 2, LayerMask{}, &hit));  // the good triangle
  EXPECT_FALSE(Physics::Raycast(vec3(-0.5f, 1, 0.2f), vec3(0, -1, 0), 2, LayerMask{}, &hit));  // the skipped one
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{
                "MeshCollider on 'Floor': 7 indices do not make whole triangles; the last 1 are ignored",
                "MeshCollider on 'Floor': skipped 1 triangle(s) with an index past the last of 4 vertices"}));
}

TEST_F(QueryTest, BadQueriesFindNothing) {
  Box("Crate", vec3(0, 0, 2), vec3(1, 1, 1));
  EXPECT_FALSE(Physics::Raycast(vec3(0), vec3(0), 10, LayerMask{}, nullptr));
  EXPECT_FALSE(Physics::Raycast(vec3(0), vec3(0, 0, 1), -1, LayerMask{}, nullptr));
  EXPECT_FALSE(Physics::Raycast(vec3(NAN), vec3(0, 0, 1), 10, LayerMask{}, nullptr));
  EXPECT_FALSE(Physics::Linecast(vec3(0), vec3(0), LayerMask{}, nullptr));
  // The same crate is found once the input is valid, so the misses on this line of sight above
  // come from their bad arguments. The direction has length 5: it need not be normalised, and an
  // infinite reach is allowed.
  EXPECT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 5), Physics::kInfinity, LayerMask{}, nullptr));
}

TEST_F(QueryTest, LayerNamesAndMasks) {
  Physics::SetLayerName(9, "Player");
  Physics::SetLayerName(12, "Trap");
  EXPECT_EQ(LayerMask::NameToLayer("Player"), 9);
  EXPECT_EQ(LayerMask::NameToLayer("Nothing"), -1);
  // An unknown name adds no bit, so the mask is 512 + 4096 = 4608. Turning the -1 from NameToLayer
  // into a shift would corrupt it.
  EXPECT_EQ(LayerMask::GetMask({"Player", "Trap", "Nothing"}).value, (1u << 9) | (1u << 12));
  Physics::SetLayerName(40, "Out of range");  // an error line, nothing else
  EXPECT_EQ(LayerMask::NameToLayer("Out of range"), -1);
  // Names are shared beyond this test, and the fixture resets only the collision settings, so they
  // are cleared here.
  Layers::ResetNames();
}

}  // namespace
}  // namespace physics_test
