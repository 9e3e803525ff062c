// The warp grid and the grid mapper: the exact texels sampled for the untouched and the
// zoomed grid, the clamps at the texture's edges, full rewriting of the destination,
// and reads that stay inside a 320 x 200 texture for any angle and zoom.
#include "effects/feedback/warp_grid.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::uint32_t kUnwritten = 0xFFFFFFFFu;

// Every texel holds its own position, so a destination pixel tells which texel it shows.
PixelBuffer positionTexture(RowOrder order = RowOrder::TopDown) {
  PixelBuffer texture(kWidth, kHeight, order);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) texture.at(x, y) = static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
  return texture;
}

int texelColumn(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFFFFu); }
int texelRow(std::uint32_t pixel) { return static_cast<int>(pixel >> 16); }

PixelBuffer warp(float angle, float zoom, RowOrder destinationOrder = RowOrder::TopDown,
                 RowOrder textureOrder = RowOrder::TopDown) {
  WarpGrid grid;
  buildWarpGrid(grid, angle, zoom, 41, 26, 8.0f, 319, 199);
  PixelBuffer texture = positionTexture(textureOrder);
  PixelBuffer destination(kWidth, kHeight, destinationOrder, kUnwritten);
  mapThroughGrid(grid, destination.top, texture.top, destination.pitch, texture.pitch);
  return destination;
}

TEST(WarpGridTest, UnturnedUnscaledGridIsNearlyTheIdentity) {
  PixelBuffer destination = warp(0.0f, 1.0f);
  // The last cell squeezes texture columns 312 ... 318 into destination 312 ... 319.
  const int lastCell[8] = {312, 312, 313, 314, 315, 316, 317, 318};
  for (int y = 0; y < kHeight; ++y) {
    // Whole-number rows land just below themselves, except inside the first cell row,
    // which starts from the clamp at 1.0.
    const int expectedRow = y < 8 ? y : y - 1;
    for (int x = 0; x < kWidth; ++x) {
      const int expectedColumn = x < 2 ? 1 : x < 312 ? x : lastCell[x - 312];
      const std::uint32_t pixel = destination.at(x, y);
      ASSERT_EQ(texelRow(pixel), expectedRow) << x << "," << y;
      ASSERT_EQ(texelColumn(pixel), expectedColumn) << x << "," << y;
    }
  }
}

TEST(WarpGridTest, SampledTexelsOfScaledAndTurnedGrids) {
  struct Case {
    float angle, zoom;
    int x, y;            // destination pixel
    int column, row;     // texel it shows
  };
  const Case cases[] = {
      {0.0f, 0.9f, 160, 104, 160, 103},  // the fixed point, one row up from the v scaling
      {0.0f, 0.9f, 160, 100, 160, 100},
      {0.0f, 0.9f, 319, 199, 303, 189},
      {0.0f, 0.9f, 0, 0, 16, 10},
  };
  for (const Case& c : cases) {
    PixelBuffer destination = warp(c.angle, c.zoom);
    const std::uint32_t pixel = destination.at(c.x, c.y);
    EXPECT_EQ(texelColumn(pixel), c.column) << c.x << "," << c.y << " zoom " << c.zoom;
    EXPECT_EQ(texelRow(pixel), c.row) << c.x << "," << c.y << " zoom " << c.zoom;
  }
}

TEST(WarpGridTest, PointsTurnedAboveTheTextureAreClampedToItsTopRow) {
  PixelBuffer destination = warp(0.09f, 0.95f);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(texelRow(destination.at(x, 0)), 0) << x;
}

TEST(WarpGridTest, GridPointsKeepTheirScalingAndClamps) {
  WarpGrid grid;
  buildWarpGrid(grid, 0.0f, 1.0f, 41, 26, 8.0f, 319, 199);
  EXPECT_EQ(grid.at(20, 13).u, 160 * 65536);
  EXPECT_EQ(grid.at(20, 13).v, 104 * 65535);
  EXPECT_EQ(grid.at(0, 0).u, 65536);       // clamped up to 1.0
  EXPECT_EQ(grid.at(0, 0).v, 65535);
  EXPECT_EQ(grid.at(40, 25).u, 319 * 65536);  // clamped down to the largest values
  EXPECT_EQ(grid.at(40, 25).v, 199 * 65535);
}

// Every angle and zoom, absurd ones included, samples only columns 0 ... 319 and rows
// 0 ... 198 of an exactly sized texture, in every row layout, and rewrites the whole
// destination. The layouts must not change which texels are sampled.
TEST(WarpGridTest, EveryAngleAndZoomReadsInsideTheTexture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const float angles[] = {0.0f, 0.09f, -0.09f, 0.7853982f, 1.5707964f, 3.1415927f, -2.0f, 1000.0f, nan, infinity};
  const float zooms[] = {0.85f, 0.95f, 1.0f, 0.0f, -1.0f, 3.0f, 1e9f, nan, infinity, -infinity};
  for (float angle : angles) {
    for (float zoom : zooms) {
      PixelBuffer reference = warp(angle, zoom);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint32_t pixel = reference.at(x, y);
          ASSERT_NE(pixel, kUnwritten) << x << "," << y;
          ASSERT_LE(texelColumn(pixel), 319) << "angle " << angle << " zoom " << zoom;
          ASSERT_LE(texelRow(pixel), 198) << "angle " << angle << " zoom " << zoom;
        }
      }
      PixelBuffer bottomUpTexture = warp(angle, zoom, RowOrder::TopDownWithGap, RowOrder::BottomUp);
      PixelBuffer bottomUpDestination = warp(angle, zoom, RowOrder::BottomUp, RowOrder::TopDownWithGap);
      ASSERT_EQ(bottomUpTexture.picture(), reference.picture()) << "angle " << angle << " zoom " << zoom;
      ASSERT_EQ(bottomUpDestination.picture(), reference.picture()) << "angle " << angle << " zoom " << zoom;
    }
  }
}

// Rows further apart than 32767 pixels take the mapper's general path rather than
// its packed one; both must sample exactly the same texels.
TEST(WarpGridTest, WidelySpacedTextureRowsSampleTheSameTexels) {
  constexpr std::ptrdiff_t kStride = 33000;
  std::vector<std::uint32_t> storage(static_cast<std::size_t>(kStride) * kHeight);
  for (bool bottomUp : {false, true}) {
    std::uint32_t* top = bottomUp ? storage.data() + (kHeight - 1) * kStride : storage.data();
    const std::ptrdiff_t rowStep = bottomUp ? -kStride : kStride;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        top[y * rowStep + x] = static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x);
    for (float angle : {0.0f, 0.09f, -0.07f, 2.5f}) {
      for (float zoom : {0.85f, 1.0f, 1.3f}) {
        WarpGrid grid;
        buildWarpGrid(grid, angle, zoom, 41, 26, 8.0f, 319, 199);
        PixelBuffer destination(kWidth, kHeight, RowOrder::TopDown, kUnwritten);
        mapThroughGrid(grid, destination.top, top, destination.pitch, static_cast<std::int32_t>(rowStep * 4));
        ASSERT_EQ(destination.picture(), warp(angle, zoom).picture())
            << "angle " << angle << " zoom " << zoom << (bottomUp ? " bottom-up" : " top-down");
      }
    }
  }
}

}  // namespace
