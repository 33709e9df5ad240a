#pragma once
// The finish line: the train's length at the crossing decides a fail, a short win or the
// full scene, and the controller drives the cut-scene to the win.
#include <functional>
#include <vector>

#include "game/finish/finish_events.h"
#include "platform/anim/anim.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

class Footman;
class Frac;
class Searchlight;

class FinishController : public engine::Component, public engine::TriggerListener, public FinishEvents {
  REFLECT_TYPE(FinishController);

 public:
  engine::Ref<engine::Transform> finishTarget;
  engine::Ref<engine::Transform> finishLookAtTarget;
  std::vector<engine::Ref<engine::Transform>> finishCamPos;
  engine::Ref<engine::Transform> endCamLookTarget;

  engine::Transform* GetFinishTarget() const { return finishTarget.get(); }
  engine::Transform* GetFinishLookAtTarget() const { return finishLookAtTarget.get(); }

  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void CheckWin();
  void CheckCharacterPoint();
  void WinCutSceneStart();
  void CharacterMoving();
  void FinalStageCheck();
  void FullCutScene();
  void PlaceCrown();
  void WinCutSceneComplete();

  int characterPointIndex() const { return _characterPointIndex; }
  bool isFullScene() const { return _isFullScene; }
  bool handled() const { return _isHandleCharacter; }
  int segmentsAtCrossing() const { return segmentsAtCrossing_; }

 private:
  std::vector<engine::Ref<engine::Transform>> _characterPoints;
  std::vector<int> _dressSegmentsCounts;
  engine::Ref<Frac> _frac;
  engine::Ref<engine::Animator> _gateAnimator;
  std::vector<engine::Ref<Searchlight>> _searchlights;
  std::vector<engine::Ref<Footman>> _footmans;
  bool _isHandleCharacter = false;
  engine::Tween _waitTween;
  bool _isFullScene = false;
  int _characterPointIndex = 0;
  int segmentsAtCrossing_ = -1;
  std::function<void()> _onArrived, _onFracArrived, _onCrownPlaced;  // made at load (callbacks.h)
  std::vector<engine::Transform*> _camPath;  // the camera's way through the finish, reused
};

}  // namespace game
