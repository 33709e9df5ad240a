#pragma once
// Where tweens live (private to platform/tween): slots in blocks of fixed
// size, so a slot never moves while callbacks make more tweens, and freed
// slots are reused before the pool grows.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/tween/slot.h"

namespace engine::tween_detail {

class TweenPool {
 public:
  TweenPool();  // with its first block, so the first tweens made mid-level take no memory
  // A slot with fresh hot data and cleared cold data.
  std::uint32_t Acquire();
  // Clears the slot and frees it. Clearing destroys its callbacks, whose
  // captures may call back into the tweens: the slot is freed only after.
  void Release(std::uint32_t slot);

  Hot& hot(std::uint32_t slot) { return block(slot).hot[slot & kBlockMask]; }
  Cold& cold(std::uint32_t slot) { return block(slot).cold[slot & kBlockMask]; }
  std::uint32_t size() const { return slotCount_; }  // slots ever handed out
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(blocks_.size()) * kBlockSize; }

 private:
  static constexpr std::uint32_t kBlockBits = 8;
  static constexpr std::uint32_t kBlockSize = 1u << kBlockBits;
  static constexpr std::uint32_t kBlockMask = kBlockSize - 1;
  struct Block {
    Hot hot[kBlockSize];
    Cold cold[kBlockSize];
  };
  Block& block(std::uint32_t slot) { return *blocks_[slot >> kBlockBits]; }

  std::vector<std::unique_ptr<Block>> blocks_;
  std::uint32_t slotCount_ = 0;
  std::vector<std::uint32_t> free_;
};

}  // namespace engine::tween_detail
