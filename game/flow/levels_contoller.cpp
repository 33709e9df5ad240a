#include "game/flow/levels_contoller.h"

#include <string>

#include "game/train/pickups.h"

namespace game {
using namespace engine;

void LevelsContoller::Awake() { EnableLevel(); }

void LevelsContoller::OnEnable() {
  CollectableHairPiecesController::OnCreatePartile.Subscribe(this, &LevelsContoller::CreatePartile);
}

void LevelsContoller::OnDisable() {
  CollectableHairPiecesController::OnCreatePartile.Unsubscribe(this, &LevelsContoller::CreatePartile);
}

void LevelsContoller::EnableLevel() {
  if (isStatic) return;
  if (levels.empty()) {
    Log::Error("LevelsContoller: the level list is empty; no level is made");
    return;
  }
  const int count = static_cast<int>(levels.size());
  const int stored = engine().prefs().GetInt("CurrentLevel", 1);
  // A stored index outside the list (a store from a build with more levels, or a damaged
  // one) still gives the player a level: the one the index reaches by cycling the list.
  int level = stored;
  if (level < 1) level = 1;
  else if (level > count) level = (level - 1) % count + 1;
  if (level != stored)
    Log::Error("CurrentLevel " + std::to_string(stored) + " is outside the level list (1 to " +
               std::to_string(count) + "); playing level " + std::to_string(level));
  const TemplateRef& levelTemplate = levels[static_cast<std::size_t>(level - 1)];
  if (!levelTemplate) {
    Log::Error("LevelsContoller: level " + std::to_string(level) + " has no template");
    return;
  }
  engine().Instantiate(*levelTemplate, levelTemplate->position(), levelTemplate->rotation());
  levelMade_ = level;
}

void LevelsContoller::CreatePartile(vec3 position) {
  if (hitPartile) engine().Instantiate(*hitPartile, position, quat(1, 0, 0, 0));
}

void LevelsContoller::Bind(TypeBuilder<LevelsContoller>& b) {
  b.Field(REFLECT(isStatic));
  b.Field(REFLECT(levels));
  b.Field(REFLECT(hitPartile));
}

}  // namespace game
