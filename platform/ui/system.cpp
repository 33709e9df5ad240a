// Layout where something changed, pointer routing over cached element lists, and drawing.
#include <algorithm>

#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace engine {

// Keeps flat lists of the objects under the root canvases and uses them to lay out, route the
// pointer and draw. Refresh comes first in all three: it rebuilds the lists if the hierarchy no
// longer matches, sorts the root canvases and places what changed, leaving rectangles, alpha and
// group flags in the nodes for hit tests and drawing. FrameStart handles press, drag, release and
// click, and refreshes again after calling game code, since list indices may no longer hold. Draw
// runs as a renderer overlay, registered here and removed by the destructor.
UISystem::UISystem(Engine& e) : input_(&e.System<InputSystem>()) {
  overlay_ = e.System<Renderer>().AddOverlay([this](Draw2D& out) { Draw(out); }, 0);
}

UISystem::~UISystem() {
  // The engine or its renderer may already be gone at this point, and then there is no overlay to
  // remove.
  if (Engine* e = Engine::CurrentOrNull())
    if (Renderer* r = e->FindSystem<Renderer>()) r->RemoveOverlay(overlay_);
}

void UISystem::Add(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
  hierarchyChanged_ = true;
  // Places a root canvas at once instead of at the next refresh; for a nested one Layout does
  // nothing.
  c->Layout();
}
void UISystem::Remove(Canvas* c) {
  std::erase(canvases_, c);
  // entries_ still holds the plain pointer to this canvas. The flag makes ListsUpToDate return
  // before it reads any entry.
  hierarchyChanged_ = true;
}

// ---------------------------------------------------------------- element lists

// Nothing tells the UI about a reparenting, a sibling move or a plain object's activation,
// so the lists are checked against the hierarchy: pointer compares, no type lookups.
bool UISystem::ListsUpToDate() const {
  if (hierarchyChanged_ || entries_.size() != canvases_.size()) return false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const CanvasEntry& e = entries_[i];
    if (e.canvas != canvases_[i]) return false;
    const Transform* p = e.canvas->transform().parent();
    for (std::uint32_t a = e.firstAncestor; a < e.ancestorEnd; ++a, p = p->parent()) {
      const Ancestor& up = ancestors_[a];
      // If the chain got shorter, p is null here, differs from the recorded pointer and is not
      // dereferenced.
      if (p != up.transform || !up.life->alive || p->gameObject().components().size() != up.componentCount)
        return false;
    }
    // Anything left above the recorded ancestors means the canvas was moved under a new parent
    // chain.
    if (p) return false;
    if (e.root) {
      std::uint32_t at = e.firstNode;
      // Stopping short of nodeEnd means that objects at the end of the subtree are gone.
      if (!SameSubtree(e.canvas->transform(), -1, at, e.nodeEnd) || at != e.nodeEnd) return false;
    }
  }
  return true;
}

// The same objects in the same depth-first order under the same parents (the order alone
// does not tell a child from a next sibling).
bool UISystem::SameSubtree(const Transform& t, int parent, std::uint32_t& at, std::uint32_t end) const {
  // More objects than recorded.
  if (at >= end) return false;
  const int index = static_cast<int>(at);
  const Node& n = nodes_[at++];
  const GameObject& go = t.gameObject();
  // A root R with children A and B records the parents -1, 0, 0. With B moved under A the walk
  // still goes R, A, B, but B now expects parent 1 and the check fails.
  if (n.transform != &t || n.parent != parent || !n.life->alive || n.active != go.activeInHierarchy() ||
      n.componentCount != go.components().size())
    return false;
  for (const Transform* c : t.children())
    if (!SameSubtree(*c, index, at, end)) return false;
  return true;
}

