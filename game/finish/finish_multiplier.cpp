/*
 * Prices the reward zones, records which one the hair reached and pays its value out.
 * setUpFinishShowStage needs the zones' Start to have run, since Start finds the label and hides
 * it. A trigger hit then stores the zone in the parent's holder, and that pointer is what
 * setNewMat later follows to light the zone and pass on its coins. With no hit the pointer is
 * empty and setNewMat does nothing.
 */
#include "game/finish/finish_multiplier.h"

#include <string>

#include "game/ui/level_ui_manager.h"

namespace game {
using namespace engine;

void FinishMultiplierController::Start() {
  if (transform().childCount() == 0) return;
  firstChild = transform().GetChild(0);
  rewardText = firstChild->gameObject().GetComponent<TextLabel3D>();
  firstChild->gameObject().SetActive(false);
}

void FinishMultiplierController::OnTriggerEnter(Collider& other) {
  // Set before the holder is looked up, so a repeat entry by another bone cannot make an earlier
  // zone the latest again.
  if (!other.gameObject().CompareTag("HairBone") || passed) return;
  passed = true;
  if (Transform* parent = transform().parent())
    if (auto* holder = parent->gameObject().GetComponent<FinishMultiplierHolderController>())
      holder->finisMultiplierController = this;
  Log::Info("Yooooo Bone Detetcted");
}

void FinishMultiplierController::setMaterial() {
  if (UiManager* ui = UiManager::instance.get()) ui->setCurrentCollectedCoin(rewardTextValue);
  // Index 3 needs at least four children; a zone with fewer still hands over its coins.
  if (transform().childCount() > 3)
    if (auto* lit = transform().GetChild(3)->gameObject().GetComponent<MeshRenderer>()) lit->SetMaterial(glossyMaterial);
}

void FinishMultiplierController::setRewardText() {
  if (Transform* label = firstChild.get()) label->gameObject().SetActive(true);
  if (TextLabel3D* text = rewardText.get()) text->text = "$" + std::to_string(rewardTextValue);
}

void FinishMultiplierController::Bind(TypeBuilder<FinishMultiplierController>& b) {
  b.Field(REFLECT(glossyMaterial));
  b.Field(REFLECT(rewardTextValue));
  b.Method(REFLECT(setMaterial));
  b.Method(REFLECT(setRewardValue));
  b.Method(REFLECT(setRewardText));
}

void FinishMultiplierHolderController::Awake() { instance.Claim(this, SecondInstance::DestroyObject); }

void FinishMultiplierHolderController::setNewMat() {
  if (FinishMultiplierController* zone = finisMultiplierController.get()) zone->setMaterial();
}

void FinishMultiplierHolderController::setUpFinishShowStage() {
  for (int k = 0; k < transform().childCount(); ++k) {
    if (auto* zone = transform().GetChild(k)->gameObject().GetComponent<FinishMultiplierController>()) {
      // A child without a zone still uses up its k: zones at children 0, 1 and 3 are worth 0, 10
      // and 30.
      zone->setRewardValue(10 * k);
      zone->setRewardText();
    }
  }
}

void FinishMultiplierHolderController::Bind(TypeBuilder<FinishMultiplierHolderController>& b) {
  b.Method(REFLECT(setNewMat));
  b.Method(REFLECT(setUpFinishShowStage));
}

}  // namespace game
