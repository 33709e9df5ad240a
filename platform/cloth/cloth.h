#pragma once
// Particle cloth: actors (particles joined by distance constraints), stitchers
// that join particles of two actors, attachments that hold particles at a
// transform, and the solver that steps them all together.
//
// Particles live in world space. An actor's transform only places the cloth
// when it joins the simulation and is the space its render mesh is written in.
// Every enabled actor, stitcher and attachment belongs to one solver per engine
// (made on first use), so actors joined by stitchers move as one piece.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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
  vec3 halfExtents{0.0f};
  float radius = 0.0f;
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
  float bendStiffness = 0.3f;  // 0..1, resistance to folding (constraints across two particles)
  vec3 gridCenter{0.0f};       // where the grid's centre sits in the object's space

  // --- settings read every step
  vec3 gravity{0.0f, -9.81f, 0.0f};
  float damping = 1.0f;     // share of velocity lost per second
  int solverIterations = 6;
  float thickness = 0.02f;  // how far particles keep from colliders and the ground
  bool collideWithGround = true;
  float groundHeight = 0.0f;
  float friction = 0.3f;    // 0..1, share of sliding removed on contact
  // Solid sphere, capsule and box colliders this cloth keeps out of (triggers are ignored).
  std::vector<Ref<Collider>> colliders;
  // Writes the particles into a dynamic mesh on this object's MeshRenderer each frame
  // (one is added when missing).
  bool renderMesh = true;

  // Builds a rows x columns grid centred on the object: groups "top", "bottom", "left",
  // "right" (in order along the edge), then "topCenter", "center", "bottomCenter".
  void BuildGrid();
  // Builds the cloth from particles in the object's space and triangles (three indices each):
  // each triangle edge becomes a distance constraint. Groups are cleared.
  void BuildFromParticles(std::span<const vec3> localPositions, std::span<const std::uint32_t> triangles);
  // An extra constraint keeping particles a and b at their present distance.
  void AddDistanceConstraint(int a, int b, float stiffness = 1.0f);

  // --- particles (own indices 0..particleCount-1)
  int particleCount() const { return static_cast<int>(positions_.size()); }
  // The index that identifies a particle in the running simulation; it stays valid while
  // the actor exists. Position queries below take either index.
  int SolverIndex(int particle) const { return particle; }
  vec3 GetParticlePosition(int particle) const;  // world space; zero when out of range
  // Moves a particle there and stops it.
  void SetParticlePosition(int particle, const vec3& worldPosition);
  vec3 GetParticleVelocity(int particle) const;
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
  };
  const std::vector<Constraint>& constraints() const { return constraints_; }
  bool simulated() const { return simulated_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  void ClearTopology();
  void FinishBuild(std::span<const vec2> uvs);
  void RefreshMesh();

  std::vector<vec3> rest_;  // object space
  std::vector<vec3> positions_;
  std::vector<vec3> previous_;   // at the start of the step
  std::vector<vec3> velocities_;
  std::vector<float> inverseMass_;
  std::vector<float> weight_;    // this step's inverse mass: 0 while an attachment holds it
  std::vector<Constraint> constraints_;
  std::vector<std::uint32_t> triangles_;
  std::vector<ParticleGroup> groups_;
  std::vector<vec3> meshVertices_;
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
  float restLength = 0.0f;       // 0: stitched particles coincide
  float stiffness = 1.0f;        // 0..1

  void AddStitch(int particle1, int particle2) { stitches.push_back({particle1, particle2}); }
  // Stitches group1 of actor1 to group2 of actor2, element by element, as far as the
  // shorter group goes. False (with a log line) when an actor or group is missing.
  bool StitchGroups(int group1, int group2);
  bool StitchGroups(std::string_view group1, std::string_view group2);
  void PushToSolver();
  void Clear();
  int activeStitchCount() const { return static_cast<int>(active_.size()); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  std::vector<Stitch> active_;
};

// Holds a particle group of an actor at a target transform: the particles keep the
// offsets they had from the target when the hold began and follow its pose.
class ParticleAttachment final : public Component {
  REFLECT_TYPE(ParticleAttachment);

 public:
  Ref<ClothActor> actor;   // the actor on this object when empty
  int particleGroup = 0;   // index in the actor's groups
  Ref<Transform> target;

  // Picks the group by name; false (and unchanged) when the actor has no such group.
  bool SetParticleGroup(std::string_view name);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClothSystem;
  ClothActor* ResolveActor() const;
  std::vector<vec3> offsets_;  // in the target's space
  const Transform* heldBy_ = nullptr;
  const ClothActor* heldActor_ = nullptr;
  int heldGroup_ = -1;
};

// Steps every cloth in fixed steps of game time after the frame's late updates;
// nothing moves at time-scale 0.
class ClothSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 700;
  float stepSeconds = 1.0f / 120.0f;
  int maxStepsPerFrame = 6;  // a long frame drops the rest rather than falling behind

  // Colliders every actor keeps out of, besides its own list.
  void AddCollider(Collider* collider);
  void RemoveCollider(Collider* collider);

  // Advances the simulation by whole steps covering `seconds` of game time now.
  void Simulate(float seconds);
  int actorCount() const { return static_cast<int>(actors_.size()); }

  void AfterLateUpdate() override;

 private:
  friend class ClothActor;
  friend class ClothStitcher;
  friend class ParticleAttachment;
  void Step(float dt);
  void GatherShapes();
  void ApplyAttachments();
  void Collide(ClothActor& actor);

  std::vector<ClothActor*> actors_;
  std::vector<ClothStitcher*> stitchers_;
  std::vector<ParticleAttachment*> attachments_;
  std::vector<Ref<Collider>> sharedColliders_;
  double accumulator_ = 0;
};

// Registers the cloth components for data files.
void RegisterClothTypes();

}  // namespace engine
