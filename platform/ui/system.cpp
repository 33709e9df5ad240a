// Layout every frame, pointer routing, drawing, and the UI's data types.
#include <algorithm>

#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace engine {

UISystem& UISystem::Get() {
  Engine& e = Engine::Current();
  if (auto* s = e.GetSystem<UISystem>()) return *s;
  InputSystem::Get();  // input reads first in each frame
  Renderer::Of(e);
  return e.AddSystem(std::make_unique<UISystem>());
}

UISystem::UISystem() {
  overlay_ = Renderer::Of(Engine::Current()).AddOverlay([this](Draw2D& out) { Draw(out); }, 0);
}

UISystem::~UISystem() {
  if (Engine* e = Engine::CurrentOrNull())
    if (Renderer* r = Renderer::Find(*e)) r->RemoveOverlay(overlay_);
}

void UISystem::Add(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
  c->Layout();
}
void UISystem::Remove(Canvas* c) { std::erase(canvases_, c); }

template <class F>
void UISystem::Walk(F&& f) {
  std::vector<Canvas*> order = canvases_;
  std::stable_sort(order.begin(), order.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::function<void(GameObject&)> visit = [&](GameObject& go) {
    if (!go.activeInHierarchy()) return;
    f(go);
    for (Transform* c : go.transform().children()) visit(c->gameObject());
  };
  for (Canvas* c : order) {
    // A canvas inside another is drawn as part of it.
    bool nested = false;
    for (const Transform* p = c->transform().parent(); p; p = p->parent())
      if (p->gameObject().GetComponent<Canvas>()) nested = true;
    if (!nested) visit(c->gameObject());
  }
}

void UISystem::LayoutAll() {
  for (Canvas* c : canvases_) c->Layout();
}

namespace {
bool BlocksRaycasts(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent()) {
    const CanvasGroup* cg = t->gameObject().GetComponent<CanvasGroup>();
    if (cg && cg->enabled()) {
      if (!cg->blocksRaycasts) return false;
      if (cg->ignoreParentGroups) break;
    }
  }
  return true;
}

// The element a press lands on: the nearest object at or above the graphic with a
// selectable or a click handler.
GameObject* TargetAt(Graphic* g) {
  for (Transform* t = g ? &g->transform() : nullptr; t; t = t->parent()) {
    for (const auto& c : t->gameObject().components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (dynamic_cast<Selectable*>(c.get()) || dynamic_cast<IPointerClickHandler*>(c.get())) return &t->gameObject();
    }
    if (t->gameObject().GetComponent<Canvas>()) break;
  }
  return nullptr;
}

Selectable* SelectableOn(GameObject* go) {
  if (!go) return nullptr;
  for (const auto& c : go->components())
    if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}
}  // namespace

Graphic* UISystem::Raycast(vec2 p) {
  std::vector<Graphic*> drawn;
  Walk([&](GameObject& go) {
    for (const auto& c : go.components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) drawn.push_back(g);
  });
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    const RectTransform* rt = g->GetComponent<RectTransform>();
    if (!rt || !rt->ContainsScreenPoint(p)) continue;
    if (!BlocksRaycasts(g->gameObject())) continue;
    return g;
  }
  return nullptr;
}

void UISystem::ReadInput() {
  LayoutAll();
  const InputSystem& in = InputSystem::Get();
  const vec2 p = in.pointer();
  if (in.ButtonDown()) {
    GameObject* target = TargetAt(Raycast(p));
    pressedObject_ = target;
    pressPosition_ = p;
    Selectable* s = SelectableOn(target);
    if (s && s->IsInteractable()) {
      pressed_ = s;
      s->pressed_ = true;
      s->UpdateLook();
      s->OnPointerDown({p, p, vec2(0)});
    }
  }
  if (Selectable* s = pressed_.get(); s && in.ButtonHeld() && !in.ButtonDown() && in.pointerDelta() != vec2(0)) {
    s->OnDrag({p, pressPosition_, in.pointerDelta()});
  }
  if (in.ButtonUp()) {
    const PointerEvent e{p, pressPosition_, vec2(0)};
    if (Selectable* s = pressed_.get()) {
      s->pressed_ = false;
      s->OnPointerUp(e);
    }
    // A press that left the element before the release does not click.
    GameObject* target = pressedObject_.get();
    if (target && TargetAt(Raycast(p)) == target) {
      // Every handler on the element hears the click; a copy, since one may add or remove components.
      std::vector<Ref<Component>> handlers;
      for (const auto& c : target->components()) handlers.emplace_back(c.get());
      for (auto& h : handlers) {
        Component* c = h.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* sel = dynamic_cast<Selectable*>(c)) {
          if (sel->IsInteractable()) sel->OnPointerClick(e);
        } else if (auto* handler = dynamic_cast<IPointerClickHandler*>(c)) {
          handler->OnPointerClick(e);
        }
      }
    }
    if (Selectable* s = pressed_.get()) s->UpdateLook();
    pressed_.reset();
    pressedObject_.reset();
  }
  Walk([](GameObject& go) {
    for (const auto& c : go.components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) s->UpdateLook();
  });
}

void UISystem::Draw(Draw2D& out) {
  LayoutAll();
  Walk([&](GameObject& go) {
    for (const auto& c : go.components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) {
        const float a = g->EffectiveAlpha();
        if (a > 0.001f) g->Draw(out, a);
      }
  });
}

void RegisterUITypes() {
  Types::RegisterEnum<ScaleMode>("ScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
  Types::RegisterEnum<ImageType>("ImageType", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}});
  Types::RegisterEnum<FillMethod>("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}});
  Types::RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2},
                                                 {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5},
                                                 {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}});
  AssetLoaders::Register<Sprite>("sprite", [](const std::string& p, std::string& e) { return Sprite::Load(p, e); });
  Types::Register<Canvas>("Canvas")
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("scaleMode", &Canvas::scaleMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  Types::Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  Types::Register<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  Types::Register<UIImage>("Image")
      .Field("color", &UIImage::color)
      .Field("raycastTarget", &UIImage::raycastTarget)
      .Field("sprite", &UIImage::sprite)
      .Field("type", &UIImage::type)
      .Field("fillMethod", &UIImage::fillMethod)
      .Field("fillOrigin", &UIImage::fillOrigin)
      .Field("fillAmount", &UIImage::fillAmount)
      .Field("fillClockwise", &UIImage::fillClockwise)
      .Field("preserveAspect", &UIImage::preserveAspect);
  Types::Register<UIText>("Text")
      .Field("color", &UIText::color)
      .Field("raycastTarget", &UIText::raycastTarget)
      .Field("text", &UIText::text)
      .Field("fontSize", &UIText::fontSize)
      .Field("alignment", &UIText::alignment);
  auto selectable = [](auto builder) {
    using T = typename decltype(builder)::Type;
    return builder.Field("interactable", &T::interactable)
        .Field("targetGraphic", &T::targetGraphic)
        .Field("normalColor", &T::normalColor)
        .Field("pressedColor", &T::pressedColor)
        .Field("disabledColor", &T::disabledColor);
  };
  selectable(Types::Register<Button>("Button")).Field("onClick", &Button::onClick);
  selectable(Types::Register<Slider>("Slider"))
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Setter("value", &Slider::SetInitialValue)
      .Field("onValueChanged", &Slider::onValueChanged);
}

}  // namespace engine
