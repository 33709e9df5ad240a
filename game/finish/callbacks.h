#pragma once
// The cut-scene's callbacks hold handles, too big for std::function's own room: each is made
// while the level loads and handed over when its moment comes, so the cut-scene runs without
// the heap. Asked for a second time, it is made afresh.
#include <functional>
#include <utility>

namespace game {

template <class Make>
std::function<void()> TakeCallback(std::function<void()>& prepared, Make make) {
  return prepared ? std::exchange(prepared, nullptr) : make();
}

}  // namespace game
