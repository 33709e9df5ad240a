#pragma once
// Counts heap allocations made through operator new, so a benchmark can check
// that a steady frame allocates nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// Runs `step` once per benchmark iteration, reports allocations per iteration in the
// counter `counter`, and ends the run with an error when a steady iteration allocated.
template <class State, class Step>
void MeasureSteady(State& state, const char* what, const char* counter, Step&& step) {
  AllocationWindow window;
  long long iterations = 0;
  for (auto _ : state) {
    step();
    ++iterations;
  }
  const auto allocs = window.Count();
  state.counters[counter] = iterations ? static_cast<double>(allocs) / static_cast<double>(iterations) : 0.0;
  if (allocs != 0) {
    std::fprintf(stderr, "%s: steady run allocated %llu times over %lld iterations\n", what,
                 static_cast<unsigned long long>(allocs), iterations);
    std::exit(1);
  }
}
}  // namespace bench
