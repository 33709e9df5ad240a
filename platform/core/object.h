#pragma once
// Scene objects, their transforms and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Routine;
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// Which per-frame lists a component type joins, found at compile time so
// components that never update cost nothing per frame.
enum CallbackBits : std::uint8_t { kCallUpdate = 1, kCallLateUpdate = 2, kCallFixedUpdate = 4 };

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;

  // Routines run until they finish or this component is disabled or destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  // Lifecycle. Override only what you need; overrides that should be called
  // each frame or physics step must be public.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Components without an enabled switch (Transform) report false.
  virtual bool HasEnabledSwitch() const { return true; }

 private:
  friend class Engine;
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
  std::uint8_t callbacks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable has run and OnDisable has not
  bool pendingStart_ = false;
  bool destroyPending_ = false;
  bool notifyDisable_ = false;
  std::int32_t slot_[3] = {-1, -1, -1};
};

namespace detail {
// Finding a component by type is on the frame's hot paths. An exact type matches by
// the address of its type_info (one per type in our statically linked program); a
// query for a base class remembers, per concrete type seen, whether it matches, so
// dynamic_cast (and its name comparisons) runs once per pair of types.
// The memory is fixed, so a query met first in the middle of a level takes nothing from the
// heap; past that many types a query simply casts each time.
template <class T>
struct KindMatch {
  struct Seen {
    const std::type_info* type;
    bool matches;
  };
  static constexpr std::size_t kRoom = 64;
  static inline Seen seen[kRoom];
  static inline std::size_t seenCount = 0;
  static bool Matches(const std::type_info* type, Component* c) {
    for (std::size_t i = 0; i < seenCount; ++i)
      if (seen[i].type == type) return seen[i].matches;
    const bool matches = dynamic_cast<T*>(c) != nullptr;
    if (seenCount < kRoom) seen[seenCount++] = {type, matches};
    return matches;
  }
};

template <class T>
T* As(Component* c) {
  if constexpr (!std::is_base_of_v<Component, T>) {
    return KindMatch<T>::Matches(&typeid(*c), c) ? dynamic_cast<T*>(c) : nullptr;  // a mixin
  } else {
    const std::type_info* type = &typeid(*c);
    if (type == &typeid(T)) return static_cast<T*>(c);
    if constexpr (std::is_final_v<T>) return nullptr;
    else return KindMatch<T>::Matches(type, c) ? static_cast<T*>(c) : nullptr;
  }
}
}  // namespace detail

namespace detail {
template <class T>
constexpr bool kSameUpdate = requires { requires std::is_same_v<decltype(&T::Update), void (Component::*)()>; };
template <class T>
constexpr bool kSameLate = requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>; };
template <class T>
constexpr bool kSameFixed = requires { requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>; };
}  // namespace detail

// An inaccessible (private) override counts as an override.
template <class T>
constexpr std::uint8_t CallbacksOf() {
  return (detail::kSameUpdate<T> ? 0 : kCallUpdate) | (detail::kSameLate<T> ? 0 : kCallLateUpdate) |
         (detail::kSameFixed<T> ? 0 : kCallFixedUpdate);
}

enum class Space { World, Self };

class Transform final : public Component {
 public:
  bool HasEnabledSwitch() const override { return false; }

  Transform* parent() const { return parent_; }
  // Keeps the world pose by default, as a level designer dragging objects expects.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // Room for `extra` more children, made while a level loads for those that join it later.
  void ReserveChildren(std::size_t extra) { children_.reserve(children_.size() + extra); }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  Transform* root();
  // Child by name, or by a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  vec3 localPosition() const { return localPosition_; }
  quat localRotation() const { return localRotation_; }
  vec3 localScale() const { return localScale_; }
  void SetLocalPosition(const vec3& p);
  void SetLocalRotation(const quat& q);
  void SetLocalScale(const vec3& s);
  vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
  void SetLocalEulerAngles(const vec3& e) { SetLocalRotation(EulerToQuat(e)); }

  vec3 position() const;
  quat rotation() const;
  vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  vec3 lossyScale() const;
  void SetPosition(const vec3& p);
  void SetRotation(const quat& q);
  void SetEulerAngles(const vec3& e) { SetRotation(EulerToQuat(e)); }
  void SetPositionAndRotation(const vec3& p, const quat& q);

  vec3 forward() const { return rotation() * kForward; }
  vec3 right() const { return rotation() * kRight; }
  vec3 up() const { return rotation() * kUp; }

  const mat4& localToWorldMatrix() const;
  const mat4& worldToLocalMatrix() const;
  vec3 TransformPoint(const vec3& p) const;
  vec3 InverseTransformPoint(const vec3& p) const;
  vec3 TransformDirection(const vec3& d) const { return rotation() * d; }
  vec3 InverseTransformDirection(const vec3& d) const { return glm::inverse(rotation()) * d; }

  void Translate(const vec3& delta, Space space = Space::Self);
  void Rotate(const vec3& eulerDegrees, Space space = Space::Self);
  void LookAt(const vec3& worldTarget, const vec3& worldUp = kUp);
  void LookAt(const Transform& target, const vec3& worldUp = kUp) { LookAt(target.position(), worldUp); }

  // Bumped on every change of this transform or an ancestor; lets systems skip unchanged poses.
  std::uint32_t version() const { return version_; }

 private:
  friend class GameObject;
  friend class Engine;
  void MarkDirty();
  void Detach();

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  vec3 localPosition_{0.0f};
  quat localRotation_{1, 0, 0, 0};
  vec3 localScale_{1.0f};
  mutable mat4 world_{1.0f};
  mutable mat4 worldInverse_{1.0f};
  mutable bool dirty_ = true;
  mutable bool inverseDirty_ = true;
  std::uint32_t version_ = 1;
};

class GameObject final : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);  // clamped to 0..31

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() const { return *transform_; }
  Engine& engine() const { return *engine_; }
  // Whether this object's root survives single-mode scene loads.
  bool persistent() const;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c), CallbacksOf<T>());
    return raw;
  }
  // For components made by type name (the data loader); `callbacks` from CallbacksOf<T>().
  Component* AttachComponent(std::unique_ptr<Component> component, std::uint8_t callbacks);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = detail::As<T>(c.get()); t && !c->destroyPending_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    GetComponents(out);
    return out;
  }
  // Appends to `out`: a caller that keeps its list allocates nothing once it is long enough.
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = detail::As<T>(c.get()); t && !c->destroyPending_) out.push_back(t);
  }
  // Depth first, this object first; inactive objects skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
      if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (auto* t = detail::As<T>(c.get()); t && !c->destroyPending_) out.push_back(t);
    for (Transform* child : transform_->children())
      child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    GetComponentsInChildren(out, includeInactive);
    return out;
  }
  // This object first, then each parent up to the root.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
      if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  GameObject(Engine& engine, std::string name);

  Engine* engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool persistent_ = false;  // set on roots only
  bool destroyPending_ = false;
  bool constructing_ = false;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inactive) const {
  return gameObject_->GetComponentInChildren<T>(inactive);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
inline Transform& Component::transform() const { return gameObject_->transform(); }
inline Engine& Component::engine() const { return gameObject_->engine(); }

}  // namespace engine
