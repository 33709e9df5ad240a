/*
 * Draws repeatable random numbers: Seed spreads one seed over four state words, and each Next()
 * steps that state and returns 64 bits. Both Range forms shape the output of Next(). The static
 * Random calls go to the current engine's generator, so an extra draw shifts the later results.
 */
#include "platform/core/random.h"

#include "platform/core/engine.h"

namespace engine {
namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void RandomGenerator::Seed(std::uint64_t seed) {
  // SplitMix advances seed through its reference, so the four words differ even for seed 0; an
  // all-zero state would yield only 0.
  for (auto& v : s_) v = SplitMix(seed);
}

std::uint64_t RandomGenerator::Next() {
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int RandomGenerator::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first because max - min can overflow int. Range(-2, 3) gives span 5, so r % 5 = 4
  // returns 2.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  std::uint64_t r;
  do r = Next();
  while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r % span));
}

float RandomGenerator::Range(float min, float max) {
  // 24 bits over [0, 2^24 - 1] reach both ends exactly.
  const float u = static_cast<float>(Next() >> 40) / 16777215.0f;
  return min + (max - min) * u;
}

int Random::Range(int min, int max) { return Engine::Current().random().Range(min, max); }
float Random::Range(float min, float max) { return Engine::Current().random().Range(min, max); }
float Random::value() { return Engine::Current().random().Range(0.0f, 1.0f); }
void Random::InitState(std::uint64_t seed) { Engine::Current().random().Seed(seed); }

}  // namespace engine
