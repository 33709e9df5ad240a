// The demo canvas: a button bound to a method, a slider, a radial image and texts.
#include "samples/samples.h"

namespace samples {
using namespace engine;

// Reached through a binding that finds it by the string "Clicked", so a rename has to reach
// BuildDemoCanvas too. The count goes on even if the label is gone.
void DemoClickCounter::Clicked() {
  ++clicks;
  Log::Info("Demo button clicked " + std::to_string(clicks));
  if (UIText* t = label.get()) t->text = "Clicks: " + std::to_string(clicks);
}

void DemoClickCounter::SliderMoved(float value) {
  if (UIImage* r = radial.get()) r->fillAmount = value;
}

namespace {
RectTransform* Element(Engine& e, const std::string& name, Transform& parent, vec2 anchor, vec2 pos, vec2 size) {
  GameObject* go = e.CreateObject(name, &parent);
  auto* rt = go->AddComponent<RectTransform>();
  // With both anchors on one point, sizeDelta is the element's full size. A caller that wants a
  // stretched element moves the anchors afterwards, as the slider's fill does.
  rt->anchorMin = rt->anchorMax = anchor;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return rt;
}
UIText* Label(Engine& e, const std::string& name, Transform& parent, vec2 anchor, vec2 pos, vec2 size,
              const std::string& text, float fontSize, Color color) {
  auto* t = Element(e, name, parent, anchor, pos, size)->gameObject().AddComponent<UIText>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  return t;
}
}  // namespace

GameObject* BuildDemoCanvas(Engine& e) {
  RegisterUITypes();
  RegisterSampleTypes();  // the bindings below find the counter's methods by name
  GameObject* root = e.CreateObject("Demo Canvas");
  root->AddComponent<Canvas>()->sortingOrder = 10;
  Transform& c = root->transform();
  auto* counter = root->AddComponent<DemoClickCounter>();

  // The column hangs on the bottom centre and its heights count upwards: button at 260, slider at
  // 470, counter at 620, title at 720.
  Label(e, "Title", c, {0.5f, 0}, {0, 720}, {1000, 120}, "Tap the button", 84, Color::FromBytes(90, 40, 110));
  counter->label = Label(e, "Clicks", c, {0.5f, 0}, {0, 620}, {1000, 90}, "Clicks: 0", 60, Color::FromBytes(200, 60, 120));

  RectTransform* button = Element(e, "Button", c, {0.5f, 0}, {0, 260}, {520, 150});
  auto* bg = button->gameObject().AddComponent<UIImage>();
  bg->sprite = Sprite::RoundedRect(96, 96, 40);
  // Sliced keeps the rounded corners in shape while the small square sprite is stretched to 520 by
  // 150.
  bg->type = ImageType::Sliced;
  bg->color = Color::FromBytes(255, 92, 141);
  auto* b = button->gameObject().AddComponent<Button>();
  Binding click;
  click.target = root;
  click.type = Types::Find("DemoClickCounter");
  // The lookup is guarded because Find may come back empty; the method then stays null instead of
  // being asked of a null type.
  click.method = click.type ? click.type->FindMethod("Clicked") : nullptr;
  b->onClick.bindings.push_back(click);
  Label(e, "Label", button->transform(), {0.5f, 0.5f}, {0, 0}, {500, 140}, "PLAY", 72, Color(1, 1, 1));

  RectTransform* slider = Element(e, "Slider", c, {0.5f, 0}, {0, 470}, {800, 60});
  slider->gameObject().AddComponent<UIImage>()->color = Color(1, 1, 1, 0.45f);
  RectTransform* fill = Element(e, "Fill", slider->transform(), {0, 0}, {0, 0}, {0, 0});
  // The fill has no size of its own, so its anchors alone set its extent: from (0, 0) to (0.5, 1)
  // it covers the left half at full height.
  fill->anchorMax = vec2(0.5f, 1);
  fill->pivot = vec2(0, 0.5f);
  fill->gameObject().AddComponent<UIImage>()->color = Color::FromBytes(255, 200, 60);
  RectTransform* handle = Element(e, "Handle", slider->transform(), {0.5f, 0.5f}, {0, 0}, {90, 90});
  auto* knob = handle->gameObject().AddComponent<UIImage>();
  knob->sprite = Sprite::Circle(128);
  // The knob lies over the track, so it lets presses through to the slider's own image.
  knob->raycastTarget = false;
  auto* s = slider->gameObject().AddComponent<Slider>();
  s->fillRect = fill;
  s->handleRect = handle;
  // Sends no change event, so SliderMoved does not run for the opening value. The radial image's
  // fillAmount below is set to the same 0.65 by hand; change both together.
  s->SetValueWithoutNotify(0.65f);
  Binding moved;
  moved.target = root;
  moved.type = Types::Find("DemoClickCounter");
  moved.method = moved.type ? moved.type->FindMethod("SliderMoved") : nullptr;
  // Makes the call pass on the slider's current value as SliderMoved's argument; the click binding
  // has none to pass.
  moved.dynamic = true;
  s->onValueChanged.bindings.push_back(moved);

  RectTransform* ring = Element(e, "Radial", c, {1, 1}, {-130, -130}, {180, 180});
  auto* back = ring->gameObject().AddComponent<UIImage>();
  back->sprite = Sprite::Ring(128, 18);
  back->color = Color(1, 1, 1, 0.3f);
  RectTransform* arc = Element(e, "Fill", ring->transform(), {0.5f, 0.5f}, {0, 0}, {180, 180});
  auto* radial = arc->gameObject().AddComponent<UIImage>();
  radial->sprite = Sprite::Ring(128, 18);
  radial->type = ImageType::Filled;
  radial->fillMethod = FillMethod::Radial360;
  radial->fillOrigin = 2;
  radial->fillAmount = 0.65f;
  radial->color = Color::FromBytes(120, 255, 170);
  counter->radial = radial;
  return root;
}

}  // namespace samples
