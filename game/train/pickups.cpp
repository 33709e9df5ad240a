/*
 * Handles what happens when the runner touches a pick-up, and slides the trap. The trigger
 * handlers filter the other collider by layer or tag, act, then destroy the pick-up. The colour
 * pick-up takes its material in Start and passes it to the dress and train through their instance
 * slots, while the test runner lengthens the train it refers to. The trap keeps its start position
 * and tween together, so a later position can be computed without moving it.
 */
#include "game/train/pickups.h"

#include <cmath>

#include "game/train/cloth_train.h"
#include "platform/input/input.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/vibration/vibration.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;
using Prototype::Vibration::VibrationManager;

// ------------------------------------------------------------------ SegmentPickUp

void SegmentPickUp::OnTriggerEnter(Collider& other) {
  Log::Info(other.gameObject().name());
  if (other.gameObject().layer() == playerLayerIndex) {
    Log::Info("PlayerEntered");
    engine().Destroy(&gameObject());
  }
}

void SegmentPickUp::Bind(TypeBuilder<SegmentPickUp>& b) { b.Field(REFLECT(playerLayerIndex)); }

// ------------------------------------------------------------------ TrapController

void TrapController::Start() { ActivateTrap(); }

void TrapController::ActivateTrap() {
  // Recorded before the tween starts, because PositionAfter interpolates from this point rather
  // than from wherever the trap has got to.
  _startPosition = transform().position();
  // `speed` is units per second: the slide is timed by its speed, back and forth for ever.
  _moveTween = DoMove(&transform(), endPosition, speed)
                   .SetSpeedBased()
                   .SetSnapping(false)
                   .SetLoops(-1, LoopType::Yoyo)
                   .SetLink(this, LinkBehaviour::KillOnDisable);
}

// Folds the elapsed time plus `seconds` into one leg. With a leg of 2 s and 3 s elapsed, asking
// 0.5 s ahead gives 3.5 / 2 = 1.75: one whole leg and 0.75 of the next, which runs backwards, so f
// becomes 0.25.
vec3 TrapController::PositionAfter(float seconds) const {
  const float d = _moveTween.IsActive() ? _moveTween.Duration(false) : 0.0f;
  // With no active tween or a zero-length leg there is nothing to divide by, so the trap is taken
  // to stay where it is.
  if (d <= 0) return transform().position();
  const double e = static_cast<double>(_moveTween.Elapsed(true)) + seconds;
  const double loops = std::floor(e / d);
  float f = static_cast<float>(e / d - loops);
  if (static_cast<long long>(loops) % 2 == 1) f = 1 - f;  // the way back of the yoyo
  // ActivateTrap sets no ease, hence the default here; an ease set there must be used here too.
  return _startPosition + (endPosition - _startPosition) * EaseValue(DefaultEase(), f);
}

void TrapController::Bind(TypeBuilder<TrapController>& b) {
  b.Field(REFLECT(speed));
  b.Field(REFLECT(endPosition));
  b.Method(REFLECT(ActivateTrap));
}

// ------------------------------------------------------------------ CollectableHairPiecesController

void CollectableHairPiecesController::Start() {
  if (const auto* renderer = GetComponentInChildren<MeshRenderer>()) mat = renderer->material();
}

void CollectableHairPiecesController::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  // Without a material the recolouring is skipped, but the sound, vibration and event still follow
  // and the pick-up still goes.
  if (mat) {
    if (DressController* dress = DressController::instance.get()) dress->ChangeColor(mat);
    if (ClothController* train = ClothController::instance.get()) train->ChangeColor(mat);
  }
  AudioController::PlaySound("getSatrs", StreamGroup::FX, 1.0f, false, 1.0f);
  if (VibrationManager* v = VibrationManager::Instance.get()) v->TriggerSuccess();
  OnCreatePartile.Raise(transform().position());
  engine().Destroy(&gameObject());
}

// `mat` is not bound because Start fills it from the child renderer.
void CollectableHairPiecesController::Bind(TypeBuilder<CollectableHairPiecesController>&) {}

// ------------------------------------------------------------------ PlayerController

void PlayerController::FixedUpdate() {
  const float dt = Time::deltaTime();
  grounded = Physics::Raycast(transform().position(), vec3(0, -1, 0), groundRayLength, groundLayerMask);
  const float h = Input::GetAxis("Horizontal");
  const float v = Input::GetAxis("Vertical");
  CharacterController* body = characterController.get();
  // Forward is world +x and never backwards, sideways world z: the test runner's own axes.
  if (body) body->Move(vec3(std::abs(v * forwardSpeed * dt), 0, h * sideSpeed * dt));
  // On the ground the fall speed is reset to `gravity` rather than zero, which keeps pressing the
  // body down and stops speed piling up. In the air it grows by gravity * dt a step.
  if (grounded) downVelocity.y = gravity;
  else downVelocity.y += gravity * dt;
  if (body) body->Move(downVelocity * dt);
}

void PlayerController::OnTriggerEnter(Collider& other) {
  if (other.gameObject().layer() != pickUpLayerIndex) return;
  // The pick-up is destroyed below even when no train is set.
  if (ClothController* train = clothController.get()) train->AddSegments(segmentsPerPickUp);
  engine().Destroy(&other.gameObject());
}

void PlayerController::Bind(TypeBuilder<PlayerController>& b) {
  b.Field(REFLECT(pickUpLayerIndex));
  b.Field(REFLECT(characterController));
  b.Field(REFLECT(clothController));
  b.Field(REFLECT(segmentsPerPickUp));
  b.Field(REFLECT(sideSpeed));
  b.Field(REFLECT(forwardSpeed));
  b.Field(REFLECT(gravity));
  b.Field(REFLECT(groundLayerMask));
  b.Field(REFLECT(groundRayLength));
}

void HitController::Bind(TypeBuilder<HitController>&) {}

}  // namespace game
