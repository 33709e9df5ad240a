/*
 * Hands out tween slots by number, taking the last freed one first and counting up into new blocks
 * only when none is free.
 */
#include "platform/tween/pool.h"

namespace engine::tween_detail {

void Cold::Clear() {
  onStart = nullptr;
  onUpdate = nullptr;
  onLoop = nullptr;
  onComplete = nullptr;
  onKill = nullptr;
  call = nullptr;
  getFloat = nullptr;
  setFloat = nullptr;
  getVector = nullptr;
  setVector = nullptr;
  getRotation = nullptr;
  setRotation = nullptr;
  targetToken.reset();
  linkToken.reset();
  curve = AnimationCurve();
  path.Clear();
  // Clearing a vector keeps its capacity, so a reused slot can take items again without new
  // memory.
  items.clear();
  madeFrame = 0;
  madeStep = 0;
  length = 0;
  lastStart = 0;
  cursor = {};
}

TweenPool::TweenPool() {
  blocks_.push_back(std::make_unique<Block>());
  free_.reserve(capacity());
}

std::uint32_t TweenPool::Acquire() {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // A block holds 256 slots, so slot 256 is the first to need a second block.
    if (slotCount_ == capacity()) {
      blocks_.push_back(std::make_unique<Block>());
      free_.reserve(capacity());  // freeing a slot never grows the list
    }
    slot = slotCount_++;
  }
  hot(slot) = Hot{};
  return slot;
}

void TweenPool::Release(std::uint32_t slot) {
  cold(slot).Clear();
  hot(slot) = Hot{};
  free_.push_back(slot);
}

}  // namespace engine::tween_detail
