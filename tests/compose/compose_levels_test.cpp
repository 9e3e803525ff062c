// The keyed blit and copy at every vector level the processor has: each must leave
// exactly the pixels of the baseline level, for widths that end inside a vector, cuts at
// every edge, odd row gaps, bottom-up surfaces and sources whose keyed runs start and end
// anywhere, and touch nothing outside the pixels it may write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

using processor::VectorLevel;

// Each case paints two surfaces afresh, runs blitKeyed or copyKeyed with the vector level capped
// at the baseline, repeats this at each wider level and expects identical bytes in the target. The
// pictures come from a seeded number sequence, so runs of one case differ in nothing but the
// level. Agreement is what counts here; whether the baseline itself draws the right pixels is the
// business of compose_test.cpp. The cap outlives the call that sets it, so the fixture raises it
// again in its destructor.
constexpr std::uint32_t kKey = 0x00FF00FFu;
constexpr std::uint8_t kGapFill = 0xA5;

SurfaceLayout layoutOf(bool bottomUp, int gap) { return {30, bottomUp ? 21 : 20, gap, 10}; }

struct Sequence {
  std::uint32_t state;
  std::uint32_t next() {
    // Unsigned arithmetic wraps at 32 bits, so a seed yields the same values on every run. The
    // shift below folds high bits into the low ones, which callers use through remainders such as
    // % 4: the lowest two bits of state alone repeat every four steps.
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 15);
  }
};

std::uint8_t* rowOf(Surface& surface, int row) {
  return static_cast<std::uint8_t*>(surface.lock()) + static_cast<std::ptrdiff_t>(surface.pitch()) * row;
}

// Every byte of the surface's rows, gaps included, top row first.
std::vector<std::uint8_t> allBytes(Surface& surface) {
  const int pitch = surface.pitch() < 0 ? -surface.pitch() : surface.pitch();
  std::vector<std::uint8_t> bytes;
  for (int r = 0; r < surface.height(); ++r) bytes.insert(bytes.end(), rowOf(surface, r), rowOf(surface, r) + pitch);
  return bytes;
}

// A picture whose pixel (0, 0) is the key, with keyed runs of every length: rows that
// are all key, rows with none, and rows where key, near-key (differing in one byte) and
// drawn pixels alternate in random runs.
void paintSource(Surface& surface, std::uint32_t seed) {
  Sequence s{seed};
  for (int r = 0; r < surface.height(); ++r) {
    const std::uint32_t kind = s.next() % 4;
    std::uint32_t run = 0;
    bool keyed = true;
    for (int c = 0; c < surface.width(); ++c) {
      if (run == 0) {
        // Runs are 1 to 20 pixels long, so they start and end at varying places in vectors of 8 or
        // 16 pixels. keyed starts true and flips before its first use, which makes the first run
        // of a row a drawn one.
        run = 1 + s.next() % 20;
        keyed = !keyed;
      }
      --run;
      // The forced top byte of 0xFF keeps a drawn pixel from equalling the key, whose top byte is
      // 0, so a row of kind 1 has no keyed pixel except the forced corner.
      std::uint32_t pixel = 0xFF000000u | s.next();
      if (kind == 0 || (kind == 2 && keyed)) pixel = kKey;
      // About one drawn pixel in five becomes the key with a single bit flipped: byte 0 gives
      // 0x00FF00FE, byte 3 gives 0x01FF00FF. A comparison that ignored one byte would wrongly skip
      // such a pixel.
      if (kind == 2 && !keyed && s.next() % 5 == 0) pixel = kKey ^ (0x01u << (8 * (s.next() % 4)));
      if (kind == 3) pixel = s.next() % 2 ? kKey : pixel;
      if (r == 0 && c == 0) pixel = kKey;
      std::memcpy(rowOf(surface, r) + c * 4, &pixel, 4);
    }
  }
}

void paintTarget(Surface& surface, std::uint32_t seed) {
  Sequence s{seed};
  const int pitch = surface.pitch() < 0 ? -surface.pitch() : surface.pitch();
  for (int r = 0; r < surface.height(); ++r) {
    for (int c = 0; c < surface.width(); ++c) {
      // No source pixel has the top byte 0x11, so every pixel drawn changes the target and a
      // missed or extra one shows.
      const std::uint32_t pixel = 0x11000000u | (s.next() & 0xFFFFFFu);
      std::memcpy(rowOf(surface, r) + c * 4, &pixel, 4);
    }
    std::memset(rowOf(surface, r) + surface.width() * 4, kGapFill, static_cast<std::size_t>(pitch - surface.width() * 4));
  }
}

struct Geometry {
  int width, height;
  bool bottomUp;
  int gap;
};

std::string describe(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + (g.bottomUp ? " bottom-up" : " top-down") +
         " gap " + std::to_string(g.gap);
}

// What one call leaves in the target (every byte, gaps included) at the given level.
template <typename Call>
std::vector<std::uint8_t> resultAt(VectorLevel level, const Geometry& sourceShape, const Geometry& targetShape,
                                   Call call) {
  processor::capVectorLevel(level);
  Surface source, target;
  if (!source.createBlank(nullptr, sourceShape.width, sourceShape.height, Format::ARGB8888,
                          layoutOf(sourceShape.bottomUp, sourceShape.gap)) ||
      !target.createBlank(nullptr, targetShape.width, targetShape.height, Format::ARGB8888,
                          layoutOf(targetShape.bottomUp, targetShape.gap))) {
    ADD_FAILURE() << "no surfaces";
    return {};
  }
  // Neither seed depends on the level, so all levels start from the same bytes. The source seed
  // follows the width to give shapes of different widths different pictures.
  paintSource(source, 99u + static_cast<std::uint32_t>(sourceShape.width));
  paintTarget(target, 7u);
  const std::vector<std::uint8_t> sourceBefore = allBytes(source);
  call(source, target);
  EXPECT_EQ(allBytes(source), sourceBefore) << "the source was written";
  return allBytes(target);
}