void UISystem::Rebuild() {
  // A root canvas carries a rect transform; adding one is itself a change, so it comes first.
  for (Canvas* c : canvases_) {
    bool nested = false;
    for (const Transform* p = c->transform().parent(); p && !nested; p = p->parent())
      nested = p->gameObject().GetComponent<Canvas>() != nullptr;
    if (!nested && !c->GetComponent<RectTransform>()) c->gameObject().AddComponent<RectTransform>();
  }
  // Cleared after the components are added, because adding them sets it; cleared earlier, it would
  // cause a second rebuild at the next refresh.
  hierarchyChanged_ = false;
  entries_.clear();
  order_.clear();
  ancestors_.clear();
  nodes_.clear();
  drawn_.clear();
  looks_.clear();
  clickables_.clear();
  for (Canvas* c : canvases_) {
    CanvasEntry e;
    e.canvas = c;
    e.firstAncestor = static_cast<std::uint32_t>(ancestors_.size());
    bool nested = false;
    for (Transform* p = c->transform().parent(); p; p = p->parent()) {
      GameObject& go = p->gameObject();
      // Stored nearest first, the order in which ListsUpToDate climbs; LayOut reads the range
      // backwards.
      ancestors_.push_back({p, go.lifeToken(), go.GetComponent<CanvasGroup>(), go.components().size()});
      if (go.GetComponent<Canvas>()) nested = true;
    }
    e.ancestorEnd = static_cast<std::uint32_t>(ancestors_.size());
    e.root = !nested;
    if (e.root) {
      e.firstNode = static_cast<std::uint32_t>(nodes_.size());
      e.firstDrawn = static_cast<std::uint32_t>(drawn_.size());
      AddSubtree(c->transform(), -1);
      e.nodeEnd = static_cast<std::uint32_t>(nodes_.size());
      e.drawnEnd = static_cast<std::uint32_t>(drawn_.size());
      order_.push_back(static_cast<std::uint32_t>(entries_.size()));
    }
    // Nested canvases get an entry too, with empty node ranges, so that entries_ and canvases_
    // match index by index.
    entries_.push_back(e);
  }
}

void UISystem::AddSubtree(Transform& t, int parent) {
  GameObject& go = t.gameObject();
  // This is the node's final index, since nothing else is pushed to nodes_ before the node itself.
  const int index = static_cast<int>(nodes_.size());
  Node n;
  n.transform = &t;
  n.life = go.lifeToken();
  n.parent = parent;
  n.componentCount = go.components().size();
  n.active = go.activeInHierarchy();
  n.firstClickable = static_cast<std::uint32_t>(clickables_.size());
  for (const auto& owned : go.components()) {
    Component* c = owned.get();
    if (auto* r = dynamic_cast<RectTransform*>(c)) {
      if (!n.rect) n.rect = r;
    } else if (auto* g = dynamic_cast<CanvasGroup*>(c)) {
      if (!n.group) n.group = g;
    } else if (dynamic_cast<Canvas*>(c)) {
      n.canvas = true;
    }
    if (auto* g = dynamic_cast<Graphic*>(c)) {
      if (!n.graphic) n.graphic = g;
      // Inactive objects are left out of drawing and hit tests here; a change of activation fails
      // SameSubtree and leads to a rebuild.
      if (n.active) drawn_.push_back({g, index});
    }
    auto* s = dynamic_cast<Selectable*>(c);
    // The handler interface is not a Component, so this is a cross cast to another base of the
    // same object.
    auto* h = dynamic_cast<IPointerClickHandler*>(c);
    if (s && n.active) looks_.push_back({s, index});
    if (s || h) clickables_.push_back({c, s, h});
  }
  n.clickableEnd = static_cast<std::uint32_t>(clickables_.size());
  // Pushed before the children, which puts parents first as LayOut requires. The children get an
  // index because a reference could dangle when nodes_ grows.
  nodes_.push_back(std::move(n));
  for (Transform* c : t.children()) AddSubtree(*c, index);
}

// ---------------------------------------------------------------- layout and groups

void UISystem::Refresh(bool force) {
  if (force || !ListsUpToDate()) Rebuild();
  // Sorting orders may change any time; insertion sort keeps equal ones in the order they came.
  for (std::size_t i = 1; i < order_.size(); ++i)
    for (std::size_t j = i; j > 0; --j) {
      const CanvasEntry& a = entries_[order_[j - 1]];
      const CanvasEntry& b = entries_[order_[j]];
      // order_ survives between refreshes, so ties are settled by entry index and not by current
      // place. Sorting orders 5, 0, 5 give the entries 1, 0, 2.
      if (a.canvas->sortingOrder < b.canvas->sortingOrder ||
          (a.canvas->sortingOrder == b.canvas->sortingOrder && order_[j - 1] < order_[j]))
        break;
      std::swap(order_[j - 1], order_[j]);
    }
  for (std::uint32_t i : order_) LayOut(entries_[i], force);
}

