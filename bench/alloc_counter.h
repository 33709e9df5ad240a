#pragma once
// Counts heap allocations made through operator new, so a benchmark can check
// that a steady frame allocates nothing.
#include <cstdint>

namespace bench {
std::uint64_t AllocationCount();

// Allocations made between construction and Count().
class AllocationWindow {
 public:
  AllocationWindow() : start_(AllocationCount()) {}
  std::uint64_t Count() const { return AllocationCount() - start_; }

 private:
  std::uint64_t start_;
};
}  // namespace bench
