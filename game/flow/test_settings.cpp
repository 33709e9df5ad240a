#include "game/flow/test_settings.h"

#include <charconv>
#include <string>

#include "game/hair/hair_movement.h"

namespace game {
using namespace engine;

namespace {
// A slider's value as a text shows a float: its shortest form that reads back the same.
std::string ValueText(const Slider& s) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof(digits), s.value()).ptr;
  return std::string(digits, end);
}

void Show(const Ref<UIText>& text, const Slider* s) {
  if (UIText* t = text.get(); t && s) t->text = ValueText(*s);
}
}  // namespace

void TestSettings::Start() {
  // The runner comes from the spawn point's first frame and may not stand yet: a slider
  // without its runner keeps its own value.
  const CharacterInputController* input = CharacterInputController::instance.get();
  const CharacterMovementController* movement = CharacterMovementController::instance.get();
  if (Slider* s = slider.get()) {
    if (input) s->SetValueWithoutNotify(input->dragSpeed);
    Show(txt, s);
  }
  if (Slider* s = slider2.get()) {
    if (movement) s->SetValueWithoutNotify(movement->speed);
    Show(txt2, s);
  }
}

void TestSettings::Chnage() {
  if (CharacterInputController* input = CharacterInputController::instance.get()) {
    if (input->dragSpeed != 0)
      if (const Slider* s = slider.get()) input->dragSpeed = s->value();
  }
  Show(txt, slider.get());
  CharacterMovementController* movement = CharacterMovementController::instance.get();
  if (!movement || movement->speed == 0) return;
  if (const Slider* s = slider2.get()) movement->speed = s->value();
  Show(txt2, slider2.get());
}

void TestSettings::Bind(TypeBuilder<TestSettings>& b) {
  b.Field(REFLECT(slider));
  b.Field(REFLECT(txt));
  b.Field(REFLECT(slider2));
  b.Field(REFLECT(txt2));
  b.Method(REFLECT(Chnage));
}

}  // namespace game
