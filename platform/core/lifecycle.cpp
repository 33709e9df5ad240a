// Objects and components through their lives: creation, activation, enabling,
// destroying, copies of templates, and finding them.
#include <algorithm>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/engine_internal.h"
#include "platform/core/log.h"

namespace engine {
namespace {

using detail::kTimeEpsilon;

// Pre-order walk of a subtree.
template <class F>
void Walk(GameObject& go, F&& f) {
  f(go);
  for (Transform* c : go.transform().children()) Walk(c->gameObject(), f);
}


}  // namespace

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
  GameObject* go = objects_.back().get();
  // While a construction is open the object is only recorded; EndConstruction wakes its components
  // once everything around it has been built.
  if (constructionDepth_ > 0) {
    go->constructing_ = true;
    constructed_.push_back(go);
  }
  go->activeInHierarchy_ = true;
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
    // A child created under an inactive parent starts inactive, so it waits for OnObjectActivated
    // to wake it.
    go->activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
  }
  return go;
}

std::vector<GameObject*> Engine::RootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (!o->transform_->parent_ && o->alive()) out.push_back(o.get());
  return out;
}

void Engine::BeginConstruction() { ++constructionDepth_; }

void Engine::EndConstruction() {
  // Scopes nest: only the outermost end goes on to wake what was built.
  if (--constructionDepth_ > 0) return;
  std::vector<GameObject*> built;
  // The list is taken over first, because an Awake below may open a construction of its own and
  // fill constructed_ again.
  built.swap(constructed_);
  // All flags drop before any handler runs, so a handler that activates a later object in this
  // batch wakes it at once. When the loop reaches that object, the guards in WakeComponent and
  // EnableComponent turn the repeat into a no-op.
  for (GameObject* go : built) go->constructing_ = false;
  for (GameObject* go : built) {
    if (!go->alive() || !go->activeInHierarchy_) continue;
    // The size and the active flag are read again on each step, since a handler may add components
    // or switch the object off.
    for (std::size_t i = 0; i < go->components_.size() && go->activeInHierarchy_; ++i) {
      Component& c = *go->components_[i];
      WakeComponent(c);
      if (c.enabled_ && go->activeInHierarchy_ && !c.destroyPending_) EnableComponent(c);
    }
  }
}

// Works in two passes: the whole subtree is marked active first, then components wake, so a
// handler already sees its descendants as active. A child with activeSelf_ off stops the walk, and
// its own subtree stays inactive. walked_ serves as a stack shared by nested calls: with 5 entries
// present and 3 objects marked, this call owns 5 to 7, and a nested one appends from 8 and trims
// back to 8.
void Engine::OnObjectActivated(GameObject& root) {
  const std::size_t from = walked_.size();
  std::function<void(GameObject&)> mark = [&](GameObject& go) {
    if (!go.activeSelf_) return;
    go.activeInHierarchy_ = true;
    walked_.push_back(&go);
    for (Transform* c : go.transform().children()) mark(c->gameObject());
  };
  mark(root);
  const std::size_t to = walked_.size();
  // Handlers may wake or sleep more objects: they work beyond `to`, and the list may move.
  for (std::size_t w = from; w < to; ++w) {
    GameObject* go = walked_[w];
    if (go->constructing_) continue;
    for (std::size_t i = 0; i < go->components_.size() && go->activeInHierarchy_; ++i) {
      Component& c = *go->components_[i];
      if (c.destroyPending_) continue;
      WakeComponent(c);
      if (c.enabled_ && go->activeInHierarchy_) EnableComponent(c);
    }
  }
  walked_.resize(from);
}

void Engine::OnObjectDeactivated(GameObject& root) {
  const std::size_t from = walked_.size();
  std::function<void(GameObject&)> mark = [&](GameObject& go) {
    // A branch that is already inactive is skipped, since its descendants were switched off with
    // it.
    if (!go.activeInHierarchy_) return;
    go.activeInHierarchy_ = false;
    walked_.push_back(&go);
    for (Transform* c : go.transform().children()) mark(c->gameObject());
  };
  mark(root);
  const std::size_t to = walked_.size();
  for (std::size_t w = from; w < to; ++w) {
    GameObject* go = walked_[w];
    for (std::size_t i = 0; i < go->components_.size(); ++i) DisableComponent(*go->components_[i]);
  }
  walked_.resize(from);
}

