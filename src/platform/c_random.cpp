// GNU libc's rand: 34 words seeded by x -> 16807 x mod (2^31 - 1), then each new word
// is the sum of the words 31 and 3 places back; the first 310 are discarded and each
// value is a word shifted right by one.
#include "platform/c_random.hpp"

void GnuRandom::reseed(std::uint32_t seed) {
  // glibc takes seed 0 as 1.
  std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
  state_[0] = static_cast<std::uint32_t>(word);
  for (int i = 1; i < 31; ++i) {
    // 16807 x mod (2^31 - 1) without overflow (Schrage's method), as glibc computes it.
    const std::int32_t high = word / 127773;
    const std::int32_t low = word % 127773;
    word = 16807 * low - 2836 * high;
    if (word < 0) word += 2147483647;
    state_[i] = static_cast<std::uint32_t>(word);
  }
  for (int i = 31; i < 34; ++i) state_[i] = state_[i - 31];
  at_ = 0;
  for (int i = 0; i < 310; ++i) next();
}

int GnuRandom::next() {
  // The ring holds words i - 34 .. i - 1; word i replaces word i - 34 in place.
  const std::uint32_t word = state_[(at_ + 3) % 34] + state_[(at_ + 31) % 34];
  state_[at_] = word;
  at_ = (at_ + 1) % 34;
  return static_cast<int>(word >> 1);
}
