// Meshes: vertex streams, sub-mesh index lists and the procedural shapes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/ids.h"
#include "platform/render/render.h"

namespace engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

template <class T>
void Assign(std::vector<T>& to, std::span<const T> from) {
  // `from` must not view `to` itself: vector::assign does not accept a range taken from its own
  // elements.
  to.assign(from.begin(), from.end());  // keeps its storage when the size holds
}

// Builds a shape; triangles are turned to face along their vertices' normals, so the
// makers only list corners and never worry about winding. Degenerate ones are dropped.
struct Builder {
  std::vector<vec3> p;
  std::vector<vec3> n;
  std::vector<vec2> uv;
  std::vector<std::uint32_t> idx;

  // The three streams grow together, so the returned index is good in each of them. The normal may
  // have any length except zero, since it is normalized here.
  std::uint32_t Vertex(const vec3& pos, const vec3& normal, const vec2& t) {
    p.push_back(pos);
    n.push_back(glm::normalize(normal));
    uv.push_back(t);
    return static_cast<std::uint32_t>(p.size() - 1);
  }
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // With the winding used here this cross product points out of the front. For a = (0,0,0), b =
    // (1,0,0), c = (0,0,1) it is (0,-1,0); if the normals point up, the dot product is negative
    // and b and c swap, which turns the face to (0,1,0).
    const vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
    // The squared length of the cross product is the square of twice the area, so this drops
    // triangles with no real surface, such as those at a sphere's poles where a whole row meets in
    // one point.
    if (glm::dot(face, face) < 1e-14f) return;
    if (glm::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
    idx.insert(idx.end(), {a, b, c});
  }
  void QuadFaces(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {  // a b c d around
    // Split along the a-c diagonal. Each half is turned or dropped on its own, so a quad with one
    // collapsed edge still yields its one real triangle.
    Tri(a, b, c);
    Tri(a, c, d);
  }
  // Rows of `columns + 1` vertices each, stitched into quads.
  void StitchRows(std::uint32_t first, int rows, int columns) {
    // A row has one vertex more than it has quads. With 24 columns the stride is 25, so for first
    // = 0, r = 1, c = 2 the corners are 27, 28, 53 and 52.
    const std::uint32_t stride = static_cast<std::uint32_t>(columns + 1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const std::uint32_t a = first + r * stride + c;
        QuadFaces(a, a + 1, a + stride + 1, a + stride);
      }
  }
  std::shared_ptr<Mesh> Make(std::string name) {
    auto m = std::make_shared<Mesh>(std::move(name));
    m->SetVertices(p);
    m->SetNormals(n);
    m->SetUVs(uv);
    m->SetTriangles(idx);
    return m;
  }
};

}  // namespace

Bounds Bounds::Transformed(const mat4& m) const {
  // The centre moves as a point (w = 1), so it takes the translation; the extents below use only
  // the upper 3x3 part. `m` must be affine, as w is not divided out.
  const vec3 c = vec3(m * vec4(center, 1.0f));
  vec3 e(0.0f);
  // Absolute values add up the furthest reach of each old axis along each new one. glm indexes by
  // column first, so m[j][i] is row i, column j. A quarter turn about y takes extents (1, 2, 3) to
  // (3, 2, 1).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * extents[j];
  return {c, e};
}

// A mesh starts with one empty index list, so sub-mesh 0 exists from the start.
Mesh::Mesh() : id_(detail::NextResourceId()), indices_(1) {}
Mesh::Mesh(std::string meshName) : Mesh() { name = std::move(meshName); }

// The versions are not copied: they start again at 1 under the new id, and with boundsVersion_ at
// 0 the first bounds() call measures the copied vertices.
Mesh::Mesh(const Mesh& other)
    : std::enable_shared_from_this<Mesh>(), name(other.name), bindPoses(other.bindPoses),
      id_(detail::NextResourceId()), positions_(other.positions_), normals_(other.normals_), uvs_(other.uvs_),
      colors_(other.colors_), weights_(other.weights_), indices_(other.indices_), dynamic_(other.dynamic_) {}

