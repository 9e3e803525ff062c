// Every vector level the processor has must give the baseline's pixels exactly: the
// blur for every row tail and layout (and for surfaces that overlap, which only the
// baseline order defines), and the warp mapper for grids from the running effect's
// range out to ones that spread a cell line over many rows or reach the texture's
// last columns, in every row layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "effects/feedback/blur.hpp"
#include "effects/feedback/warp_grid.hpp"
#include "platform/processor_features.hpp"
#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

using processor::VectorLevel;

constexpr RowOrder kOrders[] = {RowOrder::TopDown, RowOrder::TopDownWithGap, RowOrder::BottomUp};

// The levels above the baseline that this processor can run.
std::vector<VectorLevel> widerLevels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::Avx2, VectorLevel::Avx512}) {
    if (static_cast<int>(level) <= static_cast<int>(processor::detectedVectorLevel())) levels.push_back(level);
  }
  return levels;
}

std::string levelName(VectorLevel level) { return level == VectorLevel::Avx2 ? "AVX2" : "AVX-512"; }

class VectorLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (widerLevels().empty()) GTEST_SKIP() << "the processor has no vector level above the baseline";
  }
  void TearDown() override { processor::capVectorLevel(VectorLevel::Avx512); }
};

// xorshift32 noise in every pixel, so any pixel taken from the wrong place shows.
void paintNoise(PixelBuffer& buffer, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      buffer.at(x, y) = state;
    }
  }
}

std::vector<std::uint32_t> blurAt(VectorLevel level, int width, int height, RowOrder sourceOrder,
                                  RowOrder destinationOrder) {
  processor::capVectorLevel(level);
  PixelBuffer source(width, height, sourceOrder);
  paintNoise(source, 0x9E3779B9u ^ static_cast<std::uint32_t>(width * 977 + height));
  PixelBuffer destination(width, height, destinationOrder, 0x5A5A5A5Au);
  blurNeighbours(destination.top, source.top, destination.pitch, source.pitch, width, height);
  return destination.picture();
}

// Widths 3 to 41 end the rows on every possible part of an 8- and a 16-pixel step.
TEST_F(VectorLevelTest, BlurMatchesTheBaselineForEveryRowTailAndLayout) {
  struct Size {
    int width, height;
  };
  std::vector<Size> sizes;
  for (int width = 3; width <= 41; ++width) sizes.push_back({width, width % 3 + 3});
  sizes.push_back({320, 200});
  for (VectorLevel level : widerLevels()) {
    for (const Size& size : sizes) {
      for (RowOrder sourceOrder : kOrders) {
        for (RowOrder destinationOrder : kOrders) {
          ASSERT_EQ(blurAt(level, size.width, size.height, sourceOrder, destinationOrder),
                    blurAt(VectorLevel::Baseline, size.width, size.height, sourceOrder, destinationOrder))
              << levelName(level) << ", " << size.width << " x " << size.height << ", " << rowOrderName(sourceOrder)
              << " into " << rowOrderName(destinationOrder);
        }
      }
    }
  }
}

// Blurring a surface into itself, or into rows shifted by one pixel, reads pixels the
// pass has already written; the result is the one of the baseline's pixel order.
TEST_F(VectorLevelTest, OverlappingSurfacesGiveTheBaselineResult) {
  struct Case {
    const char* what;
    int shift;  // destination pixels after the source's first pixel
  };
  const Case cases[] = {{"in place", 0}, {"one pixel on", 1}, {"one pixel back", -1}, {"one row on", 40}};
  auto run = [](VectorLevel level, int shift) {
    processor::capVectorLevel(level);
    constexpr int kWidth = 40, kHeight = 9;
    PixelBuffer storage(kWidth, kHeight + 2);
    paintNoise(storage, 0x2545F491u);
    std::uint32_t* source = &storage.at(0, 1);
    blurNeighbours(source + shift, source, storage.pitch, storage.pitch, kWidth - 1, kHeight);
    return storage.picture();
  };
  for (VectorLevel level : widerLevels()) {
    for (const Case& c : cases) {
      EXPECT_EQ(run(level, c.shift), run(VectorLevel::Baseline, c.shift)) << levelName(level) << ", " << c.what;
    }
  }
}

struct WarpCase {
  const char* what;
  float angle, zoom;
  int largestU, largestV;
};

std::vector<std::uint32_t> warpAt(VectorLevel level, const WarpCase& c, RowOrder textureOrder,
                                  RowOrder destinationOrder) {
  processor::capVectorLevel(level);
  WarpGrid grid;
  buildWarpGrid(grid, c.angle, c.zoom, WarpGrid::kColumns, WarpGrid::kRows, 8.0f, c.largestU, c.largestV);
  PixelBuffer texture(320, 200, textureOrder);
  paintNoise(texture, 0x1234567u);
  PixelBuffer destination(320, 200, destinationOrder, 0xFFFFFFFFu);
  mapThroughGrid(grid, destination.top, texture.top, destination.pitch, texture.pitch);
  return destination.picture();
}

TEST_F(VectorLevelTest, WarpMatchesTheBaselineForEveryGridAndLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const WarpCase cases[] = {
      {"the running effect's widest sway", 0.09f, 0.95f, 319, 199},
      {"the running effect's other side", -0.09f, 0.85f, 319, 199},
      {"untouched", 0.0f, 1.0f, 319, 199},
      {"zoomed in, lines within one or two rows", 0.03f, 0.6f, 319, 199},
      {"zoomed out, lines wider than 8 columns", 0.0f, 1.3f, 319, 199},
      {"a quarter turn, lines down a column", 1.5707964f, 0.9f, 319, 199},
      {"turned back to front", 3.1415927f, 0.9f, 319, 199},
      {"steep, lines over many rows", 0.7853982f, 1.0f, 319, 199},
      {"everything clamped to one texel", nan, 1.0f, 319, 199},
      {"clamped near the right edge", 0.02f, 0.9f, 9, 199},
      {"too narrow for an 8-texel run", 0.0f, 0.9f, 6, 3},
      {"exactly one 8-texel run wide", 0.0f, 0.5f, 8, 199},
  };
  for (VectorLevel level : widerLevels()) {
    for (const WarpCase& c : cases) {
      for (RowOrder textureOrder : kOrders) {
        for (RowOrder destinationOrder : {RowOrder::TopDown, RowOrder::BottomUp}) {
          ASSERT_EQ(warpAt(level, c, textureOrder, destinationOrder),
                    warpAt(VectorLevel::Baseline, c, textureOrder, destinationOrder))
              << levelName(level) << ", " << c.what << ", texture " << rowOrderName(textureOrder) << ", destination "
              << rowOrderName(destinationOrder);
        }
      }
    }
  }
}

}  // namespace
