#pragma once
// The engine's one random generator. Seeded per engine, so runs repeat.
#include <cstdint>

namespace engine {

class Random {
 public:
  // [min, max): returns min when max <= min.
  static int Range(int min, int max);
  // [min, max], both ends inclusive.
  static float Range(float min, float max);
  // [0, 1], inclusive.
  static float value();
  static void InitState(std::uint64_t seed);
};

// The generator itself (xoshiro256**), own code so every platform draws the same numbers.
class RandomGenerator {
 public:
  explicit RandomGenerator(std::uint64_t seed = 1) { Seed(seed); }
  void Seed(std::uint64_t seed);
  std::uint64_t Next();
  int Range(int min, int max);
  float Range(float min, float max);

 private:
  std::uint64_t s_[4];
};

}  // namespace engine