Mesh& Mesh::operator=(const Mesh& other) {
  if (this == &other) return *this;
  name = other.name;
  bindPoses = other.bindPoses;
  positions_ = other.positions_;
  normals_ = other.normals_;
  uvs_ = other.uvs_;
  colors_ = other.colors_;
  weights_ = other.weights_;
  indices_ = other.indices_;
  dynamic_ = other.dynamic_;
  // The id stays the same, so each stream must show a new version or a copy cached under this id
  // would look current. Counting up from our own numbers matters: the other mesh's versions might
  // equal the old ones here.
  for (auto& v : versions_) ++v;
  return *this;
}

void Mesh::SetVertices(std::span<const vec3> positions) {
  Assign(positions_, positions);
  // This also makes the cached bounds stale. The other streams are left alone, so a caller that
  // changes the vertex count has to set them as well.
  ++versions_[kPositions];
}
void Mesh::SetNormals(std::span<const vec3> normals) {
  Assign(normals_, normals);
  ++versions_[kNormals];
}
void Mesh::SetUVs(std::span<const vec2> uvs) {
  Assign(uvs_, uvs);
  ++versions_[kUVs];
}
void Mesh::SetColors(std::span<const Color> colors) {
  Assign(colors_, colors);
  ++versions_[kColors];
}
// Stream has no entry for weights, so there is no version to bump.
void Mesh::SetBoneWeights(std::span<const BoneWeight> weights) { Assign(weights_, weights); }

void Mesh::SetSubMeshCount(int count) {
  // At least one list stays. Shrinking throws away the index lists at the end; growing adds empty
  // ones.
  indices_.resize(static_cast<std::size_t>(std::max(count, 1)));
  ++versions_[kIndices];
}

void Mesh::SetTriangles(std::span<const std::uint32_t> indices, int subMesh) {
  if (subMesh < 0) return;
  // Grows on demand: setting sub-mesh 2 of a new mesh gives it three lists, with the second left
  // empty until it is set.
  if (subMesh >= subMeshCount()) indices_.resize(static_cast<std::size_t>(subMesh) + 1);
  Assign(indices_[subMesh], indices);
  ++versions_[kIndices];
}

const std::vector<std::uint32_t>& Mesh::triangles(int subMesh) const {
  // The method returns a reference, so an index out of range needs an empty list that outlives the
  // call.
  static const std::vector<std::uint32_t> kNone;
  return subMesh >= 0 && subMesh < subMeshCount() ? indices_[subMesh] : kNone;
}

void Mesh::Clear() {
  positions_.clear();
  normals_.clear();
  uvs_.clear();
  colors_.clear();
  weights_.clear();
  // Back to a single empty sub-mesh, as a new mesh has. The name, id, bind poses and dynamic flag
  // are kept.
  indices_.assign(1, {});
  for (auto& v : versions_) ++v;
}

// Sums the face normals at each vertex, then normalizes. Vertices shared by several triangles come
// out smooth, while those duplicated along a seam or hard edge only see the triangles that use
// their own index.
void Mesh::RecalculateNormals() {
  normals_.assign(positions_.size(), vec3(0.0f));
  const auto count = static_cast<std::uint32_t>(positions_.size());
  for (const auto& list : indices_)
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
      const std::uint32_t a = list[i], b = list[i + 1], c = list[i + 2];
      // Indices may have been set before their vertices, or outlive them, so a triangle that
      // points past the end is skipped.
      if (a >= count || b >= count || c >= count) continue;
      // Left unnormalized on purpose: its length is twice the triangle's area, which is what gives
      // larger triangles more weight.
      const vec3 face = glm::cross(positions_[b] - positions_[a], positions_[c] - positions_[a]);
      normals_[a] += face;
      normals_[b] += face;
      normals_[c] += face;
    }
  for (auto& n : normals_) {
    const float len = glm::length(n);
    // A vertex used by no triangle, or whose faces cancel out, has no direction to normalize; it
    // gets +y instead of a division by zero.
    n = len > 1e-12f ? n / len : vec3(0, 1, 0);
  }
  ++versions_[kNormals];
}

