#pragma once
// Particle cloth: actors (particles joined by distance constraints), stitchers
// that join particles of two actors, attachments that hold particles at a
// transform, and the solver that steps them all together.
//
// Particles live in world space. An actor's transform only places the cloth
// when it joins the simulation and is the space its render mesh is written in.
// Every enabled actor, stitcher and attachment belongs to one solver per engine
// (made on first use), so actors joined by stitchers move as one piece.
//
// The solver is position based with compliance (XPBD) in small steps: each step is
// cut into substeps of one constraint pass each, which keeps long cloth stiff at
// the cost of a few passes. Actors are solved in chain order, from the held ones
// outwards, the stitches that join an actor to the one before it solved with it
// (before and after its own constraints, so seams end each pass closed), and every
// particle is tethered to the held particle nearest along the cloth, so a train
// dragged fast cannot stretch past its rest length. Contact friction is Coulomb's,
// the same whatever the number of substeps.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace engine {

class ClothSystem;
namespace cloth_detail {
// A collider's solid shape in world space, read once per frame.
struct Shape {
  enum Kind : std::uint8_t { kSphere, kCapsule, kBox } kind = kSphere;
  vec3 a{0.0f};  // centre, or the capsule's first end
  vec3 b{0.0f};  // the capsule's second end
  quat rotation{1, 0, 0, 0};
  quat inverse{1, 0, 0, 0};  // of rotation, once per frame rather than per particle
  vec3 halfExtents{0.0f};
  float radius = 0.0f;
  bool aligned = false;  // a box square to the world's axes: no turning into its frame
};
}  // namespace cloth_detail

// An ordered list of an actor's own particle indices under a name.
struct ParticleGroup {
  std::string name;
  std::vector<int> particles;
};

// Each time it is enabled the cloth joins the simulation at rest, in its rest shape
// under the transform; while disabled it neither moves nor holds its stitches.
class ClothActor final : public Component {
  REFLECT_TYPE(ClothActor);

 public:
  // --- settings (read when the cloth is built; a grid is built at creation unless
  // particles were given in code before)
  int rows = 6;          // particles top to bottom, along local -y
  int columns = 6;       // particles left to right, along local +x
  float spacing = 0.2f;  // distance between neighbours in the grid
  float bendStiffness = 0.3f;   // 0..1, resistance to folding (constraints across two particles)
  float shearStiffness = 1.0f;  // 0..1, one diagonal per grid cell against shearing; 0 leaves them out
  vec3 gridCenter{0.0f};        // where the grid's centre sits in the object's space

  // --- settings read every step
  vec3 gravity{0.0f, -9.81f, 0.0f};
  float damping = 1.0f;     // share of velocity lost per second
  // Substeps per step, one pass over the constraints each. Actors stitched together
  // share the substeps of the one that asks for most.
  int solverIterations = 6;
  float thickness = 0.02f;  // how far particles keep from colliders and the ground
  bool collideWithGround = true;
  float groundHeight = 0.0f;
  // Coulomb coefficient of contact friction: a sliding particle loses up to `friction`
  // times the push that keeps it out of the surface.
  float friction = 0.3f;
  // Keeps each particle within its rest distance, along the cloth, of the nearest held
  // particle (pinned, or held by an attachment, also through stitched actors).
  bool tethers = true;
  // Solid sphere, capsule and box colliders this cloth keeps out of (triggers are ignored).
  std::vector<Ref<Collider>> colliders;
  // Writes the particles into a dynamic mesh on this object's MeshRenderer each frame
  // (one is added when missing).
  bool renderMesh = true;

  // Builds a rows x columns grid centred on the object: groups "top", "bottom", "left",
  // "right" (in order along the edge), then "topCenter", "center", "bottomCenter".
  // Each cell is split into two triangles along its shear diagonal, the direction
  // alternating like a chequerboard.
  void BuildGrid();
  // Builds the cloth from particles in the object's space and triangles (three indices each):
  // each triangle edge becomes a distance constraint. Groups are cleared.
  void BuildFromParticles(std::span<const vec3> localPositions, std::span<const std::uint32_t> triangles);
  // An extra constraint keeping particles a and b at their present distance.
  void AddDistanceConstraint(int a, int b, float stiffness = 1.0f);
  // Stiffness below 1 makes a constraint a spring of this compliance (XPBD) times
  // (1 / stiffness - 1), so it gives the same way whatever the number of substeps.
  static constexpr float kSoftCompliance = 1e-5f;

