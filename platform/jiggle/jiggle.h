#pragma once
// Springy bones: secondary motion for chains such as hair strands.
//
// Put one JiggleBone on every bone that should swing. A bone is a transform
// whose tip lies at its first child (or at `tipOffset` in its local space, for
// the last bone of a chain or one whose first child sits on its pivot). Each
// frame, after the per-frame calls and the animators, the solver moves a mass
// point near each tip by Verlet integration and turns the bone so that it
// points at that mass point. Only the local
// rotation is written, so bones never change length; parents are solved before
// their children, so a chain bends as a whole. The pose a bone has when nothing
// else touches it (or whatever an animator wrote this frame) is the rest pose
// the spring pulls back to.
//
// The simulation runs on game time: at time-scale 0 the bones stand still.
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace engine {

class JiggleBone final : public Component {
  REFLECT_TYPE(JiggleBone);

 public:
  // Share (0..1) of the distance back to the rest pose closed per 1/60 s.
  float stiffness = 0.1f;
  // Share (0..1) of the swinging speed lost per 1/60 s; 1 leaves no swing at all.
  float dampening = 0.1f;
  // Pull on the mass point in world units per second squared.
  vec3 gravity{0.0f, 0.0f, 0.0f};
  // Share (0..1) of the pivot's travel the tip carries along at once: 1 moves
  // rigidly with the parent, 0 leaves the tip behind in the world to catch up.
  float inertia = 0.0f;
  // Share (0..1) of the bone's turning about its pivot (its parent turning, the bone scaled)
  // that the tip carries along at once even where `inertia` would leave it behind, so a
  // strand can follow the head's turns closely while it still trails behind a runner.
  float rotationInertia = 0.0f;
  // Wind: a world direction and a strength (world units per second squared),
  // modulated by a slow gust that differs from bone to bone but repeats run to run.
  bool windEnabled = false;
  vec3 windDirection{1.0f, 0.0f, 0.0f};
  float windStrength = 0.0f;
  // Offset of the swinging mass from the tip, along the bone's local axes and in lengths of
  // the bone as posed (so a short bone, or one under a parent's uneven scale, swings as a long
  // one would). Shifting it sideways swings the bone the other way until the spring has carried
  // the mass there; a steady offset leaves the bone as it is.
  vec3 centerOfMass{0.0f, 0.0f, 0.0f};
  // Local tip of a bone without children.
  vec3 tipOffset{0.0f, 1.0f, 0.0f};

  // Forgets the motion (after a teleport, say): the bone starts again from its rest pose
  // at the next solve.
  void ResetSimulation() { fresh_ = true; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class JiggleSolver;
  void Solve(float dt, int substeps, double gameTime);

  vec3 position_{0.0f};      // mass point
  vec3 previous_{0.0f};      // mass point one substep ago
  mat4 restWorld_{1.0f};     // the rest pose at the last solve
  float lastStep_ = 1.0f / 60.0f;
  quat restLocal_{1, 0, 0, 0};   // the pose the spring pulls back to
  quat written_{1, 0, 0, 0};     // what the solver last wrote
  bool wroteRotation_ = false;
  bool fresh_ = true;
  float gustPhase_ = 0.0f;
  int depth_ = 0;
};

// Registers JiggleBone and its fields for data files.
void RegisterJiggleTypes();

}  // namespace engine