const Bounds& Mesh::bounds() const {
  // Measured only when asked for after the positions changed. versions_ starts at 1 and
  // boundsVersion_ at 0, so the first call does the work.
  if (boundsVersion_ != versions_[kPositions]) {
    boundsVersion_ = versions_[kPositions];
    if (positions_.empty()) {
      bounds_ = {};
    } else {
      // Starts from a real vertex; starting from zero would pull the origin into the box of a mesh
      // that lies away from it.
      vec3 lo = positions_[0], hi = positions_[0];
      for (const vec3& p : positions_) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      bounds_ = Bounds::FromMinMax(lo, hi);
    }
  }
  return bounds_;
}

// ---------------------------------------------------------------- shapes

std::shared_ptr<Mesh> Mesh::Box(const vec3& size) {
  Builder b;
  const vec3 h = size * 0.5f;
  // Each face: its normal and two axes spanning it.
  const vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& f : faces) {
    const vec3 n = f[0], u = f[1], v = f[2];
    std::uint32_t c[4];
    const vec2 t[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      // Works out a corner of the cube from -1 to 1, then scales it by the half sizes. For size
      // (2, 4, 6) the first corner of the +x face is (1, -1, -1), which becomes (1, -2, -3).
      // Corners are not shared between faces, as each face needs its own normal and uvs.
      const vec3 pos = (n + u * (t[i].x * 2 - 1) + v * (t[i].y * 2 - 1)) * h;
      c[i] = b.Vertex(pos, n, t[i]);
    }
    b.QuadFaces(c[0], c[1], c[2], c[3]);
  }
  return b.Make("Box");
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  Builder b;
  for (int r = 0; r <= rings; ++r) {
    const float phi = kPi * r / rings;  // from the top
    // Runs to `segments` inclusive: the last vertex sits where the first does but has u = 1
    // instead of 0, so the texture does not run backwards across the last quad.
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2 * kPi * s / segments;
      const vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      b.Vertex(n * radius, n, vec2(float(s) / segments, 1.0f - float(r) / rings));
    }
  }
  b.StitchRows(0, rings, segments);
  return b.Make("Sphere");
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int capRings) {
  segments = std::max(segments, 3);
  capRings = std::max(capRings, 1);
  // Half the length of the straight part: radius 0.5 and height 2 give 0.5. When the height is no
  // more than two radii it is 0, and the shape is a plain sphere of that radius.
  const float half = std::max(height * 0.5f - radius, 0.0f);
  Builder b;
  // Top cap down to its equator, then the bottom cap from its equator: the band
  // between the two equator rows is the cylinder.
  int rows = 0;
  // Each cap adds capRings + 1 rows, so 8 rings make 18 rows and 17 bands. With no straight part
  // the two equator rows coincide, and Tri drops the band between them.
  for (int hemi = 0; hemi < 2; ++hemi)
    for (int r = 0; r <= capRings; ++r, ++rows) {
      const float phi = kPi * 0.5f * (hemi == 0 ? float(r) / capRings : 1.0f + float(r) / capRings);
      const float lift = hemi == 0 ? half : -half;
      for (int s = 0; s <= segments; ++s) {
        const float theta = 2 * kPi * s / segments;
        const vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
        const vec3 pos = n * radius + vec3(0, lift, 0);
        // v follows the real height, so the texture is spread evenly along y: with radius 0.5 and
        // height 2 the upper equator, at y = 0.5, gets 0.75.
        const float v = height > 0 ? (pos.y + height * 0.5f) / height : 0.5f;
        b.Vertex(pos, n, vec2(float(s) / segments, v));
      }
    }
  b.StitchRows(0, rows - 1, segments);
  return b.Make("Capsule");
}

