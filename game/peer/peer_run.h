#pragma once
// The peer benchmark's level: a runner steered along a sine by the game's own movement,
// pick-ups and sliding blades counted as she and her rope meet them, the camera following;
// after a set number of physics steps it prints one JSON line of what happened and ends the
// run. bench/peer.sh runs it beside the same level in another engine.
#include "game/character/camera_controller.h"
#include "game/character/character_movement.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"

namespace game {

enum class PeerHit : std::int32_t { PickUp = 0, Blade = 1 };

class PeerRun : public engine::Component {
  REFLECT_TYPE(PeerRun);

 public:
  engine::Ref<CharacterMovement> runner;
  engine::Ref<CameraController> cameraRig;
  engine::Ref<engine::Transform> rope;  // its children are the rope's links, the tail last
  int steps = 2000;
  float steerAmplitude = 2;  // the runner steers toward steerAmplitude * sin(t)
  float trackTop = 0.5f;     // links above it are on the track

  void Start() override;
  void FixedUpdate() override;
  void Count(PeerHit hit);

  int stepsRun() const { return step_; }
  int pickUpHits() const { return pickUpHits_; }
  int bladeHits() const { return bladeHits_; }
  // The line printed at the end (empty before).
  const std::string& result() const { return result_; }

 private:
  void Finish();
  // HEMLINE_PEER_TRACE set: the runner and every seventh link on stderr once a second.
  void Trace() const;

  int step_ = 0;
  int pickUpHits_ = 0;
  int bladeHits_ = 0;
  double startupMs_ = 0;
  double simStart_ = 0;
  std::string result_;
  bool trace_ = false;
};

// Counts the colliders on `from` layers entering a trigger on its object, for the PeerRun.
class PeerHitCounter : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(PeerHitCounter);

 public:
  PeerHit kind = PeerHit::PickUp;
  engine::LayerMask from;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  engine::Ref<PeerRun> run_;
};

}  // namespace game