  // --- particles (own indices 0..particleCount-1)
  int particleCount() const { return static_cast<int>(positions_.size()); }
  // The index that identifies a particle in the running simulation; it stays valid while
  // the actor exists. Position queries below take either index.
  int SolverIndex(int particle) const { return particle; }
  vec3 GetParticlePosition(int particle) const;  // world space; zero when out of range
  // Moves a particle there and stops it.
  void SetParticlePosition(int particle, const vec3& worldPosition);
  vec3 GetParticleVelocity(int particle) const;
  // Sets a particle moving (world units per second); pinned particles stay still.
  void SetParticleVelocity(int particle, const vec3& velocity);
  // Sets every particle moving, as a cloth already carried along.
  void SetVelocity(const vec3& velocity);
  float GetInverseMass(int particle) const;
  void SetInverseMass(int particle, float inverseMass);  // 0 pins the particle where it is
  // Puts every particle back to its rest place under the transform, at rest.
  void ResetParticles();

  // --- groups
  const std::vector<ParticleGroup>& groups() const { return groups_; }
  const ParticleGroup* group(int index) const;  // null when out of range
  int FindGroup(std::string_view name) const;   // -1 when absent
  // Returns the new group's index; indices out of range are dropped with a log line.
  int AddGroup(std::string name, std::vector<int> particles);
  void PinGroup(int groupIndex);

  // --- what it draws and how it is held together
  const MeshRef& mesh() const { return mesh_; }
  struct Constraint {
    int a, b;
    float rest;
    float stiffness;
    float compliance = 0.0f;  // from the stiffness; 0 is rigid
  };
  const std::vector<Constraint>& constraints() const { return constraints_; }
  bool simulated() const { return simulated_; }
  // How many particles are tethered to a held particle (known after the next step).
  int tetherCount() const { return static_cast<int>(tethers_.size()); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  struct Tether {
    int particle;
    const vec3* anchor;  // a held particle's position, in this actor or a stitched one
    float length;        // rest distance along the cloth
  };
  void ClearTopology();
  void FinishBuild(std::span<const vec2> uvs);
  void TopologyChanged() const;
  void RefreshMesh();
  void AccumulateNormals();
  void WriteMesh();

  std::vector<vec3> rest_;  // object space
  std::vector<vec3> positions_;
  std::vector<vec3> previous_;   // at the start of the step
  std::vector<vec3> velocities_;
  std::vector<float> inverseMass_;
  std::vector<float> weight_;    // this step's inverse mass: 0 while an attachment holds it
  std::vector<Constraint> constraints_;
  std::vector<Tether> tethers_;
  std::vector<vec3> normals_;    // world space, summed over the triangles around each particle
  std::vector<std::uint32_t> triangles_;
  std::vector<ParticleGroup> groups_;
  std::vector<vec3> meshVertices_;
  std::vector<vec3> meshNormals_;
  std::vector<cloth_detail::Shape> shapes_;  // this frame's colliders
  MeshRef mesh_;
  bool built_ = false;
  bool placed_ = false;  // particles have been put in the world since the last build
  bool simulated_ = false;
};

// One stitch: particle `particle1` of the first actor joined to `particle2` of the second.
struct Stitch {
  int particle1 = 0;
  int particle2 = 0;
};

// Joins particles of two actors pairwise. Stitches added take effect at PushToSolver;
// Clear, disabling or destroying the stitcher releases them at once.
class ClothStitcher final : public Component {
  REFLECT_TYPE(ClothStitcher);

 public:
  Ref<ClothActor> actor1;
  Ref<ClothActor> actor2;
  std::vector<Stitch> stitches;  // what PushToSolver hands to the solver
  float restLength = 0.0f;       // 0: stitched particles coincide, and the seam is shaded as one surface
  float stiffness = 1.0f;        // 0..1; below 1 a spring, as for an actor's constraints

  void AddStitch(int particle1, int particle2) { stitches.push_back({particle1, particle2}); }
  // Stitches group1 of actor1 to group2 of actor2, element by element, as far as the
  // shorter group goes. False (with a log line) when an actor or group is missing.
  bool StitchGroups(int group1, int group2);
  bool StitchGroups(std::string_view group1, std::string_view group2);
  void PushToSolver();
  void Clear();
  // Room for `count` stitches, so stitching that many later allocates nothing.
  void Reserve(std::size_t count);
  int activeStitchCount() const { return static_cast<int>(active_.size()); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  std::vector<Stitch> active_;
  ClothActor* joined1_ = nullptr;  // the actors the solver's chain was built with
  ClothActor* joined2_ = nullptr;
};

// Holds a particle group of an actor at a target transform: the particles keep the
// offsets they had from the target when the hold began and follow its pose, moving
// smoothly through the substeps of a step.
class ParticleAttachment final : public Component {
  REFLECT_TYPE(ParticleAttachment);

