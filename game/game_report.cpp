// The game's section of the headless driver's report: where the run stands.
#include <algorithm>
#include <cstdio>
#include <string>

#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
#include "game/finish/finish_multiplier.h"
#include "game/hair/hair_bones.h"
#include "game/hair/hair_movement.h"
#include "game/ui/level_ui_manager.h"
#include "game/train/cloth_train.h"
#include "game/game.h"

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

}  // namespace

std::string GameReportSection(Engine& engine) {
  std::string out = "{";
  const GameManager* gm = GameManager::instance.get();
  out += "\"state\": " + (gm ? "\"" + std::string(StateName(gm->currentGameState)) + "\"" : std::string("null"));
  const LevelsContoller* levels = engine.FindObjectOfType<LevelsContoller>();
  out += ", \"level\": " + std::to_string(levels ? levels->levelMade() : 0);
  if (const Character* c = Character::instance.get()) {
    out += ", \"character\": {\"state\": \"" + std::string(MovementName(c->state())) +
           "\", \"position\": " + Vector(c->transform().position()) + "}";
  } else {
    out += ", \"character\": null";
  }
  const ClothController* train = ClothController::instance.get();
  out += ", \"segments\": " + std::to_string(train ? train->segmentsCount() : 0);
  if (const CameraController* cam = CameraController::Instance.get())
    out += ", \"camera\": {\"position\": " + Vector(cam->transform().position()) + "}";
  else
    out += ", \"camera\": null";
  out += ", \"hair\": " + HairSection();
  return out + "}";
}

}  // namespace game
