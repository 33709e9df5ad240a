// Canvases, rect transforms and canvas groups.
#include <algorithm>
#include <cmath>

#include "platform/ui/ui.h"

namespace engine {

namespace {
// Turns anchors, pivots and sizes into transform positions, from a root canvas down through its
// children. The canvas takes its size and scale from the screen; a rect transform then works out
// its rectangle from its parent's and writes its local position. Both remember what they were last
// placed from, so that the UI system's refresh can skip whatever still matches. Rect transforms,
// groups and graphics that come or go just mark the system's element lists as stale.
RectTransform* RectOf(const Transform* t) { return t ? t->gameObject().GetComponent<RectTransform>() : nullptr; }

// False for an object without a canvas as well as for a nested one. Whether a canvas is enabled is
// not looked at.
bool IsRootCanvas(const GameObject& go) {
  if (!go.GetComponent<Canvas>()) return false;
  for (const Transform* p = go.transform().parent(); p; p = p->parent())
    if (p->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

vec4 AsVec4(const Rect& r) { return vec4(r.x, r.y, r.width, r.height); }

// UI components coming and going change what the UI system's element lists hold.
void NoteHierarchyChange(const Component& c) {
  if (auto* ui = c.engine().FindSystem<UISystem>()) ui->MarkHierarchyChanged();
}
}  // namespace

void Canvas::OnEnable() { engine().System<UISystem>().Add(this); }
void Canvas::OnDisable() {
  if (auto* ui = engine().FindSystem<UISystem>()) ui->Remove(this);
}

void Canvas::Layout() {
  // A nested canvas is placed like any other rect transform, by the Apply that comes down from its
  // parent.
  if (!IsRootCanvas(gameObject())) return;
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) rt = gameObject().AddComponent<RectTransform>();
  LayoutSelf(*rt);
  for (Transform* c : transform().children())
    if (RectTransform* child = RectOf(c)) child->Apply();
}

void Canvas::LayoutSelf(RectTransform& rt) {
  const ScreenState& screen = engine().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  float s = 1;
  // The scale stays 1 when a reference side is zero or negative, which also keeps the divisions
  // below valid.
  if (scaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0) {
    const float logW = std::log2(w / referenceResolution.x);
    const float logH = std::log2(h / referenceResolution.y);
    // Blends the two ratios as powers of two. A 4320 x 1920 screen against 1080 x 1920 gives logs
    // 2 and 0; a match of 0.5 gives 1, so s = 2 and the canvas measures 2160 x 960 units.
    s = std::exp2(logW + (logH - logW) * std::clamp(matchWidthOrHeight, 0.0f, 1.0f));
  }
  scaleFactor_ = s;
  Transform& t = transform();
  t.SetPosition(vec3(w * 0.5f, h * 0.5f, 0));
  t.SetRotation(quat(1, 0, 0, 0));
  t.SetLocalScale(vec3(s));
  // With the pivot in the middle, a size of w / s scaled by s around the screen centre covers
  // exactly 0 to w.
  rt.anchorMin = rt.anchorMax = rt.pivot = vec2(0.5f);
  rt.anchoredPosition = vec2(0);
  rt.sizeDelta = vec2(w / s, h / s);
  // Comes after the transform writes so that it records their final version; NeedsLayout compares
  // with the same empty parent rectangle.
  rt.RememberPlacement(Rect{});
  placed_ = {screen.width, screen.height, scaleMode, referenceResolution, matchWidthOrHeight};
}

bool Canvas::NeedsLayout(const RectTransform& rt) const {
  const ScreenState& screen = engine().screen();
  // The rect transform's placement covers its values and every move of the canvas's transform.
  return placed_.width != screen.width || placed_.height != screen.height || placed_.scaleMode != scaleMode ||
         placed_.referenceResolution != referenceResolution || placed_.matchWidthOrHeight != matchWidthOrHeight ||
         !rt.PlacedFor(Rect{});
}

Rect RectTransform::ParentRect() const {
  if (RectTransform* p = RectOf(transform().parent())) return p->rect();
  // Without a parent rectangle the anchors have no effect and the size is sizeDelta alone.
  return Rect{0, 0, 0, 0};
}

Rect RectTransform::RectIn(const Rect& pr) const {
  const vec2 psize(pr.width, pr.height);
  // Anchors 0 and 1 in a parent 200 wide with a sizeDelta of -20 give 180; a pivot of 0.5 then
  // puts the left edge at -90.
  const vec2 size = (anchorMax - anchorMin) * psize + sizeDelta;
  return Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() const { return RectIn(ParentRect()); }

void RectTransform::ApplyIn(const Rect& pr) {
  Transform& t = transform();
  const vec2 pmin = pr.min(), psize(pr.width, pr.height);
  const vec2 aMin = pmin + anchorMin * psize, aMax = pmin + anchorMax * psize;
  // The parent's rectangle is relative to its pivot, so this point is in the parent's local space.
  // For x from -100 to 100, anchors 0 and 1 and a pivot of 0.25, it is -50.
  const vec2 reference = aMin + (aMax - aMin) * pivot;
  const vec3 local = t.localPosition();
  // Before the first write there is nothing to compare with, so the anchored position wins over
  // whatever the transform holds.
  if (hasWritten_ && (std::abs(local.x - written_.x) > 1e-4f || std::abs(local.y - written_.y) > 1e-4f)) {
    anchoredPosition = vec2(local.x, local.y) - reference;  // someone moved the transform: follow it
  }
  written_ = vec3(reference + anchoredPosition, local.z);
  hasWritten_ = true;
  if (written_ != local) t.SetLocalPosition(written_);
  RememberPlacement(pr);
}

// Call it after writing the transform: an earlier version number would make PlacedFor fail the
// next time.
void RectTransform::RememberPlacement(const Rect& pr) {
  placed_ = {anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, AsVec4(pr), transform().version()};
}

bool RectTransform::PlacedFor(const Rect& pr) const {
  return placed_.version == transform().version() && placed_.anchoredPosition == anchoredPosition &&
         placed_.sizeDelta == sizeDelta && placed_.anchorMin == anchorMin && placed_.anchorMax == anchorMax &&
         placed_.pivot == pivot && placed_.parent == AsVec4(pr);
}

void RectTransform::Apply() {
  if (IsRootCanvas(gameObject())) {
    // The canvas places itself; only its children follow.
  } else {
    ApplyIn(ParentRect());
  }
  // A child without a rect transform ends the walk on its branch.
  for (Transform* c : transform().children())
    if (RectTransform* child = RectOf(c)) child->Apply();
}

void RectTransform::OnEnable() { NoteHierarchyChange(*this); }
void RectTransform::OnDisable() { NoteHierarchyChange(*this); }
void RectTransform::OnDestroy() { NoteHierarchyChange(*this); }
void CanvasGroup::OnEnable() { NoteHierarchyChange(*this); }
void CanvasGroup::OnDisable() { NoteHierarchyChange(*this); }
void CanvasGroup::OnDestroy() { NoteHierarchyChange(*this); }
void Graphic::OnEnable() { NoteHierarchyChange(*this); }
void Graphic::OnDisable() { NoteHierarchyChange(*this); }
void Graphic::OnDestroy() { NoteHierarchyChange(*this); }

void RectTransform::SetAnchoredPosition(vec2 p) {
  Apply();  // take over any move of the transform first
  anchoredPosition = p;
  // Had the first Apply been left out, this one could take a moved transform for the newer value
  // and overwrite p.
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
  // Settles a pending move against the old anchors; after the change it would be measured from a
  // different reference point.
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
      // A group's own alpha counts even if it ignores its parents: 0.5 under 0.8 gives 0.4, or 0.5
      // when ignoring.
      a *= cg->alpha;
      if (cg->ignoreParentGroups) break;
    }
    // Tested after the group, so one on the root canvas itself still counts.
    if (IsRootCanvas(g)) break;
  }
  return a;
}

}  // namespace engine