void UISystem::LayOut(const CanvasEntry& e, bool force) {
  // Groups above the canvas count for input (not for alpha), farthest first.
  bool interactable = true, blocks = true;
  for (std::uint32_t a = e.ancestorEnd; a-- > e.firstAncestor;)
    if (const CanvasGroup* g = ancestors_[a].group.get(); g && g->enabled()) {
      // A group that ignores its parents can allow input again below one that forbids it, but its
      // own false still holds for what lies under it.
      interactable = g->interactable && (g->ignoreParentGroups || interactable);
      blocks = g->blocksRaycasts && (g->ignoreParentGroups || blocks);
    }
  // One forward pass is enough, because a parent's results are ready before its children read
  // them.
  for (std::uint32_t i = e.firstNode; i < e.nodeEnd; ++i) {
    Node& n = nodes_[i];
    const Node* p = n.parent >= 0 ? &nodes_[static_cast<std::size_t>(n.parent)] : nullptr;
    const float upAlpha = p ? p->alpha : 1.0f;  // a root canvas's alpha starts afresh
    const bool upInteractable = p ? p->interactable : interactable;
    const bool upBlocks = p ? p->blocksRaycasts : blocks;
    if (const CanvasGroup* g = n.group.get(); g && g->enabled()) {
      n.alpha = g->alpha * (g->ignoreParentGroups ? 1.0f : upAlpha);
      n.interactable = g->interactable && (g->ignoreParentGroups || upInteractable);
      n.blocksRaycasts = g->blocksRaycasts && (g->ignoreParentGroups || upBlocks);
    } else {
      n.alpha = upAlpha;
      n.interactable = upInteractable;
      n.blocksRaycasts = upBlocks;
    }
    RectTransform* rt = n.rect.get();
    if (!rt) {
      // Children of an object without a rect transform get an empty parent rectangle, just as
      // ParentRect gives them, while alpha and group flags still pass through.
      n.laidOut = Rect{};
      continue;
    }
    if (!p) {
      if (force || e.canvas->NeedsLayout(*rt)) e.canvas->LayoutSelf(*rt);
      n.laidOut = rt->RectIn(Rect{});
      continue;
    }
    // Parents come first, so the parent's rectangle is this frame's.
    if (force || !rt->PlacedFor(p->laidOut)) rt->ApplyIn(p->laidOut);
    // Worked out even when the placing was skipped, since a rebuild leaves new nodes with an empty
    // rectangle.
    n.laidOut = rt->RectIn(p->laidOut);
  }
}

void UISystem::LayoutAll() { Refresh(true); }

// ---------------------------------------------------------------- the pointer

// Topmost first: the last drawn of the last canvas drawn.
int UISystem::DrawnAt(vec2 p) const {
  for (auto e = order_.rbegin(); e != order_.rend(); ++e) {
    const CanvasEntry& entry = entries_[*e];
    for (std::uint32_t d = entry.drawnEnd; d-- > entry.firstDrawn;) {
      const Graphic* g = drawn_[d].graphic.get();
      // Whatever is skipped here lets the pointer through to the graphics behind it. Alpha is not
      // tested, so a fully faded graphic can still be hit.
      if (!g || !g->enabled() || !g->raycastTarget) continue;
      const Node& n = nodes_[static_cast<std::size_t>(drawn_[d].node)];
      if (!n.rect || !n.blocksRaycasts) continue;
      // laidOut is relative to the pivot in the object's own space, so the point is brought there,
      // which also accounts for scale and rotation.
      const vec3 local = n.transform->InverseTransformPoint(vec3(p, 0));
      if (n.laidOut.Contains(vec2(local))) return static_cast<int>(d);
    }
  }
  return -1;
}

int UISystem::NodeAt(vec2 p) const {
  const int d = DrawnAt(p);
  return d >= 0 ? drawn_[static_cast<std::size_t>(d)].node : -1;
}

Graphic* UISystem::Raycast(vec2 p) {
  Refresh();
  const int d = DrawnAt(p);
  return d >= 0 ? drawn_[static_cast<std::size_t>(d)].graphic.get() : nullptr;
}

// The element a press lands on: the nearest object at or above the graphic's with a
// selectable or a click handler, within its canvas.
int UISystem::TargetAt(int node) const {
  // A hit on an icon inside a button climbs to the button's node. Interactable is not tested, so a
  // disabled button still takes the press instead of passing it to an element above it.
  for (int i = node; i >= 0; i = nodes_[static_cast<std::size_t>(i)].parent) {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    for (std::uint32_t c = n.firstClickable; c < n.clickableEnd; ++c)
      if (const Component* h = clickables_[c].component.get(); h && h->isActiveAndEnabled()) return i;
    // Tested after the canvas's own components, which can therefore still be the target.
    if (n.canvas) break;
  }
  return -1;
}

Selectable* UISystem::SelectableAt(int node) const {
  if (node < 0) return nullptr;
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  for (std::uint32_t c = n.firstClickable; c < n.clickableEnd; ++c)
    if (clickables_[c].selectable && clickables_[c].component && clickables_[c].selectable->isActiveAndEnabled())
      return clickables_[c].selectable;
  return nullptr;
}

