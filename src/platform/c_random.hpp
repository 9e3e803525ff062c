// The C library's pseudo-random generator as GNU libc has it (rand after srand(seed),
// seed 1 by default): an additive feedback generator over 34 words, seeded by a
// multiplicative congruential one. The native builds call libc's own rand; a build on
// another C library (WebAssembly's) supplies this one in its place, so that the flare
// swarm starts from the same positions and the show draws the same pictures.
#pragma once

#include <cstdint>

class GnuRandom {
 public:
  explicit GnuRandom(std::uint32_t seed = 1) { reseed(seed); }
  void reseed(std::uint32_t seed);
  // The next value, 0 to 2^31 - 1.
  int next();

 private:
  std::uint32_t state_[34] = {};
  int at_ = 0;  // the oldest word: the next value sums it (i - 31) and word i - 3
};
