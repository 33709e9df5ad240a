#pragma once
// Scene-wide single instances: a static reference that a component claims at
// creation. It reads absent once its object is destroyed (a scene load, say), so
// each fresh scene registers its own.
//
//   static inline InstanceSlot<GameManager> instance;
//   void Awake() override {
//     if (!instance.Claim(this, SecondInstance::DestroyObject)) return;
//     ...
//   }
#include "platform/core/engine.h"
#include "platform/core/program_run.h"
#include "platform/core/ref.h"

namespace engine {

// What a second live instance does at creation.
enum class SecondInstance {
  DestroyObject,     // destroys its own scene object and stops
  DestroyComponent,  // destroys only its own component and stops
  Replace,           // becomes the registered one
  KeepFirst,         // leaves the first one registered and goes on unregistered
};

template <class T>
class InstanceSlot {
 public:
  T* get() const { return ref_->get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }  // NOLINT: reads like the static reference it stands for

  // Registers `self` unless the policy keeps another live instance. True when `self`
  // is the registered instance afterwards (so a caller with a destroy policy stops on false).
  bool Claim(T* self, SecondInstance policy) {
    T* current = get();
    if (!current || current == self || policy == SecondInstance::Replace) {
      *ref_ = Ref<T>(self);
      return true;
    }
    if (policy == SecondInstance::DestroyObject) self->engine().Destroy(&self->gameObject());
    else if (policy == SecondInstance::DestroyComponent) self->engine().Destroy(self);
    return false;
  }
  void Set(T* self) { *ref_ = Ref<T>(self); }
  void Clear() { ref_->reset(); }

 private:
  RunStatic<Ref<T>> ref_;
};

}  // namespace engine