void UISystem::UpdateLooks() {
  for (const Look& l : looks_)
    if (Selectable* s = l.selectable.get(); s && s->isActiveAndEnabled()) {
      const Node& n = nodes_[static_cast<std::size_t>(l.node)];
      s->ApplyLook(n.graphic.get(), n.interactable);
    }
}

void UISystem::FrameStart() {
  Refresh();
  const InputSystem& in = *input_;
  const vec2 p = in.pointer();
  bool calledOut = false;  // game code ran and may have changed the hierarchy
  auto objectOf = [&](int node) {
    return node >= 0 ? &nodes_[static_cast<std::size_t>(node)].transform->gameObject() : nullptr;
  };
  if (in.ButtonDown()) {
    const int target = TargetAt(NodeAt(p));
    // Set even without a usable selectable, because plain click handlers need it at the release. A
    // press on nothing clears it.
    pressedObject_ = objectOf(target);
    pressPosition_ = p;
    Selectable* s = SelectableAt(target);
    if (s && s->interactable && nodes_[static_cast<std::size_t>(target)].interactable) {
      const Node& n = nodes_[static_cast<std::size_t>(target)];
      pressed_ = s;
      s->pressed_ = true;
      // The node is read before the handler runs; a handler that calls Raycast, for example, may
      // have the lists rebuilt and leave n dangling.
      s->ApplyLook(n.graphic.get(), n.interactable);
      s->OnPointerDown({p, p, vec2(0)});
      calledOut = true;
    }
  }
  // There is no hit test, so a drag goes on after the pointer has left the element. If the element
  // was destroyed, the Ref gives null.
  if (Selectable* s = pressed_.get(); s && in.ButtonHeld() && !in.ButtonDown() && in.pointerDelta() != vec2(0)) {
    s->OnDrag({p, pressPosition_, in.pointerDelta()});
    calledOut = true;
  }
  // Not an alternative to the press above: when both fall in one frame, down, up and click all run
  // in it.
  if (in.ButtonUp()) {
    const PointerEvent e{p, pressPosition_, vec2(0)};
    if (Selectable* s = pressed_.get()) {
      s->pressed_ = false;
      s->OnPointerUp(e);
      calledOut = true;
    }
    // The handlers above may have moved or removed elements, and the hit test below must see the
    // result.
    if (calledOut) Refresh();
    // A press that left the element before the release does not click.
    GameObject* pressedObject = pressedObject_.get();
    const int target = pressedObject ? TargetAt(NodeAt(p)) : -1;
    // Objects are compared because the node index from the press may mean something else after a
    // rebuild.
    if (target >= 0 && objectOf(target) == pressedObject) {
      // Every handler on the element hears the click, from a copy: one may add or remove components.
      const Node& n = nodes_[static_cast<std::size_t>(target)];
      // Copied out because n may dangle once the first handler has run.
      const bool groupsAllow = n.interactable;
      clicking_.assign(clickables_.begin() + n.firstClickable, clickables_.begin() + n.clickableEnd);
      for (const Clickable& h : clicking_) {
        const Component* c = h.component.get();
        // An earlier handler may have destroyed or disabled this one.
        if (!c || !c->isActiveAndEnabled()) continue;
        if (h.selectable) {
          // Interactable and the groups hold back selectables; a plain handler in the other branch
          // hears the click regardless of both.
          if (h.selectable->interactable && groupsAllow) h.selectable->OnPointerClick(e);
        } else {
          h.handler->OnPointerClick(e);
        }
        calledOut = true;
      }
      clicking_.clear();
    }
    pressed_.reset();
    pressedObject_.reset();
  }
  // UpdateLooks uses node indices, so the lists must be current again after the handlers.
  if (calledOut) Refresh();
  UpdateLooks();
}

void UISystem::Draw(Draw2D& out) {
  // Code that ran since FrameStart may have moved or changed elements.
  Refresh();
  for (std::uint32_t i : order_) {
    const CanvasEntry& entry = entries_[i];
    // Goes forward so that later elements cover earlier ones, the reverse of the search in
    // DrawnAt.
    for (std::uint32_t d = entry.firstDrawn; d < entry.drawnEnd; ++d) {
      Graphic* g = drawn_[d].graphic.get();
      const Node& n = nodes_[static_cast<std::size_t>(drawn_[d].node)];
      if (!g || !g->enabled() || !n.rect || n.alpha <= 0.001f) continue;
      g->DrawRect(out, n.alpha, n.laidOut);
    }
  }
}

}  // namespace engine