// Relies on the enumerators' values growing with the vector width. The list is empty on a
// processor with the baseline level alone.
std::vector<VectorLevel> widerLevels() {
  std::vector<VectorLevel> levels;
  for (const VectorLevel level : {VectorLevel::Avx2, VectorLevel::Avx512})
    if (static_cast<int>(processor::detectedVectorLevel()) >= static_cast<int>(level)) levels.push_back(level);
  return levels;
}

class KeyedLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wider = widerLevels();
    if (wider.empty()) GTEST_SKIP() << "this processor has only the baseline level";
  }
  ~KeyedLevelsTest() override { processor::capVectorLevel(VectorLevel::Avx512); }
  std::vector<VectorLevel> wider;
};

TEST_F(KeyedLevelsTest, BlitMatchesTheBaselineAtEveryCutAndLayout) {
  const Geometry sources[] = {{1, 3, false, 0},  {3, 5, true, 0},  {7, 4, false, 3}, {8, 6, true, 5},
                              {15, 5, false, 1}, {16, 4, false, 0}, {17, 7, true, 2}, {33, 9, false, 0},
                              {47, 6, true, 7},  {64, 5, false, 4}, {100, 8, true, 0}};
  const Geometry targets[] = {{40, 12, false, 0}, {37, 11, true, 3}, {130, 10, false, 9}};
  for (const Geometry& source : sources) {
    for (const Geometry& target : targets) {
      // These cuts leave nothing, one column or part of a vector visible: a source 17 wide shows
      // only column 16 at x = -16. For a source wider than its target, the flush-right position is
      // negative, such as -60 for 100 onto 40.
      const std::vector<int> xs = {-source.width - 1, -source.width + 1, -17, -9, -5, -1, 0, 1, 3,
                                   target.width - source.width, target.width - 5, target.width - 1, target.width};
      // The first value leaves only the last source row, so the key comes from that row and need
      // not be kKey.
      const std::vector<int> ys = {-source.height + 1, -1, 0, 2, target.height - source.height, target.height - 1};
      for (const int x : xs) {
        for (const int y : ys) {
          const auto blit = [&](Surface& s, Surface& t) { blitKeyed(s, t, x, y); };
          const std::vector<std::uint8_t> baseline = resultAt(VectorLevel::Baseline, source, target, blit);
          for (const VectorLevel level : wider) {
            ASSERT_EQ(resultAt(level, source, target, blit), baseline)
                << describe(source) << " onto " << describe(target) << " at " << x << ", " << y << ", level "
                << static_cast<int>(level);
          }
        }
      }
    }
  }
}

TEST_F(KeyedLevelsTest, CopyMatchesTheBaselineForEveryWidthAndLayout) {
  const Geometry shapes[] = {{1, 4, false, 0},  {5, 3, true, 0},   {9, 6, false, 3},  {16, 5, true, 4},
                             {23, 4, false, 1}, {32, 7, false, 0}, {45, 5, true, 6}, {320, 200, false, 0},
                             {320, 13, true, 0}};
  for (const Geometry& shape : shapes) {
    for (const int targetHeight : {shape.height, shape.height - 1}) {
      // Width, gap and row order stay those of the source, because copyKeyed leaves the target
      // alone when width or pitch differ and the levels would then agree without copying anything.
      Geometry target = shape;
      target.height = targetHeight > 0 ? targetHeight : 1;
      const auto copy = [](Surface& s, Surface& t) { copyKeyed(s, t); };
      const std::vector<std::uint8_t> baseline = resultAt(VectorLevel::Baseline, shape, target, copy);
      for (const VectorLevel level : wider) {
        ASSERT_EQ(resultAt(level, shape, target, copy), baseline)
            << describe(shape) << " onto " << target.height << " rows, level " << static_cast<int>(level);
      }
    }
  }
}

// Source and target overlap, so the result depends on the order of reads and writes. With a shift
// of 1 within a row, going left to right one pixel at a time would spread a pixel along the row,
// while a vector loads several before it stores; all levels must come to the same result.
TEST_F(KeyedLevelsTest, BlitOfASurfaceOntoItselfMatchesTheBaseline) {
  for (const Geometry& shape : {Geometry{33, 9, false, 0}, Geometry{20, 7, true, 3}}) {
    for (const int shift : {-3, -1, 1, 2, 9}) {
      const auto selfBlit = [shift](Surface& s, Surface&) { blitKeyed(s, s, shift, shift / 2); };
      std::vector<std::vector<std::uint8_t>> results;
      for (const VectorLevel level : {VectorLevel::Baseline, VectorLevel::Avx2, VectorLevel::Avx512}) {
        processor::capVectorLevel(level);
        Surface surface;
        ASSERT_TRUE(surface.createBlank(nullptr, shape.width, shape.height, Format::ARGB8888,
                                        layoutOf(shape.bottomUp, shape.gap)));
        paintSource(surface, 5u);
        Surface unused;
        selfBlit(surface, unused);
        results.push_back(allBytes(surface));
      }
      // Here i is the position in the list of levels above, 1 for Avx2 and 2 for Avx512, with the
      // baseline at 0.
      for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]) << describe(shape) << " shifted by " << shift << ", level " << i;
    }
  }
}

}  // namespace
