// Meshes: the procedural shapes (winding, normals, extents), normals from
// triangles, stream versions, and skinning on the CPU.
#include <gtest/gtest.h>

#include <functional>

#include "platform/render/render.h"

using namespace engine;

namespace {

// Checks the vertex, normal and triangle data that meshes hold, from the ready-made shapes to a
// mesh bent by two bones. The shape test runs a table of these cases, each with a function that
// makes the mesh when its turn comes. The others build or edit a small mesh through its setters
// and read back what followed from the change. The skinning test bakes a posed mesh into a second
// one, whose positions are in world space.
struct ShapeCase {
  const char* name;
  std::function<MeshRef()> make;
  vec3 extents;  // expected half sizes of the bounds
};

TEST(MeshShapesTest, FacesWindClockwiseOutwardsWithUnitNormals) {
  // The extents are half sizes: a box of 2 x 1 x 4 gives 1, 0.5, 2. The torus reaches its ring
  // radius plus its tube radius outwards, 0.5 + 0.2 = 0.7, and the tube radius of 0.2 upwards.
  const ShapeCase cases[] = {
      {"box", [] { return Mesh::Box(vec3(2, 1, 4)); }, vec3(1, 0.5f, 2)},
      {"sphere", [] { return Mesh::Sphere(0.5f); }, vec3(0.5f)},
      {"capsule", [] { return Mesh::Capsule(0.5f, 2.0f); }, vec3(0.5f, 1, 0.5f)},
      {"cylinder", [] { return Mesh::Cylinder(0.5f, 2.0f); }, vec3(0.5f, 1, 0.5f)},
      {"cone", [] { return Mesh::Cone(0.5f, 1.0f); }, vec3(0.5f, 0.5f, 0.5f)},
      {"torus", [] { return Mesh::Torus(0.5f, 0.2f); }, vec3(0.7f, 0.2f, 0.7f)},
      {"plane", [] { return Mesh::PlaneGrid(vec2(10, 6), glm::ivec2(5, 3)); }, vec3(5, 0, 3)},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshRef m = c.make();
    ASSERT_GT(m->vertexCount(), 0);
    ASSERT_EQ(m->normals().size(), m->vertices().size());
    ASSERT_EQ(m->uvs().size(), m->vertices().size());
    for (const vec3& n : m->normals()) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    const auto& tris = m->triangles();
    ASSERT_FALSE(tris.empty());
    ASSERT_EQ(tris.size() % 3, 0u);
    int inward = 0;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
      // Checked before the indices are used, so a bad one ends the test instead of reading past
      // the vertices.
      ASSERT_LT(std::max({tris[i], tris[i + 1], tris[i + 2]}), static_cast<std::uint32_t>(m->vertexCount()));
      const vec3 a = m->vertices()[tris[i]], b = m->vertices()[tris[i + 1]], cc = m->vertices()[tris[i + 2]];
      // In this left-handed space the cross product points towards the side from which a, b, c run
      // clockwise.
      const vec3 face = glm::cross(b - a, cc - a);
      const vec3 n = m->normals()[tris[i]] + m->normals()[tris[i + 1]] + m->normals()[tris[i + 2]];
      // A face counts as inward when it points away from the sum of its corners' normals. Because
      // 0 is included, a triangle with no area is counted too.
      inward += glm::dot(face, n) <= 0;
    }
    EXPECT_EQ(inward, 0);
    const Bounds& b = m->bounds();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.extents[k], c.extents[k], 1e-3f) << "axis " << k;
  }
}

TEST(MeshTest, RecalculatedNormalsFollowTheWinding) {
  auto m = Mesh::PlaneGrid(vec2(2), glm::ivec2(2));
  m->RecalculateNormals();
  for (const vec3& n : m->normals()) {
    EXPECT_NEAR(n.y, 1.0f, 1e-5f);
  }
  // Flipping every triangle flips the normals.
  std::vector<std::uint32_t> flipped = m->triangles();
  // Swapping two corners reverses the winding and leaves the same triangle in place.
  for (std::size_t i = 0; i < flipped.size(); i += 3) std::swap(flipped[i + 1], flipped[i + 2]);
  m->SetTriangles(flipped);
  m->RecalculateNormals();
  EXPECT_NEAR(m->normals()[0].y, -1.0f, 1e-5f);
}