 public:
  Ref<ClothActor> actor;   // the actor on this object when empty
  int particleGroup = 0;   // index in the actor's groups
  Ref<Transform> target;
  // 0 holds exactly. Above 0 the hold is a spring (XPBD compliance: world units of
  // give per unit of pull on a particle of inverse mass 1) that lets a yank through softly.
  float compliance = 0.0f;

  // Picks the group by name; false (and unchanged) when the actor has no such group.
  bool SetParticleGroup(std::string_view name);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  ClothActor* ResolveActor() const;
  std::vector<vec3> offsets_;  // in the target's space
  std::vector<vec3> from_, to_;  // where the held particles start and end the span being stepped
  const Transform* heldBy_ = nullptr;
  const ClothActor* heldActor_ = nullptr;
  int heldGroup_ = -1;
};

// Keeps every cloth out of the solid collider on its object while enabled: a track's
// pieces, say, so a train lies on them and hangs into the gaps between.
class ClothCollider final : public Component {
  REFLECT_TYPE(ClothCollider);

 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<Collider> registered_;
};

// Steps every cloth in game time; nothing moves at time-scale 0. By default a step
// follows each physics step, so cloth held by a body moved in physics steps keeps pace
// with it; otherwise the cloth steps each frame, up to the frame's time exactly.
// Either way the render meshes are written after the frame's late updates, with
// exactly held particles at their targets' pose of the moment.
class ClothSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 700;
  ClothSystem() { attachments_.reserve(32); }  // holds taken mid-run list themselves in this room
  bool stepWithPhysics = true;  // false: each frame, for targets moved each frame
  float stepSeconds = 1.0f / 50.0f;  // the longest step: longer spans are cut into equal steps
  int maxStepsPerFrame = 6;  // a long frame drops the rest rather than falling behind

  // Colliders every actor keeps out of, besides its own list; each step an actor meets only
  // those whose box reaches its own.
  void AddCollider(Collider* collider);
  void RemoveCollider(Collider* collider);

  // Advances the simulation by `seconds` of game time now, in equal steps no longer than
  // stepSeconds (at most maxStepsPerFrame of them).
  void Simulate(float seconds);
  // Writes every actor's render mesh from its particles, with normals shared across
  // zero-length seams.
  void RefreshMeshes();
  int actorCount() const { return static_cast<int>(actors_.size()); }

  void FrameStart() override;
  void FixedStep(float dt) override;
  void AfterLateUpdate() override;

 private:
  friend class ClothActor;
  friend class ClothStitcher;
  friend class ParticleAttachment;
  // The actors in the order they are solved, each with the stitches solved with it.
  struct Link {
    ClothActor* actor;
    int firstStitcher, stitcherCount;  // in orderedStitchers_
  };
  void Step(float dt, int index, int count);
  void GatherShapes();
  const ParticleGroup* Grip(ParticleAttachment& att, ClothActor*& actor);
  void BeginHolds();
  void ApplyHolds(float along, float invH2);
  void BeginNewHolds();
  void SnapHolds();
  bool ChainChanged() const;
  void RebuildChain();
  void ReserveChain();
  void Collide(ClothActor& actor);

  std::vector<ClothActor*> actors_;
  std::vector<ClothStitcher*> stitchers_;
  std::vector<ParticleAttachment*> attachments_;
  // Buffers for holds begun mid-run, sized for the largest group of an actor enabled so far:
  // a new hold takes a set rather than growing its own.
  void KeepHoldRoom(std::size_t particles);
  void TakeHoldRoom(ParticleAttachment& att, std::size_t particles);
  std::vector<std::vector<vec3>> holdRoom_;
  std::size_t holdRoomSize_ = 0;
  std::vector<Ref<Collider>> sharedColliders_;
  struct SharedShape {
    cloth_detail::Shape shape;
    vec3 lo, hi;
  };
  std::vector<SharedShape> sharedShapes_;  // this step's, reused
  std::vector<Link> chain_;
  std::vector<ClothStitcher*> orderedStitchers_;
  // What RebuildChain works in, kept between rebuilds so a train that grows or is cut
  // rebuilds without touching the heap once it has been that long.
  struct ChainJoin {
    ClothStitcher* stitcher;
    int a, b;
  };
  struct ChainScratch {
    std::vector<int> base;  // each actor's first node, and the node count last
    std::vector<ChainJoin> joins;
    std::vector<int> edgeStart, edgeFill;  // each node's neighbours in edges, in the order they were joined
    std::vector<std::pair<int, float>> edges;
    std::vector<float> distance;
    std::vector<int> source;
    std::vector<std::pair<float, int>> open;  // a min-heap
    std::vector<int> order, rank;
    std::vector<char> placed;
  };
  ChainScratch scratch_;
  bool chainDirty_ = true;
};

// Registers the cloth components for data files.
void RegisterClothTypes();

}  // namespace engine
