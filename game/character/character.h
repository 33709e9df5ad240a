#pragma once
// The runner's controller: its movement state, the input wired to the movement,
// its animations, the swing and finish sequences; the animator's parameters;
// and the spawn point that makes the chosen character.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/character/character_events.h"
#include "game/character/character_movement.h"
#include "platform/anim/anim.h"
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

enum class MovementStates : std::int32_t { Standing = 0, Running = 1, Flying = 2 };

class CharacterAnimator : public engine::Component {
  REFLECT_TYPE(CharacterAnimator);

 public:
  void IdleAnimation();
  void WalkAnimation();
  void HangAnimation();
  void SitAnimation();
  void SitOutAnimation();
  void FailAnimation();
  void FallBackAnimation();
  void PlaceCrown(engine::Transform* crown);
  void Awake() override;

  engine::Animator* animator() const { return _selfAnimator.get(); }
  engine::Transform* crownPlaceBone() const { return _crownPlaceBone.get(); }

 private:
  void Set(const char* parameter, bool value);

  engine::Ref<engine::Animator> _selfAnimator;
  engine::Ref<engine::Transform> _crownPlaceBone;
};

class Character : public engine::Component, public CharacterEvents, public ClothWearer {
  REFLECT_TYPE(Character);

 public:
  static inline engine::InstanceSlot<Character> instance;
  static constexpr std::size_t kFollowerRoom = 8;  // the finish's footmen follow her as her children

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void TryMove();
  void Idle();
  void SitOnSwing(engine::Transform* sitPoint);
  void SitOnSwingIdle(engine::Transform* sitPoint);
  void SitOutSwing(engine::vec3 outPosition);
  void SitOutSwingComplete(engine::vec3 outPosition);
  void FinishMoving(engine::Transform* targetPoint, std::function<void()> callBack);
  void FailState();
  void PlaceCrown(engine::Transform* crown);
  void AttachCloth(ClothController* clothController) override;
  void CollectItemHandle();
  void FailZoneHandle();

  MovementStates state() const { return _currentMovementState; }
  CharacterMovement* movement() const { return _characterMovement.get(); }
  CharacterAnimator* characterAnimator() const { return _animator.get(); }
  ClothController* clothController() const { return _clothController.get(); }

 private:
  engine::Ref<CharacterMovement> _characterMovement;
  engine::Ref<ClothController> _clothController;
  engine::Ref<CharacterAnimator> _animator;
  std::shared_ptr<engine::Material> _selfMaterial;
  engine::Ref<CharacterCollisionHandler> _collisionHandler;
  MovementStates _currentMovementState = MovementStates::Standing;
  CharacterMovement* subscribedMovement_ = nullptr;  // the one whose ShiftCalculate hears swipes
  // What her moves' ends need, kept here so the calls handed to her movement hold only her.
  // She and her movement share one object: its tweens and calls never outlive her.
  engine::Ref<engine::Transform> _swingSeat;
  engine::vec3 _swingOutPosition{0.0f};
  std::function<void()> _onFinishReached;
  void FinishReached();
};

// The spawn point: makes the character chosen in the shop there.
class PlayerPointController : public engine::Component {
  REFLECT_TYPE(PlayerPointController);

 public:
  static inline engine::InstanceSlot<PlayerPointController> instance;

  std::vector<engine::TemplateRef> characters;
  int selectedCharacterIndex = 0;

  void Awake() override;
  void Start() override;
  engine::vec3 getPos() const { return transform().position(); }
};

}  // namespace game
