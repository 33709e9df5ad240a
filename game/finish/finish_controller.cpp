/*
 * Runs the level's ending as a chain that begins when the player enters the trigger. The train's
 * segment count is read once, and that number decides between failing, a short win and the full
 * scene with the crown. A win opens the gate, starts the actors and sends the character to her
 * place; her arrival then leads either straight to the win or through the camera path and the
 * crowning. Where an actor or a place is missing, the next step is called directly, since no
 * arrival would ever call it.
 */
#include "game/finish/finish_controller.h"

#include <string>

#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/finish/actors.h"
#include "game/finish/callbacks.h"
#include "game/flow/game_manager.h"
#include "game/train/cloth_train.h"
#include "prototype/audio/audio_layer.h"

namespace game {
using namespace engine;
using Prototype::AudioCore::AudioController;
using Prototype::AudioCore::StreamGroup;

void FinishController::Awake() {
  _onArrived = CallOn(this, &FinishController::FinalStageCheck);
  _onFracArrived = CallOn(this, &FinishController::PlaceCrown);
  _onCrownPlaced = CallOn(this, &FinishController::WinCutSceneComplete);
  // FullCutScene adds at most one entry for each camera point, so this room lets it fill the path
  // without allocating.
  _camPath.reserve(finishCamPos.size());
  PrepareTweens();  // the finish's tweens may be the level's first
}

void FinishController::OnTriggerEnter(Collider& other) {
  // The flag is set only after the tag check, so other colliders don't use up the crossing, and
  // before CheckWin, so a second entry can't start the ending again.
  if (_isHandleCharacter || !other.gameObject().CompareTag("Player")) return;
  _isHandleCharacter = true;
  CheckWin();
}

void FinishController::CheckWin() {
  const ClothController* train = ClothController::instance.get();
  const int n = train ? train->segmentsCount() : 0;
  // Kept so that CheckCharacterPoint ranks the same count that passed or failed here, even if the
  // train changes later. No train counts as 0 segments.
  segmentsAtCrossing_ = n;
  if (_dressSegmentsCounts.empty()) {
    // Level data without a threshold still ends the level: any train wins the whole scene.
    Log::Error("FinishController on '" + gameObject().name() + "': no train thresholds; any train wins");
    // With the single threshold 0, even a count of 0 passes, and index 0 is also the last one,
    // which makes it the full scene.
    _dressSegmentsCounts.push_back(0);
  }
  if (n < _dressSegmentsCounts.front()) {
    if (Character* c = Character::instance.get()) c->FailState();
    if (GameManager* gm = GameManager::instance.get()) gm->Fail();
    return;
  }
  CheckCharacterPoint();
}

// The last threshold reached wins, not the largest, so the list must ascend. With 5, 10 and 20, a
// count of 12 gives index 1 and a short win; 20 gives index 2, the last, and the full scene.
void FinishController::CheckCharacterPoint() {
  const int n = segmentsAtCrossing_;
  _characterPointIndex = 0;
  for (std::size_t i = 0; i < _dressSegmentsCounts.size(); ++i)
    if (n >= _dressSegmentsCounts[i]) _characterPointIndex = static_cast<int>(i);
  if (_characterPointIndex == static_cast<int>(_dressSegmentsCounts.size()) - 1) _isFullScene = true;
  WinCutSceneStart();
}

void FinishController::WinCutSceneStart() {
  if (Animator* gate = _gateAnimator.get()) gate->SetTrigger("Open");
  AudioController::Release(false);
  AudioController::PlaySound("LevelComplete", StreamGroup::FX, 1.0f, false, 1.0f);
  // On real time: the applause comes even while the game's time stands still.
  DelayedCall(
      1.3f, [] { AudioController::PlaySound("Aplodismentu", StreamGroup::FX, 0.5f, true, 1.0f); }, TweenClock::Real);
  for (const Ref<Searchlight>& s : _searchlights)
    if (Searchlight* light = s.get()) light->Play();
  for (const Ref<Footman>& f : _footmans)
    if (Footman* footman = f.get()) footman->Clapping();
  CharacterMoving();
}

void FinishController::CharacterMoving() {
  if (Frac* frac = _frac.get()) frac->Prepare();
  Transform* point = nullptr;
  if (!_characterPoints.empty()) {
    int index = _characterPointIndex;
    if (index >= static_cast<int>(_characterPoints.size())) {
      Log::Error("FinishController on '" + gameObject().name() + "': " + std::to_string(_characterPoints.size()) +
                 " places for " + std::to_string(_dressSegmentsCounts.size()) +
                 " thresholds; she stops at the last place");
      // With three thresholds and two places, index 2 becomes 1 here. _isFullScene was settled
      // from the thresholds, so the full scene still plays.
      index = static_cast<int>(_characterPoints.size()) - 1;
    }
    point = _characterPoints[static_cast<std::size_t>(index)].get();
  }
  Character* character = Character::instance.get();
  if (character && point) {
    character->FinishMoving(point, TakeCallback(_onArrived, [this] { return CallOn(this, &FinishController::FinalStageCheck); }));
  } else {
    if (!point) Log::Error("FinishController on '" + gameObject().name() + "': no place to stop; she stops here");
    if (character) character->FailState();
    FinalStageCheck();
  }
  // Added to the current offset and not set, so running this method twice would move the camera
  // away twice.
  if (CameraController* camera = CameraController::Instance.get()) camera->cameraOffset += vec3(0, 4, -7);
}

// Listeners hear of the final stage before either ending begins, for the short win as well as the
// full scene.
void FinishController::FinalStageCheck() {
  OnFinalStage.Raise();
  if (_isFullScene) FullCutScene();
  else WinCutSceneComplete();
}

void FinishController::FullCutScene() {
  if (CameraController* camera = CameraController::Instance.get()) {
    // The vector is reused, so old points must go first. Points that no longer exist are left out,
    // which shortens the path but keeps its order.
    _camPath.clear();
    for (const Ref<Transform>& t : finishCamPos)
      if (Transform* p = t.get()) _camPath.push_back(p);
    camera->CustomMoving(_camPath, endCamLookTarget.get());
  }
  if (Frac* frac = _frac.get()) {
    frac->MoveToCharacter(TakeCallback(_onFracArrived, [this] { return CallOn(this, &FinishController::PlaceCrown); }));
  } else {
    PlaceCrown();
  }
}

// The wait for the win starts here whether or not there is anyone to bring the crown. It is linked
// to this component, so disabling the controller within the 2 seconds cancels the win call.
void FinishController::PlaceCrown() {
  if (Frac* frac = _frac.get()) frac->PlaceCrownStart();
  _waitTween = DelayedCall(2.0f, TakeCallback(_onCrownPlaced, [this] { return CallOn(this, &FinishController::WinCutSceneComplete); }))
                   .SetLink(this, LinkBehaviour::KillOnDisable);
}

void FinishController::WinCutSceneComplete() {
  if (GameManager* gm = GameManager::instance.get()) gm->Win();
}

void FinishController::Bind(TypeBuilder<FinishController>& b) {
  b.Field(REFLECT(finishTarget));
  b.Field(REFLECT(finishLookAtTarget));
  b.Field(REFLECT(finishCamPos));
  b.Field(REFLECT(endCamLookTarget));
  b.Field(REFLECT(_characterPoints));
  b.Field(REFLECT(_dressSegmentsCounts));
  b.Field(REFLECT(_frac));
  b.Field(REFLECT(_gateAnimator));
  b.Field(REFLECT(_searchlights));
  b.Field(REFLECT(_footmans));
}

}  // namespace game
