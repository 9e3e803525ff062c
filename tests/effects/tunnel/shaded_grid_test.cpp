// The block mapper: where each pixel samples the map, how values wrap, and the shade.
#include "effects/tunnel/shaded_grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t fixed(double value) { return static_cast<std::int32_t>(value * 65536.0); }

constexpr std::uint32_t kGuard = 0xDEADBEEFu;

// A map whose texel tells where it was read: byte 0 the column, byte 1 the row,
// byte 2 a fixed 0xC0 and byte 3 0x5A.
std::uint32_t locatorTexel(int column, int row) {
  return 0x5AC00000u | (static_cast<std::uint32_t>(row) << 8) | static_cast<std::uint32_t>(column);
}

using Mapper = void (*)(const TunnelGrid&, std::uint32_t*, const std::uint32_t*);

// Every case runs on the frame mapper in use and on the one-pixel-at-a-time path.
class ShadedGridTest : public ::testing::TestWithParam<Mapper> {
 protected:
  ShadedGridTest()
      : grid(std::make_unique<TunnelGrid>()),
        map(kTunnelMapSide * kTunnelMapSide),
        frame(kTunnelFrameWidth * kTunnelFrameHeight + 2 * kGuardWords, kGuard) {
    for (int row = 0; row < kTunnelMapSide; ++row)
      for (int column = 0; column < kTunnelMapSide; ++column) map[row * kTunnelMapSide + column] = locatorTexel(column, row);
  }

  void fill(std::int32_t u, std::int32_t v, std::int32_t shade) {
    for (TunnelPoint& point : grid->point) point = {u, v, shade};
  }

  void draw() { GetParam()(*grid, frame.data() + kGuardWords, map.data()); }

  std::uint32_t pixel(int x, int y) const { return frame[kGuardWords + y * kTunnelFrameWidth + x]; }
  static int columnRead(std::uint32_t texel) { return static_cast<int>(texel & 0xFFu); }
  static int rowRead(std::uint32_t texel) { return static_cast<int>((texel >> 8) & 0xFFu); }

  static constexpr int kGuardWords = 64;
  std::unique_ptr<TunnelGrid> grid;
  std::vector<std::uint32_t> map;
  std::vector<std::uint32_t> frame;
};

TEST_P(ShadedGridTest, EqualPointsGiveOneTexelEverywhereAndNothingOutside) {
  fill(fixed(5.0), fixed(7.0), 0);
  draw();
  for (int y = 0; y < kTunnelFrameHeight; ++y)
    for (int x = 0; x < kTunnelFrameWidth; ++x) ASSERT_EQ(pixel(x, y), locatorTexel(5, 7)) << x << "," << y;
  for (int i = 0; i < kGuardWords; ++i) {
    EXPECT_EQ(frame[i], kGuard);
    EXPECT_EQ(frame[frame.size() - 1 - i], kGuard);
  }
}

TEST_P(ShadedGridTest, ColumnsAdvanceBeforeEachSampleRowsDoNot) {
  // u = 10.0 + 8j and v = 3.0 + 8i: each block spans 8 columns and 8 rows.
  for (int i = 0; i < TunnelGrid::kRows; ++i)
    for (int j = 0; j < TunnelGrid::kColumns; ++j) grid->at(i, j) = {fixed(10.0 + 8 * j), fixed(3.0 + 8 * i), 0};
  draw();
  for (int y = 0; y < kTunnelFrameHeight; ++y) {
    for (int x = 0; x < kTunnelFrameWidth; ++x) {
      // Block 0 reads columns 11..18, not 10..17; its rows start on the top edge.
      ASSERT_EQ(columnRead(pixel(x, y)), (x + 11) % 256) << x << "," << y;
      ASSERT_EQ(rowRead(pixel(x, y)), (y + 3) % 256) << x << "," << y;
    }
  }
}

TEST_P(ShadedGridTest, CoordinatesWrapAroundTheMap) {
  struct Case {
    double u, v;
    int column, row;
  };
  const Case cases[] = {
      {300.0, 0.0, 44, 0}, {0.0, -1.0, 0, 255}, {-1.0, 259.5, 255, 3}, {-256.0, -512.0, 0, 0}, {-129.0, 128.0, 127, 128},
  };
  for (const Case& c : cases) {
    fill(fixed(c.u), fixed(c.v), 0);
    draw();
    EXPECT_EQ(pixel(100, 50), locatorTexel(c.column, c.row)) << c.u << "," << c.v;
  }
}

TEST_P(ShadedGridTest, ShadeSubtractsFromTheColourBytesStoppingAtZero) {
  for (std::uint32_t& texel : map) texel = 0x807F10FFu;
  struct Case {
    double shade;
    std::uint32_t result;
  };
  const Case cases[] = {
      {0.0, 0x807F10FFu},   {256.0, 0x807F10FFu}, {255.0, 0x80000000u},
      {32.0, 0x805F00DFu},  {32.99, 0x805F00DFu}, {1.0, 0x807E0FFEu},
  };
  for (const Case& c : cases) {
    fill(0, 0, fixed(c.shade));
    draw();
    EXPECT_EQ(pixel(319, 199), c.result) << c.shade;
  }
}

TEST_P(ShadedGridTest, FallingShadeRampNeverUsesItsStartValue) {
  for (std::uint32_t& texel : map) texel = 0x00808080u;
  fill(0, 0, fixed(2.0));
  for (int i = 0; i < TunnelGrid::kRows; ++i) grid->at(i, 1).shade = fixed(1.0);
  draw();
  // 1.875, 1.75, ... 1.0 across every row of block 0: always 1 subtracted.
  for (int y = 0; y < kTunnelFrameHeight; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pixel(x, y), 0x007F7F7Fu) << x << "," << y;
}

TEST_P(ShadedGridTest, StepsRoundTowardNegativeInfinity) {
  // One raw unit below 5.0 over the block: the step is -1, not 0, so even pixel 0
  // already falls to column 4.
  fill(fixed(5.0), 0, 0);
  for (int i = 0; i < TunnelGrid::kRows; ++i) grid->at(i, 1).u = fixed(5.0) - 1;
  draw();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(columnRead(pixel(x, 0)), 4) << x;
}

TEST_P(ShadedGridTest, PerPixelStepMovesFromTopEdgeTowardBottomEdge) {
  // Block 0 spans 8 columns on its top edge and 16 on its bottom edge, so the step
  // grows by 1/8 column per row.
  fill(0, 0, 0);
  grid->at(0, 1).u = fixed(8.0);
  grid->at(1, 1).u = fixed(16.0);
  draw();
  const int topRow[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int fifthRow[8] = {1, 3, 4, 6, 7, 9, 10, 12};  // step 1.5
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(columnRead(pixel(x, 0)), topRow[x]) << x;
    EXPECT_EQ(columnRead(pixel(x, 4)), fifthRow[x]) << x;
  }
}

TEST_P(ShadedGridTest, RunningValuesWrapAcrossThe32BitRange) {
  // 0x7FFF0000 is column 255; eight columns on lies past the top of the signed range.
  fill(0x7FFF0000, 0, 0);
  for (int i = 0; i < TunnelGrid::kRows; ++i) grid->at(i, 1).u = static_cast<std::int32_t>(0x80070000u);
  draw();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(columnRead(pixel(x, 0)), x) << x;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ShadedGridTest, ::testing::Values(&mapShadedGrid, &mapShadedGridOnePixelAtATime),
                         [](const ::testing::TestParamInfo<Mapper>& info) {
                           return info.param == &mapShadedGrid ? "InUse" : "OnePixelAtATime";
                         });

}  // namespace
