/*
 * Keeps the scene tree and decides when objects and components change state, leaving the lifecycle
 * work to Engine. Each GameObject owns its components, one of them its Transform; the links
 * between transforms are plain pointers that own nothing. Setters store local values and mark the
 * subtree dirty, and the world matrices are rebuilt when next read. SetActive and SetParent both
 * work out activity in the hierarchy from the object's own flag and its parent, and tell the
 * engine only when the result changes. A component is woken before it is enabled, whether it is
 * attached or switched on.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

// ---------------------------------------------------------------- Component

void Component::SetEnabled(bool on) {
  if (!HasEnabledSwitch() || enabled_ == on) return;
  enabled_ = on;
  GameObject& go = *gameObject_;
  // In these states only the flag is stored; no engine call is made for it.
  if (go.constructing_ || !go.activeInHierarchy_ || destroyPending_) return;
  if (on) {
    go.engine_->WakeComponent(*this);
    go.engine_->EnableComponent(*this);
  } else {
    go.engine_->DisableComponent(*this);
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy_; }

RoutineHandle Component::StartRoutine(Routine routine) { return engine().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { engine().StopRoutine(handle); }
void Component::StopAllRoutines() { engine().StopRoutines(this); }

// ---------------------------------------------------------------- Transform

void Transform::MarkDirty() {
  // Does not stop at a child that is already dirty, since version_ must move on every change for
  // those who compare it.
  dirty_ = true;
  inverseDirty_ = true;
  ++version_;
  for (Transform* c : children_) c->MarkDirty();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    int i = 0;
    for (GameObject* r : gameObject().engine().RootObjects()) {
      if (&r->transform() == this) return i;
      ++i;
    }
    // Reached when the root is not in the engine's list.
    return 0;
  }
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // root order is creation order
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // Clamped after the erase, so the limit is the last slot. With three children, index 3 becomes
  // 2, which SetAsLastSibling relies on.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount());
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    // For "a/b" the first pass looks for "a", the next for "b" below it. The first child with a
    // matching name is taken without backtracking, so a later sibling also called "a" is not
    // searched.
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_)
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return at == this ? nullptr : const_cast<Transform*>(at);
}

// A transform counts as its own child here, which lets SetParent refuse an object as its own
// parent with the same test.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

void Transform::SetLocalPosition(const vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const quat& q) {
  // Normalized on each write, so repeated small turns do not drift away from unit length.
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(const vec3& s) {
  localScale_ = s;
  MarkDirty();
}

const mat4& Transform::localToWorldMatrix() const {
  if (dirty_) {
    // T·R·S written out: the rotation's columns scaled, the position in the last.
    mat4 local = glm::mat4_cast(localRotation_);
    local[0] *= localScale_.x;
    local[1] *= localScale_.y;
    local[2] *= localScale_.z;
    local[3] = vec4(localPosition_, 1.0f);
    // The recursion cleans the ancestors first, so a clean matrix implies clean ancestors.
    world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    dirty_ = false;
  }
  return world_;
}

// Kept beside the forward matrix: a parent's inverse serves every child placed under it.
const mat4& Transform::worldToLocalMatrix() const {
  if (inverseDirty_) {
    worldInverse_ = glm::inverse(localToWorldMatrix());
    inverseDirty_ = false;
  }
  return worldInverse_;
}

vec3 Transform::position() const { return vec3(localToWorldMatrix()[3]); }

quat Transform::rotation() const {
  quat q = localRotation_;
  // Built from the quaternions and not from the matrix, whose columns also carry scale.
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

vec3 Transform::lossyScale() const {
  vec3 s = localScale_;
  // Multiplied axis by axis, ignoring rotation, so it is only approximate for a turned child under
  // an unevenly scaled parent.
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

vec3 Transform::TransformPoint(const vec3& p) const { return vec3(localToWorldMatrix() * vec4(p, 1.0f)); }
vec3 Transform::InverseTransformPoint(const vec3& p) const { return vec3(worldToLocalMatrix() * vec4(p, 1.0f)); }

void Transform::SetPosition(const vec3& p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(const quat& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const vec3& p, const quat& q) {
  // Both fields are written before one MarkDirty, so the subtree is walked once and version_ rises
  // by one.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  MarkDirty();
}

void Transform::Translate(const vec3& d, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * d : d));
}

void Transform::Rotate(const vec3& e, Space space) {
  const quat delta = EulerToQuat(e);
  // A delta on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self) SetLocalRotation(localRotation_ * delta);
  else SetRotation(delta * rotation());
}

void Transform::LookAt(const vec3& target, const vec3& up) {
  const vec3 dir = target - position();
  if (glm::length(dir) < 1e-12f) return;
  SetRotation(LookRotation(dir, up));
}

// Only unlinks: pose, dirty flags and activity are left to SetParent.
void Transform::Detach() {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // A cycle would keep the walks along parent_ from ever ending.
  if (parent && parent->IsChildOf(this)) {
    Log::Error("Cannot parent '" + gameObject().name() + "' under its own child '" + parent->gameObject().name() + "'");
    return;
  }
  GameObject& go = gameObject();
  // Read before Detach, while the old parent chain still defines the world pose and the root that
  // holds the persistent flag.
  const vec3 wp = position();
  const quat wr = rotation();
  const vec3 ws = lossyScale();
  const bool wasPersistent = go.persistent();
  Detach();
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    go.persistent_ = false;  // a child follows its root
  } else {
    // A child that becomes a root takes over the persistence of the root it left.
    go.persistent_ = wasPersistent;
  }
  if (worldPositionStays) {
    localPosition_ = parent ? parent->InverseTransformPoint(wp) : wp;
    localRotation_ = glm::normalize(parent ? glm::inverse(parent->rotation()) * wr : wr);
    const vec3 ps = parent ? parent->lossyScale() : vec3(1.0f);
    // World scale 4 under a parent scale of 2 gives local 2. Where the parent's axis is 0, the
    // world value is kept to avoid dividing by zero.
    localScale_ = vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  MarkDirty();

  // Done last, so the engine sees the new links and pose. An active object moved under an inactive
  // parent is deactivated here.
  const bool nowActive = go.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
  if (nowActive != go.activeInHierarchy_) {
    if (nowActive) go.engine_->OnObjectActivated(go);
    else go.engine_->OnObjectDeactivated(go);
  }
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {
  // Stored directly and not through AttachComponent, so the transform is the first component and
  // joins no per-frame list.
  auto t = std::make_unique<Transform>();
  t->gameObject_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

bool GameObject::persistent() const {
  const Transform* t = transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject().persistent_;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const Transform* p = transform_->parent();
  // Under an inactive parent only activeSelf_ changes; the object becomes active once its parents
  // are.
  const bool now = active && (!p || p->gameObject().activeInHierarchy_);
  if (now == activeInHierarchy_) return;
  if (now) engine_->OnObjectActivated(*this);
  else engine_->OnObjectDeactivated(*this);
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> component, std::uint8_t callbacks) {
  Component* c = component.get();
  // Set before waking, because a component reaches its object, transform and engine through this
  // pointer.
  c->gameObject_ = this;
  c->callbacks_ = callbacks;
  components_.push_back(std::move(component));
  if (!constructing_ && activeInHierarchy_ && !destroyPending_) {
    engine_->WakeComponent(*c);
    // Checked again after waking, which can disable the component, deactivate its object or
    // destroy it.
    if (c->enabled_ && activeInHierarchy_ && c->alive()) engine_->EnableComponent(*c);
  }
  return c;
}

}  // namespace engine
