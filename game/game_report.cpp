// The game's section of the headless driver's report: where the run stands.
#include <cstdio>
#include <string>

#include "game/character/camera_controller.h"
#include "game/character/character.h"
#include "game/flow/game_manager.h"
#include "game/flow/levels_contoller.h"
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
  if (const CameraController* cam = CameraController::Instance.get())
    out += ", \"camera\": {\"position\": " + Vector(cam->transform().position()) + "}";
  else
    out += ", \"camera\": null";
  return out + "}";
}

}  // namespace game
