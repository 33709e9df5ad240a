#pragma once
// The level of the saved index, made inside the one level scene, and the hit
// effect where a collectable piece is taken.
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"

namespace game {

class LevelsContoller : public engine::Component {
  REFLECT_TYPE(LevelsContoller);

 public:
  bool isStatic = false;                   // the level is part of the scene already
  std::vector<engine::TemplateRef> levels;  // entry k is level k + 1
  engine::TemplateRef hitPartile;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void EnableLevel();
  void CreatePartile(engine::vec3 position);

  // The level made (1-based), or 0 when none was.
  int levelMade() const { return levelMade_; }

 private:
  int levelMade_ = 0;
};

}  // namespace game
