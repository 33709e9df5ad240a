#pragma once
// The bot's judgement in a hair level, where the finger only runs her or lets her wait: it
// looks at the sliding bridges over the gaps and the saws ahead, where each will be step by
// step, and holds the finger while the run ahead is clear. Before a bridge that will not be
// under her it lets go short of the gap and waits for it to line up; before a saw that would
// cut her hair it waits too, for as long as a player would, and then takes the cut. Swings
// and pick-ups it runs into with the finger down.
#include <vector>

#include "platform/core/core.h"
#include "platform/physics/physics.h"

namespace game {

class BladePath;
class CharacterMovementController;

class HairPlan {
 public:
  struct Settings {
    float footing = 0.45f;       // bridge she needs either side of her centre
    float edgeRoom = 0.35f;      // along the track, past either end of a bridge, still counted as on it
    float stopShort = 1.0f;      // how far before a gap's edge she waits
    float hairHalfWidth = 0.5f;  // her hair across, each side of her centre
    float hairPerLength = 0.14f; // how far her hair trails behind her head a unit of its length
    float sawPatience = 3.0f;    // seconds she waits for a saw before she runs and takes the cut
    bool waitForBridges = true;  // false: a careless player who runs on into any gap
  };
  Settings settings;

  // Whether the finger should be down now, with her running.
  bool WantsToRun(engine::Engine& engine, const CharacterMovementController& runner, double now);
  // A new level, or the same one after a revive: look again, and be patient again.
  void Forget();

  // What it is waiting for, for tests: none, a bridge or a saw.
  enum class Wait { None, Bridge, Saw };
  Wait waiting() const { return waiting_; }

 private:
  enum class Kind { Bridge, Saw };
  struct Item {
    Kind kind;
    engine::Ref<engine::Collider> collider;
    engine::Ref<BladePath> path;
  };
  void Gather(engine::Engine& engine);
  // Whether it stays out of her way if she runs on from `at`, a step of `stepLength` a physics
  // step; `lo` and `hi` tell the stretch of track along which she (or her hair) meets it.
  bool Clear(const Item& item, const engine::vec3& at, float stepLength, float hairTrail, float& lo, float& hi);

  std::vector<Item> items_;
  std::vector<float> path_;  // a path's way ahead along its axis, reused
  double gatheredAt_ = -1;
  double waitingSince_ = -1;
  float acceptedUntil_ = -1e9f;  // a saw taken at last: her z up to which its cut is accepted
  Wait waiting_ = Wait::None;
};

}  // namespace game
