/*
 * Answers trigger touches, runner events and buttons by calling the hair, the swing seat, the
 * interface and the scene loader. A swing starts in two steps: the trigger has the runner sit
 * down, and the seat moves only once she raises OnFlying. The finish runs as a chain, where OnWin
 * ends the run, the turn's completion sets up the reward zones, and a delay then stretches the
 * hair. Tweens are linked to their component, so disabling it breaks the chain wherever it stands.
 */
#include "game/hair/hair_level.h"

#include "game/finish/finish_multiplier.h"
#include "game/flow/game_manager.h"
#include "game/hair/hair_bones.h"
#include "game/hair/hair_movement.h"
#include "game/obstacles/swing.h"
#include "game/ui/level_ui_manager.h"
#include "platform/ads/ads.h"
#include "prototype/audio/audio_layer.h"
#include "prototype/vibration/vibration.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;
using Prototype::Vibration::VibrationManager;

// ------------------------------------------------------------------ HairGrowthPickUp

void HairGrowthPickUp::Start() {
  // A material set in data wins. Otherwise the first mesh renderer found here or below gives its
  // own, and with no renderer either, mat stays unset.
  if (!mat)
    if (const auto* renderer = GetComponentInChildren<MeshRenderer>()) mat = renderer->material();
}

void HairGrowthPickUp::OnTriggerEnter(Collider& other) {
  if (_taken || !other.gameObject().CompareTag("Player")) return;
  _taken = true;  // the object goes at the frame's end; a second touch before then takes nothing
  if (HairController* hair = HairController::instance.get()) hair->growHairBones(mat);
  AudioController::PlaySound("getSatrs", StreamGroup::FX, 1.0f, false, 1.0f);
  if (VibrationManager* v = VibrationManager::Instance.get()) v->TriggerSelection();
  engine().Destroy(&gameObject());
}

void HairGrowthPickUp::Bind(TypeBuilder<HairGrowthPickUp>& b) { b.Field(REFLECT(mat)); }

// ------------------------------------------------------------------ HairSwingTrigger

void HairSwingTrigger::OnEnable() { CharacterMovementController::OnFlying.Subscribe(this, &HairSwingTrigger::FlyingHandle); }

void HairSwingTrigger::OnDisable() {
  CharacterMovementController::OnFlying.Unsubscribe(this, &HairSwingTrigger::FlyingHandle);
}

void HairSwingTrigger::OnTriggerEnter(Collider& other) {
  if (_isCollisionHandle || !other.gameObject().CompareTag("Player")) return;
  CharacterMovementController* runner = other.gameObject().GetComponent<CharacterMovementController>();
  // Not while she is on a swing or getting off one: she would be taken off the seat she rides.
  if (!runner || runner->state() == States::Flying) return;
  // Set only after the checks above, so a touch refused in mid-ride leaves this trigger ready for
  // a later one.
  _isCollisionHandle = true;
  runner->SitOnSwing(sitPoint.get());
}

// OnFlying is shared by all runners and triggers, so each enabled trigger hears every ride. With
// two swings ridden in turn, the first has both flags set by the time she sits on the second and
// returns here, while the second has only _isCollisionHandle set and starts its seat. The false
// raised when she gets off is ignored.
void HairSwingTrigger::FlyingHandle(bool flying) {
  if (!flying || !_isCollisionHandle || _seatStarted) return;
  _seatStarted = true;
  if (SeatController* s = seat.get()) s->MoveStart();
}

void HairSwingTrigger::Bind(TypeBuilder<HairSwingTrigger>& b) {
  b.Field(REFLECT(sitPoint));
  b.Field(REFLECT(seat));
}

// ------------------------------------------------------------------ HairLevelFlow

void HairLevelFlow::OnEnable() {
  CharacterMovementController::OnWin.Subscribe(this, &HairLevelFlow::WinHandle);
  CharacterMovementController::OnFail.Subscribe(this, &HairLevelFlow::FailHandle);
}

void HairLevelFlow::OnDisable() {
  CharacterMovementController::OnWin.Unsubscribe(this, &HairLevelFlow::WinHandle);
  CharacterMovementController::OnFail.Unsubscribe(this, &HairLevelFlow::FailHandle);
  // The turn, the wait and the camera's moves are linked to this component.
}

