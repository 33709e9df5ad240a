#pragma once
// The finish scene's actors: footmen who clap and take up the train, the man in the
// tailcoat who brings the crown, searchlights that sweep, and fireworks that go off in turn.
#include <functional>
#include <vector>

#include "platform/anim/anim.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace game {

class Footman : public engine::Component {
  REFLECT_TYPE(Footman);

 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void Clapping();
  void AttachToDress();  // called by his animation, some time after the clapping
  void PickUpDress();
  void FoolowCharacter();
  void IdleWithDress();

 private:
  engine::Ref<engine::Animator> _selfAnimator;
  engine::Ref<engine::Transform> _attachPoint;
  engine::Ref<engine::Transform> _catchDressPoint;
  bool _isLeft = false;
  int _attachedClothId = 0;
  float _rotateOnWalk = 0;
  engine::Tween _moveTween;
  // The walk's and the pick-up's ends, made at load (callbacks.h).
  std::function<void()> _onWalked, _onPickedUp;
};

// The man in the tailcoat; his walks move his parent object.
class Frac : public engine::Component {
  REFLECT_TYPE(Frac);

 public:
  void Awake() override;
  void Prepare();
  void MoveToCharacter(std::function<void()> callback);
  void PlaceCrownStart();
  void OnPlaceCrown();  // called by the crown-giving animation when the crown is handed over
  void WalkStart();
  void OnWalkComplete();

 private:
  engine::Transform& Walker();

  engine::Ref<engine::Transform> _targetPoint;
  engine::Ref<engine::Animator> _selfAnimator;
  float _moveTime = 0;
  float _rightShift = 0;
  float _secondMoveTime = 0;
  engine::Ref<engine::Transform> _crown;
  engine::Tween _moveTween;
  engine::Tween _waitTween;
  std::function<void()> _onCrownGiven, _onWalked;  // made at load (callbacks.h)
};

class Searchlight : public engine::Component {
  REFLECT_TYPE(Searchlight);

 public:
  void OnEnable() override;
  void Play();

 private:
  engine::Ref<engine::Animator> _selfAnimator;  // disabled until it plays
  engine::Ref<engine::GameObject> _light;
};

class FinalyFireworks : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(FinalyFireworks);

 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  std::function<void()> Enabler(const engine::Ref<engine::GameObject>& effect);
  std::vector<engine::Ref<engine::GameObject>> _particles;
  std::vector<std::function<void()>> _enablers;  // one per firework after the first, made at load
  float _enableParticlesTimeStep = 0;
  engine::Sequence _activeParticlesSequence;
  bool _isCharacterHandle = false;
};

}  // namespace game
