// The game's section of the headless driver's report: where the run stands.
#include <algorithm>
#include <cstdio>
#include <string>

#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/finish/finish_controller.h"
#include "game/finish/finish_multiplier.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
#include "game/hair/hair_bones.h"
#include "game/hair/hair_movement.h"
#include "game/ui/level_ui_manager.h"
#include "game/train/cloth_train.h"
#include "game/game.h"
#include "platform/app/app.h"

namespace game {
using namespace engine;

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.4f", v);
  return text;
}

std::string Vector(const vec3& v) { return "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]"; }

const char* StateName(GameState s) {
  switch (s) {
    case GameState::wait: return "wait";
    case GameState::play: return "play";
    case GameState::end: return "end";
  }
  return "wait";
}

const char* MovementName(MovementStates s) {
  switch (s) {
    case MovementStates::Standing: return "Standing";
    case MovementStates::Running: return "Running";
    case MovementStates::Flying: return "Flying";
  }
  return "Standing";
}

const char* HairStateName(States s) {
  switch (s) {
    case States::None: return "None";
    case States::Running: return "Running";
    case States::Stoping: return "Stoping";
    case States::Flying: return "Flying";
  }
  return "None";
}

// The hair runner's part: where she is, her hair's longest strand, the zone her hair reached,
// the level's coins and which panel shows.
std::string HairSection() {
  const CharacterMovementController* runner = CharacterMovementController::instance.get();
  if (!runner) return "null";
  std::string out = "{\"state\": \"" + std::string(HairStateName(runner->state())) +
                    "\", \"position\": " + Vector(runner->transform().position()) +
                    ", \"yaw\": " + Number(runner->transform().eulerAngles().y);
  float longest = 0;
  if (const HairController* hair = HairController::instance.get())
    for (const Transform* strand : hair->transform().children()) longest = std::max(longest, strand->localScale().y);
  out += ", \"hairLength\": " + Number(longest);
  const FinishMultiplierHolderController* zones = FinishMultiplierHolderController::instance.get();
  const FinishMultiplierController* zone = zones ? zones->finisMultiplierController.get() : nullptr;
  out += ", \"zone\": " + (zone ? std::to_string(zone->rewardTextValue) : std::string("null"));
  if (const UiManager* ui = UiManager::instance.get()) {
    const GameObject* win = ui->winPanel.get();
    const GameObject* lose = ui->loosePanel.get();
    const char* panel = win && win->activeSelf() ? "win" : lose && lose->activeSelf() ? "lose" : "none";
    out += ", \"collectedCoins\": " + std::to_string(ui->currentCollectedCoins) +
           ", \"levelIndex\": " + std::to_string(ui->currentLevel) + ", \"panel\": \"" + panel + "\"";
  }
  return out + "}";
}

// The name of the template the spawn point made the runner from, as JSON; null when it made none.
std::string TemplateMade() {
  const PlayerPointController* point = PlayerPointController::instance.get();
  if (!point || point->characters.empty()) return "null";
  // The spawn point makes the first character when the stored choice is outside its list.
  const std::size_t index = static_cast<std::size_t>(point->selectedCharacterIndex);
  const bool listed = point->selectedCharacterIndex >= 0 && index < point->characters.size() && point->characters[index];
  const TemplateRef& made = listed ? point->characters[index] : point->characters.front();
  return made ? JsonString(made->name()) : "null";
}

}  // namespace

std::string GameReportSection(Engine& engine) {
  std::string out = "{";
  const GameManager* gm = GameManager::instance.get();
  out += "\"state\": " + (gm ? "\"" + std::string(StateName(gm->currentGameState)) + "\"" : std::string("null"));
  const LevelsContoller* levels = engine.FindObjectOfType<LevelsContoller>();
  out += ", \"level\": " + std::to_string(levels ? levels->levelMade() : 0);
  if (const Character* c = Character::instance.get()) {
    out += ", \"character\": {\"state\": \"" + std::string(MovementName(c->state())) +
           "\", \"position\": " + Vector(c->transform().position()) +
           ", \"template\": " + TemplateMade() + "}";
  } else {
    out += ", \"character\": null";
  }
  const ClothController* train = ClothController::instance.get();
  out += ", \"segments\": " + std::to_string(train ? train->segmentsCount() : 0);
  // The outcome and the finish: the train's length at the line and the place it reached (0 the
  // nearest, -1 when the line was not crossed or the run was lost there).
  const char* outcome = "none";
  if (gm && gm->outcome() == GameManager::Outcome::win) outcome = "win";
  if (gm && gm->outcome() == GameManager::Outcome::fail) outcome = "fail";
  out += ", \"outcome\": \"" + std::string(outcome) + "\"";
  out += ", \"seconds\": " + Number(gm ? gm->runSeconds() : 0.0);
  const FinishController* finish = engine.FindObjectOfType<FinishController>();
  const bool crossed = finish && finish->handled();
  const bool placed = crossed && gm && gm->outcome() != GameManager::Outcome::fail;
  out += ", \"finish\": {\"segments\": " + std::to_string(crossed ? finish->segmentsAtCrossing() : -1) +
         ", \"tier\": " + std::to_string(placed ? finish->characterPointIndex() : -1) +
         ", \"fullScene\": " + (placed && finish->isFullScene() ? "true" : "false");
  // The crown on her head: what it hangs on, and how far it sits from the head's crown point.
  const Character* girl = Character::instance.get();
  const Transform* bone = girl && girl->characterAnimator() ? girl->characterAnimator()->crownPlaceBone() : nullptr;
  if (bone && bone->childCount() > 0)
    out += ", \"crown\": {\"on\": " + JsonString(bone->gameObject().name()) +
           ", \"offset\": " + Number(glm::length(bone->GetChild(bone->childCount() - 1)->position() - bone->position())) + "}";
  else
    out += ", \"crown\": null";
  out += "}";
  if (const CameraController* cam = CameraController::Instance.get())
    out += ", \"camera\": {\"position\": " + Vector(cam->transform().position()) + "}";
  else
    out += ", \"camera\": null";
  out += ", \"hair\": " + HairSection();
  return out + "}";
}

}  // namespace game
