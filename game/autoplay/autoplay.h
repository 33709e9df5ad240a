#pragma once
// A player made of code. It holds the finger down from the start tap, reads the level ahead
// of the runner from the scene (the ground, pick-ups, blades and swings) and drags to collect
// and to dodge. Its touches take the input layer's path like a player's, so a run it plays
// records and replays like any other; in the window it is an attract mode. In a hair level it
// holds the finger to run and lets go to wait (hair_plan.h), and on her lose panel it watches
// the advertisement that revives her once before it tries the level again.
#include <vector>

#include "game/autoplay/hair_plan.h"

#include "platform/core/core.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"

namespace game {

class BladePath;
class TrapController;
class Character;
class CharacterMovementController;
class GameManager;

class Autoplay final : public engine::EngineSystem, public engine::InputSource {
 public:
  static constexpr int kFrameOrder = 1100;

  explicit Autoplay(engine::Engine& engine);
  ~Autoplay() override;

  void Produce(const engine::InputSystem& input, double now, std::vector<engine::InputEvent>& out) override;
  void AfterSceneLoad() override;

  // What it last chose: the runner's sideways aim, and the presses it has made.
  float aimX() const { return aimX_; }
  int presses() const { return presses_; }

  // Planning grid: lanes across the track, rows ahead of the runner.
  struct Settings {
    float laneWidth = 0.15f;
    float rowLength = 0.5f;
    float horizonSeconds = 1.6f;
    float lateralSpeed = 8.0f;   // units a second the plan expects her to cover sideways
    float overshoot = 3.0f;      // how far past the aim the target is swiped, per unit short of it
    float lookAhead = 0.12f;     // seconds ahead of her that the aim is taken from
    float fingerSpeed = 4.0f;    // screen widths a second at most
    float replanSeconds = 0.05f;
  };
  Settings settings;
  HairPlan hair;  // its judgement in a hair level

 private:
  enum class Kind { Ground, Segment, Colour, Blade, Swing };
  struct Item {
    Kind kind;
    engine::Ref<engine::Collider> collider;
    engine::Ref<BladePath> blade;
    engine::Ref<TrapController> trap;
  };
  struct Box {
    engine::vec3 lo, hi;
  };
  struct Hazard {
    Box box;
    std::vector<engine::vec3> offsets;  // where it will be, one entry per physics step ahead
    // The stretches of x it sweeps while her train passes the row being costed: a cell then
    // looks at a few stretches, not at every step ahead.
    std::vector<engine::vec2> spans;
  };

  void Reserve(engine::Engine& engine);
  void Gather(engine::Engine& engine);
  void Plan(const Character& character);
  void Steer(const Character& character, std::vector<engine::InputEvent>& out);
  void PressOn(bool won, double now, std::vector<engine::InputEvent>& out);
  // Taps the first shown button whose click calls `type`'s `method`; false when none shows.
  bool TapButton(const char* type, const char* method, double now, std::vector<engine::InputEvent>& out);
  void PlayHair(const CharacterMovementController& runner, const GameManager& manager, double now,
                std::vector<engine::InputEvent>& out);

  engine::Engine& engine_;
  std::vector<Item> items_;
  double gatheredAt_ = -1, plannedAt_ = -1;

  // The plan: costs and choices per cell, reused between plans.
  std::vector<float> best_;
  std::vector<int> next_;
  std::vector<Box> ground_, segments_, colours_, swings_;
  std::vector<Hazard> hazards_;
  std::vector<float> bladePath_;  // a blade's way ahead along its axis, reused
  std::vector<engine::Collider*> colliders_;  // one object's, while gathering

  bool down_ = false, resetFinger_ = false, sceneLoaded_ = true;
  bool revived_ = false;  // the advertisement was asked for in this level
  double loadedAt_ = 0, pressedAt_ = 0;
  engine::vec2 pointer_{0};
  float aimX_ = 0;
  int presses_ = 0;
};

}  // namespace game
