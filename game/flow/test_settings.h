#pragma once
// A tuning panel for development: two sliders bound to the hair runner's drag speed and
// run speed, each with a text that shows its value.
#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/ui/ui.h"

namespace game {

class TestSettings : public engine::Component {
  REFLECT_TYPE(TestSettings);

 public:
  engine::Ref<engine::Slider> slider;  // the drag speed
  engine::Ref<engine::UIText> txt;
  engine::Ref<engine::Slider> slider2;  // the run speed
  engine::Ref<engine::UIText> txt2;

  void Start() override;
  // Bound to the sliders' change in the scene.
  void Chnage();
};

}  // namespace game