void Engine::WakeComponent(Component& c) {
  if (c.awoken_) return;
  // Set before the call, so a handler that leads back here cannot run Awake twice. The flag is not
  // cleared on disabling, so enabling again does not repeat it.
  c.awoken_ = true;
  if (c.HasEnabledSwitch()) c.Awake();
}

void Engine::EnableComponent(Component& c) {
  if (c.live_ || !c.HasEnabledSwitch()) return;
  c.live_ = true;
  ListAdd(c);
  // A component switched off and on again before its Start ran is still queued, and must not be
  // added a second time.
  if (!c.started_ && !c.pendingStart_) {
    c.pendingStart_ = true;
    pendingStart_.push_back(&c);
  }
  c.OnEnable();
}

void Engine::DisableComponent(Component& c) {
  if (!c.live_) return;
  // The component leaves its lists and loses its routines before OnDisable runs, and the cleared
  // flag makes a repeated disable from inside the handler return at once.
  c.live_ = false;
  ListRemove(c);
  StopRoutines(&c);
  c.OnDisable();
  if (c.notifyDisable_)
    EachSystem([&](EngineSystem& s) { s.ComponentDisabled(c); });
}

void Engine::ListAdd(Component& c) {
  for (int k = 0; k < 3; ++k) {
    // Bit k of callbacks_ selects list k, so a value of 5 joins lists 0 and 2. A slot of 0 or more
    // means the component is already in that list.
    if (!(c.callbacks_ & (1 << k)) || c.slot_[k] >= 0) continue;
    c.slot_[k] = static_cast<std::int32_t>(lists_[k].size());
    lists_[k].push_back(&c);
  }
}

void Engine::ListRemove(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.slot_[k] < 0) continue;
    // Leaves a hole instead of erasing, so the slots stored in other components stay correct until
    // CompactLists closes the gaps.
    lists_[k][static_cast<std::size_t>(c.slot_[k])] = nullptr;
    c.slot_[k] = -1;
    listDirty_[k] = true;
  }
}

void Engine::CompactLists() {
  for (int k = 0; k < 3; ++k) {
    if (!listDirty_[k]) continue;
    auto& list = lists_[k];
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
      if (!list[r]) continue;
      // Order is kept and slots follow the move: in A, hole, C, component C goes from slot 2 to
      // slot 1.
      list[r]->slot_[k] = static_cast<std::int32_t>(w);
      list[w++] = list[r];
    }
    list.resize(w);
    listDirty_[k] = false;
  }
}

void Engine::FlushStarts() {
  // Start may enable further components, which append to this queue; the size is read on each
  // step, so they start in this same flush.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c) continue;
    c->pendingStart_ = false;
    pendingStart_[i] = nullptr;
    // A component disabled while waiting is dropped without Start, and EnableComponent queues it
    // again next time.
    if (c->live_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
  pendingStart_.clear();
}

void Engine::Destroy(GameObject* object, float delay) {
  if (!object || !object->alive() || object->destroyPending_) return;
  if (delay > 0) {
    // A timed request does not set destroyPending_, so an immediate Destroy can still overtake it.
    timedDestroys_.push_back({time_.time + delay, Ref<Object>(object), true});
    return;
  }
  // Nothing is torn down here: ProcessDestroys does that later, and the flag keeps the object from
  // being queued twice.
  object->destroyPending_ = true;
  destroyQueue_.push_back(object);
}

void Engine::Destroy(Component* component, float delay) {
  if (!component || !component->alive() || component->destroyPending_) return;
  if (!component->HasEnabledSwitch()) {
    Log::Error("A Transform cannot be destroyed on its own; destroy its object instead");
    return;
  }
  if (delay > 0) {
    timedDestroys_.push_back({time_.time + delay, Ref<Object>(component), false});
    return;
  }
  component->destroyPending_ = true;
  componentDestroyQueue_.push_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  object->transform().root()->gameObject().persistent_ = true;
}

// Goes over the subtree in separate passes: everything is disabled, then OnDestroy runs, then all
// of it is killed. An OnDestroy handler therefore finds the other objects of the subtree disabled
// but not yet killed by this call. The pending flag set first makes Destroy ignore these objects
// if a handler asks for them again.
void Engine::DestroyNow(GameObject& object) {
  if (!object.alive()) return;
  const std::size_t from = walked_.size();
  Walk(object, [&](GameObject& g) {
    g.destroyPending_ = true;
    walked_.push_back(&g);
  });
  const std::size_t to = walked_.size();
  for (std::size_t w = from; w < to; ++w) {
    GameObject* g = walked_[w];
    for (std::size_t i = 0; i < g->components_.size(); ++i) DisableComponent(*g->components_[i]);
  }
  for (std::size_t w = from; w < to; ++w) {
    GameObject* g = walked_[w];
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      // A component that was never awoken, such as one on an object that was never active, gets no
      // OnDestroy.
      if (c.awoken_ && c.alive() && c.HasEnabledSwitch()) c.OnDestroy();
    }
  }
  for (std::size_t w = from; w < to; ++w) {
    GameObject* g = walked_[w];
    g->activeInHierarchy_ = false;
    for (auto& c : g->components_) {
      // The entry is blanked, not erased, because FlushStarts may be partway through the queue by
      // index.
      if (c->pendingStart_) std::replace(pendingStart_.begin(), pendingStart_.end(), c.get(), (Component*)nullptr);
      c->pendingStart_ = false;
      c->Kill();
    }
    g->Kill();
  }
  walked_.resize(from);
  // Only the top of the subtree needs unlinking from a parent that lives on; the links below it
  // die together.
  object.transform_->Detach();
}

