/*
 * Seats the player and flies the seat to its finish. A trigger announces its sit point the first
 * time the player enters. The seat stands still until MoveStart runs on the fly-start event, then
 * moves forward each physics step while a held pointer tilts it. Near the finish it stops, changes
 * its materials and raises the event with the place to get off.
 */
#include "game/obstacles/swing.h"

#include "game/character/character_events.h"
#include "platform/input/input.h"

namespace game {
using namespace engine;

// ------------------------------------------------------------------ TriggerSwingController

void TriggerSwingController::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player") || _isCollisionHandle) return;
  _isCollisionHandle = true;
  OnSwingActive.Raise(sitPoint.get());
}

void TriggerSwingController::Bind(TypeBuilder<TriggerSwingController>& b) { b.Field(REFLECT(sitPoint)); }

// ------------------------------------------------------------------ SeatController

void SeatController::Awake() {
  _camera = Camera::main();
  if (!meshRenderer) meshRenderer = GetComponent<MeshRenderer>();
}

void SeatController::OnEnable() { CharacterEvents::OnFlyStart.Subscribe(this, &SeatController::MoveStart); }

void SeatController::OnDisable() {
  CharacterEvents::OnFlyStart.Unsubscribe(this, &SeatController::MoveStart);
  // The turn back is linked to this component and is killed with its disable.
}

void SeatController::MoveStart() {
  isMoved = true;
  // This is the rotation the seat turns back to whenever a drag is let go.
  if (const Rigidbody* b = _selfRigidbody.get()) _rotationOnPrevMove = QuatToEuler(b->rotation());
}

void SeatController::FixedUpdate() {
  if (!isMoved) return;
  Rigidbody* b = _selfRigidbody.get();
  if (!b) return;
  const float dt = Time::fixedDeltaTime();
  b->MovePosition(b->position() + vec3(0, 0, 1) * dt * kFlightSpeed);
  const Transform* end = finish.get();
  // The flight ends 3 units short: with the finish at z 50, from z 47 on. Without a finish it ends
  // on the first step.
  if (!end || transform().position().z >= end->position().z - 3) MoveEnd();
  else RotationProcess();
}

vec3 SeatController::PointerInWorld() const {
  const Camera* cam = _camera.get();
  const vec3 pointer = Input::mousePosition();
  return cam ? cam->ScreenToWorldPoint(vec3(pointer.x, pointer.y, 0)) : vec3(0);
}

void SeatController::RotationProcess() {
  Rigidbody* b = _selfRigidbody.get();
  if (!b) return;
  if (Input::GetMouseButton(0)) {
    const vec3 p = PointerInWorld();
    // curObj doubles as the mark of a drag in progress. Taking the pointer's position here makes
    // the first offset zero, so the seat does not jump.
    if (!curObj) {
      curObj = _objToSimulateRoattion;
      if (Transform* o = curObj.get()) o->SetRotation(b->rotation());
      currentTouchPosition = p;
    }
    offsetX = p.x - currentTouchPosition.x;
    if (Transform* o = curObj.get()) {
      const vec3 e = o->eulerAngles();
      // offsetX is the pointer's travel since the last step: 0.5 units with kof at 2 turns the
      // seat by -1 degree about x.
      o->SetEulerAngles(vec3(e.x - offsetX * kof, e.y, e.z));
      b->MoveRotation(o->rotation());
    }
    currentTouchPosition = PointerInWorld();
  } else if (curObj) {
    // Clearing the mark makes the turn back start once per release, not on every step.
    curObj = nullptr;
    _rotateTween = DoRotate(b, _rotationOnPrevMove, 0.3f, RotateMode::Fast).SetLink(this, LinkBehaviour::KillOnDisable);
  }
}

void SeatController::MoveEnd() {
  isMoved = false;
  if (MeshRenderer* r = meshRenderer.get(); r && !mats.empty()) r->materials = mats;
  const Transform* end = finish.get();
  OnEndedFlying.Raise(end ? end->position() : transform().position());
}

void SeatController::Bind(TypeBuilder<SeatController>& b) {
  b.Field(REFLECT(finish));
  b.Field(REFLECT(_selfRigidbody));
  b.Field(REFLECT(_objToSimulateRoattion));
  b.Field(REFLECT(meshRenderer));
  b.Field(REFLECT(kof));
  b.Field(REFLECT(mats));
  b.Field(REFLECT(speed));
  b.Method(REFLECT(MoveStart));
  b.Method(REFLECT(MoveEnd));
}

void Swing::Bind(TypeBuilder<Swing>&) {}

}  // namespace game
