// Canvases, rect transforms and canvas groups.
#include <algorithm>
#include <cmath>

#include "platform/ui/ui.h"

namespace engine {

namespace {
RectTransform* RectOf(const Transform* t) { return t ? t->gameObject().GetComponent<RectTransform>() : nullptr; }

bool IsRootCanvas(const GameObject& go) {
  if (!go.GetComponent<Canvas>()) return false;
  for (const Transform* p = go.transform().parent(); p; p = p->parent())
    if (p->gameObject().GetComponent<Canvas>()) return false;
  return true;
}
}  // namespace

void Canvas::OnEnable() { UISystem::Get().Add(this); }
void Canvas::OnDisable() {
  if (auto* ui = engine().GetSystem<UISystem>()) ui->Remove(this);
}

void Canvas::Layout() {
  if (!IsRootCanvas(gameObject())) return;
  const ScreenState& screen = engine().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  float s = 1;
  if (scaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0) {
    const float logW = std::log2(w / referenceResolution.x);
    const float logH = std::log2(h / referenceResolution.y);
    s = std::exp2(logW + (logH - logW) * std::clamp(matchWidthOrHeight, 0.0f, 1.0f));
  }
  scaleFactor_ = s;
  Transform& t = transform();
  t.SetPosition(vec3(w * 0.5f, h * 0.5f, 0));
  t.SetRotation(quat(1, 0, 0, 0));
  t.SetLocalScale(vec3(s));
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) rt = gameObject().AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = vec2(0.5f);
  rt->anchoredPosition = vec2(0);
  rt->sizeDelta = vec2(w / s, h / s);
  for (Transform* c : t.children())
    if (RectTransform* child = RectOf(c)) child->Apply();
}

Rect RectTransform::ParentRect() const {
  if (RectTransform* p = RectOf(transform().parent())) return p->rect();
  return Rect{0, 0, 0, 0};
}

Rect RectTransform::rect() const {
  const Rect pr = ParentRect();
  const vec2 psize(pr.width, pr.height);
  const vec2 size = (anchorMax - anchorMin) * psize + sizeDelta;
  return Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::Apply() {
  Transform& t = transform();
  if (IsRootCanvas(gameObject())) {
    // The canvas places itself; only its children follow.
  } else {
    const Rect pr = ParentRect();
    const vec2 pmin = pr.min(), psize(pr.width, pr.height);
    const vec2 aMin = pmin + anchorMin * psize, aMax = pmin + anchorMax * psize;
    const vec2 reference = aMin + (aMax - aMin) * pivot;
    const vec3 local = t.localPosition();
    if (hasWritten_ && (std::abs(local.x - written_.x) > 1e-4f || std::abs(local.y - written_.y) > 1e-4f)) {
      anchoredPosition = vec2(local.x, local.y) - reference;  // someone moved the transform: follow it
    }
    written_ = vec3(reference + anchoredPosition, local.z);
    hasWritten_ = true;
    if (written_ != local) t.SetLocalPosition(written_);
  }
  for (Transform* c : t.children())
    if (RectTransform* child = RectOf(c)) child->Apply();
}

void RectTransform::SetAnchoredPosition(vec2 p) {
  Apply();  // take over any move of the transform first
  anchoredPosition = p;
  Apply();
}
void RectTransform::SetSizeDelta(vec2 s) {
  Apply();
  sizeDelta = s;
  Apply();
}
void RectTransform::SetPivot(vec2 p) {
  Apply();
  pivot = p;
  Apply();
}
void RectTransform::SetAnchors(vec2 min, vec2 max) {
  Apply();
  anchorMin = min;
  anchorMax = max;
  Apply();
}

std::array<vec3, 4> RectTransform::GetWorldCorners() const {
  const Rect r = rect();
  const Transform& t = transform();
  return {t.TransformPoint(vec3(r.x, r.y, 0)), t.TransformPoint(vec3(r.x, r.y + r.height, 0)),
          t.TransformPoint(vec3(r.x + r.width, r.y + r.height, 0)), t.TransformPoint(vec3(r.x + r.width, r.y, 0))};
}

bool RectTransform::ContainsScreenPoint(vec2 p) const {
  const vec3 local = transform().InverseTransformPoint(vec3(p, 0));
  return rect().Contains(vec2(local));
}

Rect ScreenSafeArea::Get() {
  const vec4 a = Screen::safeArea();
  return Rect{a.x, a.y, a.z, a.w};
}

float Graphic::EffectiveAlpha() const {
  float a = 1;
  for (const Transform* t = &transform(); t; t = t->parent()) {
    const GameObject& g = t->gameObject();
    if (const CanvasGroup* cg = g.GetComponent<CanvasGroup>(); cg && cg->enabled()) {
      a *= cg->alpha;
      if (cg->ignoreParentGroups) break;
    }
    if (IsRootCanvas(g)) break;
  }
  return a;
}

}  // namespace engine
