// The generator's own random numbers. Images must be bit-identical for one
// seed on every machine, so nothing here uses the std:: distributions (whose
// output differs between standard libraries): a splitmix64 seeder, a
// xoshiro256** stream and a counter-based hash for per-pixel noise.
#pragma once

#include <cstdint>

namespace tg::sim {

// One step of splitmix64: advances state and returns the mixed value.
inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A stateless mix of one value (splitmix64 of that value as the state).
inline uint64_t Mix64(uint64_t x) { return SplitMix64(x); }

// Derives the seed of an independent sub-stream from a seed and a tag, so that
// adding draws to one stage never shifts the numbers another stage sees.
inline uint64_t Seed_Derive(uint64_t seed, uint64_t tag) { return Mix64(seed ^ Mix64(tag + 0x632BE59BD9B4E019ull)); }

class Rng {
 public:
  explicit Rng(uint64_t seed) {
    uint64_t sm = seed;
    for (auto& word : s_) word = SplitMix64(sm);
  }

  // xoshiro256**
  uint64_t Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, 1) with 53 random bits.
  double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  bool Chance(double p) { return Uniform() < p; }
  // +1 or -1 with equal odds.
  int Sign() { return (Next() >> 63) ? 1 : -1; }
  // Approximately standard normal: the sum of four uniforms, scaled to unit
  // variance (no transcendental functions, so no library differences).
  double Normal() {
    const double sum = Uniform() + Uniform() + Uniform() + Uniform();
    return (sum - 2.0) * 1.7320508075688772;
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

// Approximately standard normal noise for pixel (x, y), a pure function of the
// seed and the position, so any part of an image can be drawn in any order.
inline double HashNoise(uint64_t seed, uint32_t x, uint32_t y) {
  const uint64_t h = Mix64(seed ^ (uint64_t(y) << 32 | x));
  const double sum = double(h & 0xFFFF) + double((h >> 16) & 0xFFFF) + double((h >> 32) & 0xFFFF) + double(h >> 48);
  return ((sum + 2.0) * (1.0 / 65536.0) - 2.0) * 1.7320508075688772;  // +0.5 per term centres the sum
}

}  // namespace tg::sim
