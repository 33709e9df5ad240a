// Buttons and sliders.
#include <algorithm>
#include <cmath>

#include "platform/ui/ui.h"

namespace engine {

// Decides whether a control can be used, tints its graphic to match, and turns pointer positions
// into slider values. Usability combines the control's own state with the canvas groups on it and
// its ancestors, and UpdateLook feeds the result to ApplyLook. Slider changes, from code or from
// the pointer, all pass through Set, which limits the value, moves the visuals and then notifies
// if asked.
bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  for (const Transform* t = &transform(); t; t = t->parent()) {
    const CanvasGroup* cg = t->gameObject().GetComponent<CanvasGroup>();
    if (cg && cg->enabled()) {
      // Tested before ignoreParentGroups, which shuts out the groups above this one but not its
      // own veto.
      if (!cg->interactable) return false;
      if (cg->ignoreParentGroups) break;
    }
  }
  return true;
}

void Selectable::Start() { UpdateLook(); }

void Selectable::OnEnable() {
  if (auto* ui = engine().FindSystem<UISystem>()) ui->MarkHierarchyChanged();
}

void Selectable::OnDisable() {
  // Cleared first, so a press cut short by disabling does not show when the control comes back.
  pressed_ = false;
  UpdateLook();
  if (auto* ui = engine().FindSystem<UISystem>()) ui->MarkHierarchyChanged();
}

void Selectable::OnDestroy() {
  if (auto* ui = engine().FindSystem<UISystem>()) ui->MarkHierarchyChanged();
}

void Selectable::UpdateLook() { ApplyLook(targetGraphic ? nullptr : GetComponent<Graphic>(), IsInteractable()); }

void Selectable::ApplyLook(Graphic* own, bool groupsAllow) {
  Graphic* g = targetGraphic.get();
  if (!g) g = own;
  if (!g) return;
  const bool usable = groupsAllow && interactable && isActiveAndEnabled();
  g->tint = !usable ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Button::OnPointerClick(const PointerEvent&) { onClick.Invoke(); }
void Button::OnPointerDown(const PointerEvent&) { onPointerDown.Invoke(); }

float Slider::normalizedValue() const {
  return maxValue > minValue ? std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f) : 0.0f;
}

void Slider::Set(float v, bool notify) {
  // The bounds are sorted because std::clamp needs low <= high, and minValue may exceed maxValue.
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (wholeNumbers) v = std::round(v);
  if (v == value_) {
    // An unchanged value still refreshes the visuals, since the range or the rects may have
    // changed, but sends no event.
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::Start() {
  Selectable::Start();
  Set(value_, false);
}

void Slider::UpdateVisuals() {
  const float t = normalizedValue();
  if (RectTransform* fill = fillRect.get()) fill->SetAnchors(vec2(0, fill->anchorMin.y), vec2(t, fill->anchorMax.y));
  if (RectTransform* handle = handleRect.get())
    handle->SetAnchors(vec2(t, handle->anchorMin.y), vec2(t, handle->anchorMax.y));
}

void Slider::FromPointer(vec2 p) {
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  const Rect r = rt->rect();
  const vec3 local = transform().InverseTransformPoint(vec3(p, 0));
  // With r.x = -100 and width 200, local x = 50 gives 0.75; on a range of 0 to 10 that sets 7.5.
  const float t = r.width > 0 ? std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f) : 0.0f;
  SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::OnPointerDown(const PointerEvent& e) { FromPointer(e.position); }
void Slider::OnDrag(const PointerEvent& e) { FromPointer(e.position); }

}  // namespace engine