void Engine::DestroyComponentNow(Component& c) {
  if (!c.alive()) return;
  DisableComponent(c);
  if (c.awoken_) c.OnDestroy();
  if (c.pendingStart_) std::replace(pendingStart_.begin(), pendingStart_.end(), &c, (Component*)nullptr);
  c.pendingStart_ = false;
  c.Kill();
  auto& list = c.gameObject_->components_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; }), list.end());
}

void Engine::ProcessDestroys() {
  if (!timedDestroys_.empty()) {
    for (auto& t : timedDestroys_) {
      Object* o = t.target.get();
      // With the slack, a destroy due at 2.0 already fires at 1.9999999995.
      if (!o || time_.time + kTimeEpsilon < t.at) continue;
      // Called without a delay, this puts the target in the queues drained below, so it goes in
      // this same call.
      if (t.isObject) Destroy(static_cast<GameObject*>(o));
      else Destroy(static_cast<Component*>(o));
      t.target.reset();
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return !t.target; });
  }
  bool any = false;
  // The queues trade places with the batches, so both keep their room; a pass a handler
  // starts (a scene loaded at once) works in batches of its own.
  std::vector<Component*> nestedComps;
  std::vector<GameObject*> nestedObjs;
  const bool outer = !processingDestroys_;
  std::vector<Component*>& comps = outer ? componentDestroyBatch_ : nestedComps;
  std::vector<GameObject*>& objs = outer ? destroyBatch_ : nestedObjs;
  processingDestroys_ = true;
  // OnDestroy handlers may destroy more: run until nothing is queued.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    any = true;
    comps.clear();
    // Each round takes components before objects, and the swap lets handlers queue more without
    // disturbing the batch being walked.
    comps.swap(componentDestroyQueue_);
    for (std::size_t i = 0; i < comps.size(); ++i)
      if (Component* c = comps[i]; c->alive()) DestroyComponentNow(*c);
    objs.clear();
    objs.swap(destroyQueue_);
    for (std::size_t i = 0; i < objs.size(); ++i)
      if (GameObject* g = objs[i]; g->alive()) DestroyNow(*g);
  }
  comps.clear();
  objs.clear();
  if (outer) processingDestroys_ = false;
  if (any || std::any_of(objects_.begin(), objects_.end(), [](const auto& o) { return !o->alive(); })) {
    // Dead objects stay in objects_ until this point, which is why the searches test alive().
    std::erase_if(objects_, [](const auto& o) { return !o->alive(); });
    CompactLists();
  }
}

GameObject* Engine::Instantiate(const Template& t, Transform* parent) {
  ConstructionScope scope(*this);
  return t.Build(*this, parent);
}

GameObject* Engine::Instantiate(const Template& t, const vec3& position, const quat& rotation, Transform* parent) {
  ConstructionScope scope(*this);
  GameObject* go = t.Build(*this, parent);
  // Placement happens before the construction scope closes, so it precedes the waking done by
  // EndConstruction. A null result from Build is passed on unplaced.
  if (go) go->transform().SetPositionAndRotation(position, rotation);
  return go;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

GameObject* Engine::Find(std::string_view name) const {
  // A linear scan in objects_ order: the first active match wins, and inactive objects are not
  // found.
  for (const auto& o : objects_)
    if (o->alive() && o->activeInHierarchy_ && o->name_ == name) return o.get();
  return nullptr;
}

}  // namespace engine