void HairLevelFlow::WinHandle(float) {
  // OnWin is raised for each finish volume she enters. Without this guard a second one would start
  // another half turn from whatever yaw she had by then.
  if (_finishing) return;
  _finishing = true;
  if (GameManager* gm = GameManager::instance.get()) gm->EndGameProcess();  // no more running
  if (Camera* camera = Camera::main(); camera && cameraPoint) {
    // The camera moves alongside the turn and nothing waits for it. With the default times the
    // stretch begins about 0.6 + 0.8 = 1.4 s after the win, when the 1.2 s camera move is over; a
    // longer cameraSeconds needs a longer stretchDelay to match.
    _cameraMove = DoMove(&camera->transform(), cameraPoint->position(), cameraSeconds)
                      .SetEase(Ease::InOutSine)
                      .SetLink(this, LinkBehaviour::KillOnDisable);
    _cameraTurn = DoRotate(&camera->transform(), cameraPoint->eulerAngles(), cameraSeconds)
                      .SetEase(Ease::InOutSine)
                      .SetLink(this, LinkBehaviour::KillOnDisable);
  }
  CharacterMovementController* runner = CharacterMovementController::instance.get();
  if (!runner) {
    StartStretch();
    return;
  }
  Ref<HairLevelFlow> self(this);
  // She turns to face back the way she came, so her hair streams out over the zones ahead.
  const vec3 e = runner->transform().eulerAngles();
  // Pitch and roll are levelled as she turns: a yaw of 90 becomes a target of (0, 270, 0).
  _turnTween = DoRotate(&runner->transform(), vec3(0, e.y + 180, 0), turnSeconds)
                   .SetLink(this, LinkBehaviour::KillOnDisable)
                   .OnComplete([self] {
                     if (HairLevelFlow* f = self.get()) f->StartStretch();
                   });
}

void HairLevelFlow::StartStretch() {
  if (FinishMultiplierHolderController* zones = FinishMultiplierHolderController::instance.get())
    zones->setUpFinishShowStage();
  // The hair is looked up when the delay ends, not captured when it starts, so hair that has gone
  // by then is skipped.
  _waitTween = DelayedCall(stretchDelay, [] {
                 if (HairController* hair = HairController::instance.get()) hair->stretchHair();
               }).SetLink(this, LinkBehaviour::KillOnDisable);
}

// The panel waits loseDelay after the fail. If this component is disabled during the wait, the
// panel does not come up from here.
void HairLevelFlow::FailHandle(float) {
  _waitTween = DelayedCall(loseDelay, [] {
                 if (UiManager* ui = UiManager::instance.get()) ui->playerLoose();
               }).SetLink(this, LinkBehaviour::KillOnDisable);
}

void HairLevelFlow::Bind(TypeBuilder<HairLevelFlow>& b) {
  b.Field(REFLECT(turnSeconds));
  b.Field(REFLECT(stretchDelay));
  b.Field(REFLECT(loseDelay));
  b.Field(REFLECT(cameraPoint));
  b.Field(REFLECT(cameraSeconds));
}

// ------------------------------------------------------------------ BoneMount

void BoneMount::Awake() {
  // A bone below this object is refused, since hanging an object under its own descendant would
  // close a loop in the hierarchy.
  if (Transform* b = bone.get(); b && b != &transform() && !b->IsChildOf(&transform())) transform().SetParent(b, true);
}

void BoneMount::Bind(TypeBuilder<BoneMount>& b) { b.Field(REFLECT(bone)); }

// ------------------------------------------------------------------ ThrownPiece

void ThrownPiece::Start() {
  // Both values are read once here, so changing them later does not affect a piece already in
  // flight.
  if (Rigidbody* body = GetComponent<Rigidbody>()) {
    body->SetVelocity(velocity);
    body->SetAngularVelocity(spin);
  }
}

void ThrownPiece::Bind(TypeBuilder<ThrownPiece>& b) {
  b.Field(REFLECT(velocity));
  b.Field(REFLECT(spin));
}

// ------------------------------------------------------------------ ReviveAdRequest

void ReviveAdRequest::Show() {
  // The callback holds nothing of this button, which may be gone when the advertisement ends. An
  // unfinished one is passed on too, with completed false.
  Ads::ShowRewardedVideo([](bool completed, std::string advertiser) {
    if (UiManager* ui = UiManager::instance.get()) ui->CompleteMethod(completed, std::move(advertiser));
  });
}

void ReviveAdRequest::Bind(TypeBuilder<ReviveAdRequest>& b) { b.Method(REFLECT(Show)); }

// ------------------------------------------------------------------ RunnerFormSwitch

void RunnerFormSwitch::OpenHairRun() {
  AudioController::Release(false);
  // The level number is an offset from firstHairLevel: if LevelOf gives 3 and firstHairLevel is 5,
  // build index 8 loads. With no saved index, LevelOf is given 0.
  SceneManager::LoadScene(firstHairLevel + UiManager::LevelOf(engine().prefs().GetInt("CurrentLevelIndex", 0)));
}

void RunnerFormSwitch::OpenDressRun() {
  AudioController::Release(false);
  SceneManager::LoadScene(dressScene);
}

void RunnerFormSwitch::Bind(TypeBuilder<RunnerFormSwitch>& b) {
  b.Field(REFLECT(dressScene));
  b.Field(REFLECT(firstHairLevel));
  b.Method(REFLECT(OpenHairRun));
  b.Method(REFLECT(OpenDressRun));
}

}  // namespace game
