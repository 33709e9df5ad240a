#pragma once
// Ids for GPU caches: a mesh or texture keeps its id for life, never reused.
#include <atomic>
#include <cstdint>

namespace engine::detail {

inline std::uint64_t NextResourceId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine::detail
