// GnuRandom gives what this machine's C library (glibc) gives for rand after srand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/c_random.hpp"

namespace {

TEST(GnuRandom, FollowsTheCLibraryForEverySeedTried) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the C library here is not glibc";
#endif
  // 0 is taken as 1; the default seed is 1.
  for (const unsigned seed : {1u, 0u, 2u, 12345u, 2147483647u, 4294967295u}) {
    std::srand(seed);
    GnuRandom generator(seed);
    for (int i = 0; i < 200000; ++i) {
      const int expected = std::rand();
      ASSERT_EQ(generator.next(), expected) << "seed " << seed << ", value " << i;
    }
  }
}

TEST(GnuRandom, ReseedingStartsTheSequenceAgain) {
  GnuRandom generator;
  const int first = generator.next();
  const int second = generator.next();
  generator.reseed(1);
  EXPECT_EQ(generator.next(), first);
  EXPECT_EQ(generator.next(), second);
}

}  // namespace
