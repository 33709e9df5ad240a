#pragma once
// The hair runner's reward zones past the finish: each zone remembers the first time a hair
// bone enters it, the row's holder remembers the last zone so entered, and at the win that
// zone lights up and its value becomes the level's collected coins.
#include <memory>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/reflect/reflect.h"
#include "platform/render/render.h"

namespace game {

// A zone: a trigger volume whose first child carries the value's label and whose fourth
// child the mesh that lights up.
class FinishMultiplierController : public engine::Component, public engine::TriggerListener {
  REFLECT_TYPE(FinishMultiplierController);

 public:
  engine::MaterialRef glossyMaterial;
  bool passed = false;
  engine::Ref<engine::TextLabel3D> rewardText;
  int rewardTextValue = 0;
  engine::Ref<engine::Transform> firstChild;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void setMaterial();
  void setRewardValue(int value) { rewardTextValue = value; }
  void setRewardText();
};

// The parent of the row of zones, one a level.
class FinishMultiplierHolderController : public engine::Component {
  REFLECT_TYPE(FinishMultiplierHolderController);

 public:
  static inline engine::InstanceSlot<FinishMultiplierHolderController> instance;

  engine::Ref<FinishMultiplierController> finisMultiplierController;

  void Awake() override;
  void setNewMat();
  // Zone k (counting every child from 0) is worth 10 k and shows it.
  void setUpFinishShowStage();
};

}  // namespace game