namespace {

// A flat disc at height y facing `up` (+1 or -1).
void Disc(Builder& b, float radius, float y, float up, int segments) {
  // The disc has vertices of its own even where a rim already exists, because its normals point
  // along y. They also decide which way Tri turns the faces, so one loop serves both tops and
  // bottoms.
  const std::uint32_t centre = b.Vertex(vec3(0, y, 0), vec3(0, up, 0), vec2(0.5f));
  const std::uint32_t first = static_cast<std::uint32_t>(b.p.size());
  for (int s = 0; s <= segments; ++s) {
    const float theta = 2 * kPi * s / segments;
    const vec2 c(std::cos(theta), std::sin(theta));
    b.Vertex(vec3(c.x * radius, y, c.y * radius), vec3(0, up, 0), c * 0.5f + 0.5f);
  }
  for (int s = 0; s < segments; ++s) b.Tri(centre, first + s, first + s + 1);
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  Builder b;
  const float h = height * 0.5f;
  for (int row = 0; row < 2; ++row)
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2 * kPi * s / segments;
      const vec3 n(std::cos(theta), 0, std::sin(theta));
      b.Vertex(n * radius + vec3(0, row == 0 ? h : -h, 0), n, vec2(float(s) / segments, row == 0 ? 1.0f : 0.0f));
    }
  // Stitch before adding the discs or after, but from index 0: the two side rows are the first
  // vertices in the builder.
  b.StitchRows(0, 1, segments);
  Disc(b, radius, h, 1, segments);
  Disc(b, radius, -h, -1, segments);
  return b.Make("Cylinder");
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  Builder b;
  for (int s = 0; s < segments; ++s) {
    const float t0 = 2 * kPi * s / segments, t1 = 2 * kPi * (s + 1) / segments, tm = (t0 + t1) * 0.5f;
    // Perpendicular to the slope, not yet unit length. With radius 3 and height 4 at t = 0 it is
    // (4, 3, 0), at right angles to the slope (-3, 4, 0); Vertex scales it to (0.8, 0.6, 0).
    auto side = [&](float t) { return vec3(std::cos(t) * height, radius, std::sin(t) * height); };
    const std::uint32_t a = b.Vertex(vec3(std::cos(t0) * radius, 0, std::sin(t0) * radius), side(t0),
                                     vec2(float(s) / segments, 0));
    const std::uint32_t c = b.Vertex(vec3(std::cos(t1) * radius, 0, std::sin(t1) * radius), side(t1),
                                     vec2(float(s + 1) / segments, 0));
    // Each segment gets its own tip, since no single normal would suit all sides; it takes the
    // normal and u halfway between its two base corners.
    const std::uint32_t tip = b.Vertex(vec3(0, height, 0), side(tm), vec2((s + 0.5f) / segments, 1));
    b.Tri(a, c, tip);
  }
  Disc(b, radius, 0, -1, segments);
  return b.Make("Cone");
}

std::shared_ptr<Mesh> Mesh::Torus(float radius, float tube, int segments, int sides) {
  segments = std::max(segments, 3);
  sides = std::max(sides, 3);
  Builder b;
  for (int s = 0; s <= segments; ++s) {
    const float theta = 2 * kPi * s / segments;
    for (int k = 0; k <= sides; ++k) {
      const float phi = 2 * kPi * k / sides;
      // Points from the centre of the tube to its surface, so it serves as both the normal and the
      // offset. A radius of 0.5 with a tube of 0.2 reaches from 0.3 to 0.7 away from the axis.
      const vec3 n(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
      const vec3 centre(std::cos(theta) * radius, 0, std::sin(theta) * radius);
      b.Vertex(centre + n * tube, n, vec2(float(s) / segments, float(k) / sides));
    }
  }
  b.StitchRows(0, segments, sides);
  return b.Make("Torus");
}

std::shared_ptr<Mesh> Mesh::PlaneGrid(const vec2& size, const glm::ivec2& cells) {
  const int cx = std::max(cells.x, 1), cz = std::max(cells.y, 1);
  Builder b;
  for (int z = 0; z <= cz; ++z)
    for (int x = 0; x <= cx; ++x) {
      const vec2 t(float(x) / cx, float(z) / cz);
      b.Vertex(vec3((t.x - 0.5f) * size.x, 0, (t.y - 0.5f) * size.y), vec3(0, 1, 0), t);
    }
  // Rows run along z, so cells.y counts rows and cells.x columns: 10 by 10 cells make 121 vertices
  // and 200 triangles.
  b.StitchRows(0, cz, cx);
  return b.Make("PlaneGrid");
}

}  // namespace engine
