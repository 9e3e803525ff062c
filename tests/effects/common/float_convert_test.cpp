// The checked float-to-integer conversions on the inputs a plain cast cannot take.
#include "effects/common/float_convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The last three columns hold the results expected from wrapToInt32, truncToInt32 and ceilToInt32
// for the same value.
struct ConversionCase {
  const char* name;
  double value;
  std::int32_t wrapped;
  std::int32_t truncated;
  std::int32_t ceiled;
};

// The wrapped column is the low 32 bits of the value cut toward zero and held within 64 bits: 2^40
// + 5.5 leaves 5, and infinity becomes the largest 64-bit integer, whose low half is -1. The other
// two columns stop at kMin and kMax, and NaN gives 0 in all three.
const ConversionCase kCases[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    {"plus infinity", kInf, -1, kMax, kMax},
    {"minus infinity", -kInf, 0, kMin, kMin},
    {"beyond 64 bits", 1e30, -1, kMax, kMax},
    {"below 64 bits", -1e30, 0, kMin, kMin},
    {"2^40 + 5.5", 1099511627781.5, 5, kMax, kMax},
    {"-(2^32) - 3.25", -4294967299.25, -3, kMin, kMin},
    {"2^31", 2147483648.0, kMin, kMax, kMax},
    {"-2^31", -2147483648.0, kMin, kMin, kMin},
    {"300.0 in 16.16", 19660800.0, 19660800, 19660800, 19660800},
    {"-2.5", -2.5, -2, -2, -2},
    {"-0.5", -0.5, 0, 0, 0},
    {"0.5", 0.5, 0, 0, 1},
};

// The case name is printed on failure, since a NaN or infinite input could not be told from the
// numbers.
TEST(FloatConvertTest, EveryInputHasADefinedResult) {
  for (const ConversionCase& c : kCases) {
    EXPECT_EQ(wrapToInt32(c.value), c.wrapped) << c.name;
    EXPECT_EQ(truncToInt32(c.value), c.truncated) << c.name;
    EXPECT_EQ(ceilToInt32(c.value), c.ceiled) << c.name;
  }
}

}  // namespace
