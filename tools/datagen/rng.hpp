// Fixed-seed random numbers and tiling value noise for the data generator: every
// picture and sample is a pure function of its seed, so each run writes the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace datagen {

// SplitMix64: small, fast and fully defined by its 64-bit state.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double low, double high) { return low + (high - low) * uniform(); }
  // Uniform integer in [0, count).
  int below(int count) { return static_cast<int>(next() % static_cast<std::uint64_t>(count)); }

 private:
  std::uint64_t state_;
};

// Value noise on a lattice that repeats every `period` cells, so noise sampled over
// [0, period) in both axes tiles seamlessly.
class TilingNoise {
 public:
  TilingNoise(int period, std::uint64_t seed) : period_(period), values_(static_cast<std::size_t>(period) * period) {
    Rng rng(seed);
    for (double& v : values_) v = rng.uniform();
  }

  // Smoothly interpolated value in [0, 1] at lattice coordinates (x, y).
  double at(double x, double y) const {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int x0 = wrap(static_cast<long long>(fx));
    const int y0 = wrap(static_cast<long long>(fy));
    const int x1 = wrap(x0 + 1LL);
    const int y1 = wrap(y0 + 1LL);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double top = lerp(cell(x0, y0), cell(x1, y0), tx);
    const double bottom = lerp(cell(x0, y1), cell(x1, y1), tx);
    return lerp(top, bottom, ty);
  }

  int period() const { return period_; }

 private:
  static double smooth(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
  static double lerp(double a, double b, double t) { return a + (b - a) * t; }
  int wrap(long long v) const {
    const long long m = v % period_;
    return static_cast<int>(m < 0 ? m + period_ : m);
  }
  double cell(int x, int y) const { return values_[static_cast<std::size_t>(y) * period_ + x]; }

  int period_;
  std::vector<double> values_;
};

// Fractal sum of tiling noise over a square of `size` pixels: octave k uses a lattice
// of basePeriod * 2^k cells stretched over the square, so every octave tiles with it.
inline double tilingFractal(const std::vector<TilingNoise>& octaves, double px, double py, double size) {
  double sum = 0.0;
  double weight = 1.0;
  double total = 0.0;
  for (const TilingNoise& octave : octaves) {
    const double scale = octave.period() / size;
    sum += weight * octave.at(px * scale, py * scale);
    total += weight;
    weight *= 0.5;
  }
  return sum / total;
}

inline std::vector<TilingNoise> makeOctaves(int basePeriod, int count, std::uint64_t seed) {
  std::vector<TilingNoise> octaves;
  for (int k = 0; k < count; ++k) octaves.emplace_back(basePeriod << k, seed * 1000003ull + static_cast<std::uint64_t>(k));
  return octaves;
}

}  // namespace datagen
