// The block mapper at every vector level the processor has: each must draw exactly the
// frame of the baseline level and of the one-pixel-at-a-time path, on grids that reach
// the edges of the arithmetic (wrapping sums and differences, steps rounding down, shades
// at the ends of the byte range) and write nothing outside the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/tunnel/shaded_grid.hpp"
#include "platform/processor_features.hpp"

namespace {

using processor::VectorLevel;

// The same word fills the frame itself, so a pixel that one path skips keeps it and differs from
// the path that drew there.
constexpr std::uint32_t kGuard = 0xDEADBEEFu;
constexpr int kGuardWords = 64;
constexpr int kFramePixels = kTunnelFrameWidth * kTunnelFrameHeight;

// A small, fixed pseudo-random sequence, so every run sees the same grids.
struct Sequence {
  std::uint32_t state;
  std::uint32_t next() {
    // The low bits of a power-of-two congruential generator repeat after few steps, so the result
    // folds higher bits into them; the state itself keeps the unfolded value.
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 15);
  }
  std::int32_t any() { return static_cast<std::int32_t>(next()); }
  // A value within +-range of centre, wrapping like the mapper's sums.
  std::int32_t near(std::uint32_t centre, std::uint32_t range) {
    // The range must stay below 2^31, or 2 * range + 1 wraps. The sum is unsigned, so a centre of
    // 0 with a range of fixed(2) gives -131072 to 131072 without signed overflow.
    return static_cast<std::int32_t>(centre + next() % (2 * range + 1) - range);
  }
};

// Whole number to 16.16. The cast comes before the shift, so negative and large values wrap modulo
// 2^32: fixed(-1) is 0xFFFF0000.
constexpr std::uint32_t fixed(int whole) { return static_cast<std::uint32_t>(whole) << 16; }

struct GridCase {
  const char* name;
  // The sequence is shared by reference, so the values depend on the order of the calls; within
  // one braced point, u, v and shade are drawn in that order.
  std::function<TunnelPoint(int row, int column, Sequence&)> point;
};

const GridCase kGridCases[] = {
    {"every bit random", [](int, int, Sequence& s) { return TunnelPoint{s.any(), s.any(), s.any()}; }},
    {"smooth, as a tunnel gives",
     [](int row, int column, Sequence& s) {
       return TunnelPoint{s.near(fixed(column * 6), fixed(3)), s.near(fixed(row * 9 + 100), fixed(3)),
                          s.near(fixed(40 + row), fixed(20))};
     }},
    {"neighbours at opposite ends of the signed range, differences wrap",
     [](int row, int column, Sequence&) {
       // In 32 bits high - low wraps to -1 and low - high to 1, so the extreme corners give tiny
       // differences.
       const std::int32_t low = INT32_MIN, high = INT32_MAX;
       return (row + column) % 2 == 0 ? TunnelPoint{low, high, low} : TunnelPoint{high, low, high};
     }},
    {"ramps running through the top of the signed range",
     [](int row, int column, Sequence&) {
       // u passes from 0x7FFF0000 at column 5 to 0x80020000 at column 6, turning negative; shade
       // climbs from -8 and reaches 0 at column 8.
       return TunnelPoint{static_cast<std::int32_t>(0x7FF00000u + fixed(column * 3)),
                          static_cast<std::int32_t>(0x7FFF8000u + fixed(row * 5) - fixed(column)),
                          static_cast<std::int32_t>(0xFFF80000u + fixed(column))};
     }},
    {"steps of a raw unit either way, rounding toward negative infinity",
     [](int row, int column, Sequence&) {
       // The wobble runs from -2 to 2, wrapping as unsigned. Along a row u changes by +3 or -2 raw
       // units, which over a block of 8 pixels rounds down to a step of 0 or -1.
       const std::uint32_t wobble = static_cast<std::uint32_t>((row * 7 + column * 3) % 5) - 2u;
       return TunnelPoint{static_cast<std::int32_t>(fixed(5) + wobble), static_cast<std::int32_t>(fixed(9) - wobble),
                          static_cast<std::int32_t>(fixed(1) + wobble)};
     }},
    {"shades around 0, 255 and 256",
     [](int row, int column, Sequence& s) {
       // Neighbouring corners take successive entries, so shades ramp between the edges; a spread
       // of two whole units also takes them below 0 and past 256.
       const std::uint32_t edges[] = {fixed(0), fixed(255), fixed(256), fixed(1)};
       return TunnelPoint{s.near(fixed(column * 8), fixed(1)), s.near(fixed(row * 8), fixed(1)),
                          s.near(edges[(row + column) % 4], fixed(2))};
     }},
    {"steep ramps that skip across the map",
     [](int row, int column, Sequence& s) {
       // 200 map columns over a block of 8 pixels is 25 columns a pixel, so successive samples lie
       // far apart.
       return TunnelPoint{static_cast<std::int32_t>(fixed(column * 200) + s.next() % 65536),
                          static_cast<std::int32_t>(fixed(row * 170) - fixed(column * 90)),
                          static_cast<std::int32_t>(fixed(row * 30) - fixed(column * 25))};
     }},
};

