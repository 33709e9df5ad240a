#pragma once
// The cut-scene's callbacks hold handles, too big for std::function's own room: each is made
// while the level loads and handed over when its moment comes, so the cut-scene runs without
// the heap. Asked for a second time, it is made afresh.
#include <functional>
#include <utility>

#include "platform/core/core.h"

namespace game {

template <class Make>
std::function<void()> TakeCallback(std::function<void()>& prepared, Make make) {
  return prepared ? std::exchange(prepared, nullptr) : make();
}

// A call of `method` on `owner` that does nothing once the component is gone.
template <class T>
std::function<void()> CallOn(T* owner, void (T::*method)()) {
  engine::Ref<T> self(owner);
  return [self, method] {
    if (T* o = self.get()) (o->*method)();
  };
}

}  // namespace game
