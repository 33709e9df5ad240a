#pragma once
// Blades that move on their own: saws sliding side to side, guillotines going up and
// down, and the spin of a saw. They cut the train through its cut sensors (their
// colliders sit on the cutting layer); they hold no cutting logic themselves.
#include <span>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace game {

// Travel between two bounds along one axis of the parent's space, reversing just past each.
class BladePath : public engine::Component {
 public:
  engine::vec2 clamp{0.0f};  // lower and upper bound along the axis
  float speed = 1;           // parent-space units per second
  int rightDirection = 1;
  bool isPositive = false;

  void Start() override;
  void FixedUpdate() override { move(); }
  void move();
  // Where the blade will be along its axis (parent space) step by step: out[k] after k steps.
  void AxisPath(float step, std::span<float> out) const;
  int axis() const { return axis_; }

 protected:
  BladePath(int axis, bool bothTests, float defaultSpeed) : axis_(axis), bothTests_(bothTests) { speed = defaultSpeed; }

 private:
  struct Motion {
    float c;
    int direction;
    bool positive;
  };
  void Advance(Motion& m, float dt) const;

  int axis_;        // 0: x, 1: y
  bool bothTests_;  // the guillotine tests the upper bound even after the lower one fired
};

class SawPathController : public BladePath {
  REFLECT_TYPE(SawPathController);

 public:
  SawPathController() : BladePath(0, false, 1.0f) {}
};

class GuillotinePathController : public BladePath {
  REFLECT_TYPE(GuillotinePathController);

 public:
  GuillotinePathController() : BladePath(1, true, 10.0f) {}
};

// Turns its object by Euler degrees about its own axes every physics step.
class SawRotationController : public engine::Component {
  REFLECT_TYPE(SawRotationController);

 public:
  engine::vec3 rotationAxis{0.0f};
  void FixedUpdate() override;
};

}  // namespace game