TEST(MeshTest, SettersBumpOnlyTheirStreamAndBoundsFollow) {
  auto m = Mesh::PlaneGrid(vec2(2), glm::ivec2(1));
  // Versions are compared just for being equal or different, so the test does not depend on how
  // they are numbered.
  const auto before = m->version(Mesh::kPositions), uvs = m->version(Mesh::kUVs);
  std::vector<vec3> moved = m->vertices();
  for (vec3& p : moved) p.y += 3;
  m->SetVertices(moved);
  EXPECT_NE(m->version(Mesh::kPositions), before);
  EXPECT_EQ(m->version(Mesh::kUVs), uvs);
  // The plane was centred on 0 and its points moved up by 3; the bounds follow without a separate
  // call to update them.
  EXPECT_NEAR(m->bounds().center.y, 3.0f, 1e-6f);

  Mesh copy = *m;
  EXPECT_NE(copy.id(), m->id());  // a copy gets GPU buffers of its own
  EXPECT_EQ(copy.vertices(), m->vertices());
}

TEST(MeshTest, SubMeshesKeepTheirOwnTriangles) {
  Mesh m;
  m.SetVertices(std::vector<vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  m.SetTriangles(std::vector<std::uint32_t>{0, 2, 1}, 0);
  m.SetTriangles(std::vector<std::uint32_t>{1, 2, 3}, 1);
  EXPECT_EQ(m.subMeshCount(), 2);
  EXPECT_EQ(m.triangles(1), (std::vector<std::uint32_t>{1, 2, 3}));
  // An index past the last submesh gives an empty list and not an error.
  EXPECT_TRUE(m.triangles(5).empty());
}

TEST(SkinningTest, VerticesFollowTheirBonesByWeight) {
  Engine e;
  GameObject* body = e.CreateObject("Body");
  GameObject* boneA = e.CreateObject("A", &body->transform());
  GameObject* boneB = e.CreateObject("B", &body->transform());
  boneB->transform().SetLocalPosition(vec3(0, 2, 0));
  auto mesh = std::make_shared<Mesh>();
  // One vertex at bone A, one at bone B and one halfway between them.
  mesh->SetVertices(std::vector<vec3>{{0, 0, 0}, {0, 2, 0}, {0, 1, 0}});
  mesh->SetNormals(std::vector<vec3>{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  mesh->SetTriangles(std::vector<std::uint32_t>{0, 1, 2});
  BoneWeight a, b, half;
  // a leaves its index at the default, which stands for bone 0; b names bone 1 in its first slot.
  a.weight = vec4(1, 0, 0, 0);
  b.index = glm::ivec4(1, 0, 0, 0);
  b.weight = vec4(1, 0, 0, 0);
  half.index = glm::ivec4(0, 1, 0, 0);
  // The two shares add up to 1, so the vertex lands on the average of where the two bones would
  // take it.
  half.weight = vec4(0.5f, 0.5f, 0, 0);
  mesh->SetBoneWeights(std::vector<BoneWeight>{a, b, half});
  auto* skin = body->AddComponent<SkinnedMeshRenderer>();
  skin->mesh = mesh;
  skin->bones = {&boneA->transform(), &boneB->transform()};
  // Must run before the bones move. It records the pose in which the vertices were placed, and
  // later movement is measured against it.
  skin->CaptureBindPoses();

  body->transform().SetPosition(vec3(10, 0, 0));  // everything moves along
  boneB->transform().SetLocalPosition(vec3(0, 2, 4));
  boneB->transform().SetLocalEulerAngles(vec3(0, 90, 0));  // turns B's vertex normal from +x to -z
  Mesh out;
  skin->BakeMesh(out);
  ASSERT_EQ(out.vertexCount(), 3);
  EXPECT_NEAR(glm::distance(out.vertices()[0], vec3(10, 0, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(out.vertices()[1], vec3(10, 2, 4)), 0.0f, 1e-4f);
  // Bone A would take this vertex to (10, 1, 0) and bone B to (10, 1, 4), so equal weights give
  // (10, 1, 2). B's turn about y does not shift it, as it lies straight below B.
  EXPECT_NEAR(glm::distance(out.vertices()[2], vec3(10, 1, 2)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(out.normals()[1], vec3(0, 0, -1)), 0.0f, 1e-4f);
  EXPECT_EQ(out.triangles(), mesh->triangles());
  // A destroyed bone leaves its vertices with the body.
  e.Destroy(boneB);
  e.Frame(0.016);
  // Bakes into the same mesh again. Vertex 1 is back at its modelled place, (0, 2, 0), moved by
  // the body's 10 along x.
  skin->BakeMesh(out);
  EXPECT_NEAR(glm::distance(out.vertices()[1], vec3(10, 2, 0)), 0.0f, 1e-4f);
}

}  // namespace
