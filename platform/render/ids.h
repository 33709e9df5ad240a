#pragma once
// Ids for GPU caches and draw order: a mesh, texture or material keeps its id for life, never reused.
#include <atomic>
#include <cstdint>

namespace engine::detail {

inline std::uint64_t NextResourceId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// An id member for a copyable type: a copy is a new thing with an id of its own,
// and assigning takes the other's contents but keeps this id.
class OwnId {
 public:
  OwnId() : value_(NextResourceId()) {}
  OwnId(const OwnId&) : OwnId() {}
  OwnId& operator=(const OwnId&) { return *this; }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_;
};

}  // namespace engine::detail