struct Frame {
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(kFramePixels + 2 * kGuardWords, kGuard);
  std::uint32_t* pixels() { return words.data() + kGuardWords; }
  // Copies the pixels without the guards, so comparing two frames says nothing about stray writes;
  // guardsIntact covers those.
  std::vector<std::uint32_t> inside() const {
    return {words.begin() + kGuardWords, words.begin() + kGuardWords + kFramePixels};
  }
  bool guardsIntact() const {
    // Each pass checks one word from either end: i = 0 looks at the first and the last.
    for (int i = 0; i < kGuardWords; ++i)
      if (words[static_cast<std::size_t>(i)] != kGuard || words[words.size() - 1 - static_cast<std::size_t>(i)] != kGuard)
        return false;
    return true;
  }
};

// The first pixel where two frames differ, for a readable failure.
std::string firstDifference(const std::vector<std::uint32_t>& expected, const std::vector<std::uint32_t>& actual) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i])
      return "pixel (" + std::to_string(i % kTunnelFrameWidth) + ", " + std::to_string(i / kTunnelFrameWidth) +
             "): " + std::to_string(expected[i]) + " expected, " + std::to_string(actual[i]) + " drawn";
  return "none";
}

class ShadedGridLevelsTest : public ::testing::Test {
 protected:
  // The cap outlives a test, so it is lifted to the highest level used here, even when an
  // assertion or a skip leaves the body early.
  ~ShadedGridLevelsTest() override { processor::capVectorLevel(VectorLevel::Avx512); }
};

TEST_F(ShadedGridLevelsTest, EveryLevelDrawsTheBaselineFrame) {
  std::vector<std::uint32_t> map(kTunnelMapSide * kTunnelMapSide);
  Sequence texels{7};
  for (std::uint32_t& texel : map) texel = texels.next();

  std::vector<VectorLevel> wider;
  for (const VectorLevel level : {VectorLevel::Avx2, VectorLevel::Avx512})
    if (static_cast<int>(processor::detectedVectorLevel()) >= static_cast<int>(level)) wider.push_back(level);
  if (wider.empty()) GTEST_SKIP() << "this processor has only the baseline level";

  for (const GridCase& gridCase : kGridCases) {
    auto grid = std::make_unique<TunnelGrid>();
    // Restarting the sequence keeps each grid independent of the cases before it.
    Sequence sequence{12345};
    for (int row = 0; row < TunnelGrid::kRows; ++row)
      for (int column = 0; column < TunnelGrid::kColumns; ++column) grid->at(row, column) = gridCase.point(row, column, sequence);

    Frame onePixel;
    mapShadedGridOnePixelAtATime(*grid, onePixel.pixels(), map.data());
    // Needed for every case, because the loop over wider levels leaves its last cap in force.
    processor::capVectorLevel(VectorLevel::Baseline);
    Frame baseline;
    mapShadedGrid(*grid, baseline.pixels(), map.data());
    // A mismatch ends the test, since the baseline frame is the reference for the wider levels.
    ASSERT_EQ(baseline.inside(), onePixel.inside())
        << gridCase.name << ": baseline, " << firstDifference(onePixel.inside(), baseline.inside());

    for (const VectorLevel level : wider) {
      processor::capVectorLevel(level);
      // Without this check, a cap that had no effect would let a level pass without having run.
      ASSERT_EQ(processor::vectorLevel(), level);
      Frame drawn;
      mapShadedGrid(*grid, drawn.pixels(), map.data());
      EXPECT_EQ(drawn.inside(), baseline.inside())
          << gridCase.name << ", level " << static_cast<int>(level) << ": "
          << firstDifference(baseline.inside(), drawn.inside());
      EXPECT_TRUE(drawn.guardsIntact()) << gridCase.name << ", level " << static_cast<int>(level);
    }
  }
}

}  // namespace
