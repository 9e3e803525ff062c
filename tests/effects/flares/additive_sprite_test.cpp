// Tests of the additive sprite scaler: the fast loop, trimming at each edge, the
// trimmed loop's blending rules, and staying inside both surfaces for any input.
#include "effects/flares/additive_sprite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/surface.hpp"
#include "tests/effects/flares/sprite_test_surfaces.hpp"

using namespace flares_test;

namespace {

class AdditiveSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kTopDownWithGap));
    fillGaps(target);
  }

  void makePicture(Surface& picture, int width, int height, std::uint32_t value,
                   SurfaceLayout layout = kConsoleLayout) {
    ASSERT_TRUE(picture.createBlank(nullptr, width, height, Format::ARGB8888, layout));
    fill(picture, value);
  }

  // Each pixel holds its own position: red 1, green the row, blue the column.
  void makePositionPicture(Surface& picture, int width, int height, SurfaceLayout layout = kConsoleLayout) {
    makePicture(picture, width, height, 0, layout);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixelAt(picture, x, y) = static_cast<std::uint32_t>(0x010000 | (y << 8) | x);
  }

  AdditiveSprite spriteAt(Surface& picture, float x, float y, float scale = 1.0f) {
    AdditiveSprite sprite;
    sprite.init(picture, table.data());
    sprite.setPosition(x, y);
    sprite.setScale(scale);
    return sprite;
  }

  // The columns and rows of target whose pixel differs from before.
  using Changed = PixelBox;
  Changed changedSince(const std::vector<std::uint32_t>& before) {
    return boxOfMarked(target, [&](int x, int y) {
      return pixelAt(target, x, y) != before[static_cast<std::size_t>(y * target.width() + x)];
    });
  }

  std::vector<std::uint8_t> table = saturationTable();
  Surface target;
};

TEST_F(AdditiveSpriteTest, InsideBoxAddsEachByteSaturatingAndKeepsFourthByte) {
  Surface picture;
  makePicture(picture, 8, 8, 0x11C80A00u);  // red 200, green 10, blue 0; its fourth byte is ignored
  fill(target, 0xAB6464FFu);
  const auto before = snapshot(target);

  spriteAt(picture, 160.0f, 100.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstColumn, 156);
  EXPECT_EQ(changed.lastColumn, 163);
  EXPECT_EQ(changed.firstRow, 96);
  EXPECT_EQ(changed.lastRow, 103);
  EXPECT_EQ(changed.count, 64);
  EXPECT_EQ(pixelAt(target, 156, 96), 0xABFF6EFFu);
  EXPECT_EQ(pixelAt(target, 163, 103), 0xABFF6EFFu);
}

TEST_F(AdditiveSpriteTest, BoxWidthComesFromPictureHeightAndWholePictureIsStretched) {
  // 8 wide, 4 high: the box is 4 columns by 8 rows, so each column steps two source
  // columns and each source row is used twice.
  Surface picture;
  makePositionPicture(picture, 8, 4);
  fill(target, 0);
  const auto before = snapshot(target);

  spriteAt(picture, 100.0f, 50.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstColumn, 98);
  EXPECT_EQ(changed.lastColumn, 101);
  EXPECT_EQ(changed.firstRow, 46);
  EXPECT_EQ(changed.lastRow, 53);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(pixelAt(target, 98 + c, 46 + r), pixelAt(picture, 2 * c, r / 2)) << "column " << c << " row " << r;
}

TEST_F(AdditiveSpriteTest, BottomUpPictureIsDrawnTopRowFirst) {
  Surface picture;
  makePositionPicture(picture, 4, 4, kBottomUp);
  fill(target, 0);

  spriteAt(picture, 10.0f, 10.0f).draw(target);

  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pixelAt(target, 8 + c, 8 + r), pixelAt(picture, c, r));
}

TEST_F(AdditiveSpriteTest, RightExactlyOnTheEdgeTakesTheTrimmedPath) {
  Surface picture;
  makePicture(picture, 64, 64, 0x00102030u);
  fill(target, 0xAB010101u);
  const auto before = snapshot(target);

  // left 256, right 320 = the target width.
  spriteAt(picture, 288.0f, 100.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstColumn, 256);
  EXPECT_EQ(changed.lastColumn, 319);
  EXPECT_EQ(changed.firstRow, 68);
  EXPECT_EQ(changed.lastRow, 131);
  // Blended through the table, so the fourth byte is cleared.
  EXPECT_EQ(pixelAt(target, 256, 68), 0x00112131u);
  EXPECT_EQ(pixelAt(target, 319, 131), 0x00112131u);
  EXPECT_TRUE(gapsIntact(target));
}

TEST_F(AdditiveSpriteTest, OddBoxOnTheRightAndBottomEdgesEndsOnTheLastColumnAndRow) {
  Surface picture;
  makePicture(picture, 51, 51, 0x00102030u);
  fill(target, 0);
  const auto before = snapshot(target);

  // halfW = halfH = 25: left 270, right 320; top 150, bottom 200.
  spriteAt(picture, 295.0f, 175.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstColumn, 270);
  EXPECT_EQ(changed.lastColumn, 319);
  EXPECT_EQ(changed.firstRow, 150);
  EXPECT_EQ(changed.lastRow, 199);
  EXPECT_EQ(changed.count, 50 * 50);
  EXPECT_TRUE(gapsIntact(target));
}

TEST_F(AdditiveSpriteTest, LeftCutStartsAtTheMatchingSourceColumn) {
  Surface picture;
  makePositionPicture(picture, 32, 32);
  fill(target, 0);
  const auto before = snapshot(target);

  // left = 5.5 - 16 = -10.5.
  spriteAt(picture, 5.5f, 100.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstColumn, 0);
  EXPECT_EQ(changed.lastColumn, 32 - 11 - 1);
  for (int c = 0; c <= 20; ++c) EXPECT_EQ(pixelAt(target, c, 84) & 0xFFu, static_cast<std::uint32_t>(10 + c));
}

TEST_F(AdditiveSpriteTest, TopCutStartsAtTheMatchingSourceRow) {
  Surface picture;
  makePositionPicture(picture, 32, 32);
  fill(target, 0);
  const auto before = snapshot(target);

  // top = 6 - 16 = -10.
  spriteAt(picture, 100.0f, 6.0f).draw(target);

  const Changed changed = changedSince(before);
  EXPECT_EQ(changed.firstRow, 0);
  EXPECT_EQ(changed.lastRow, 21);
  for (int r = 0; r <= 21; ++r) EXPECT_EQ(pixelAt(target, 84, r), pixelAt(picture, 0, 10 + r));
}

// Rows firstRow..lastRow of the target are covered from firstColumn to lastColumn.
struct RowBand {
  int firstRow, lastRow, firstColumn, lastColumn;
};

struct RowStartCase {
  const char* name;
  int side;  // of the square picture
  float x, y;
  SurfaceLayout layout;  // of the 320 x 200 target, pitch 1280 or -1280
  std::vector<RowBand> bands;
};

void PrintTo(const RowStartCase& c, std::ostream* out) { *out << c.name; }

class RowStartTest : public ::testing::TestWithParam<RowStartCase> {};

// A row starts at trunc(rowBase + left), the sum formed in float, rowBase being the
// row's offset in pixels: once it is large, a fraction of left just under 1 rounds the
// sum up to the next column. A span that would then pass the row's end is cut there.
TEST_P(RowStartTest, EachRowCoversTheColumnsOfItsFloatSum) {
  const RowStartCase& c = GetParam();
  Surface target;
  ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, c.layout));
  fill(target, 0);
  Surface picture;
  ASSERT_TRUE(picture.createBlank(nullptr, c.side, c.side, Format::ARGB8888, kConsoleLayout));
  fill(picture, 0x00204060u);
  const std::vector<std::uint8_t> table = saturationTable();
  AdditiveSprite sprite;
  sprite.init(picture, table.data());
  sprite.setPosition(c.x, c.y);
  sprite.draw(target);

  for (int y = 0; y < 200; ++y) {
    int expectedFirst = -1, expectedLast = -1;
    for (const RowBand& band : c.bands)
      if (y >= band.firstRow && y <= band.lastRow) {
        expectedFirst = band.firstColumn;
        expectedLast = band.lastColumn;
      }
    const PixelBox row = boxOfMarked(target, [&](int px, int py) { return py == y && pixelAt(target, px, py) != 0; });
    EXPECT_EQ(row.firstColumn, expectedFirst) << "row " << y;
    EXPECT_EQ(row.lastColumn, expectedLast) << "row " << y;
    if (expectedFirst >= 0) {
      EXPECT_EQ(row.count, expectedLast - expectedFirst + 1) << "row " << y;
    }
  }
}

constexpr SurfaceLayout kBottomUpNoGap{30, 21, 0, 10};

INSTANTIATE_TEST_SUITE_P(
    Placements, RowStartTest,
    ::testing::Values(
        // left = 100.9995: 32 000 + left rounds to 32 101.
        RowStartCase{"LowRowsRoundTheFractionUp", 16, 108.9995f, 108.0f, kConsoleLayout, {{100, 115, 101, 116}}},
        RowStartCase{"TopRowsKeepTheWholeColumn", 16, 108.9995f, 8.0f, kConsoleLayout, {{0, 15, 100, 115}}},
        // Row 51 is the first whose offset, 16 320, puts the sum where floats are 2^-9 apart.
        RowStartCase{"RoundingBeginsAtRow51", 16, 108.9995f, 53.0f, kConsoleLayout,
                     {{45, 50, 100, 115}, {51, 60, 101, 116}}},
        RowStartCase{"TrimmedAtTheBottom", 16, 108.9995f, 195.0f, kConsoleLayout, {{187, 199, 101, 116}}},
        // Flag R: 15 columns from the rounded start, 305.
        RowStartCase{"TrimmedAtTheRight", 16, 312.9995f, 100.0f, kConsoleLayout, {{92, 107, 305, 319}}},
        // No flag: 15 columns from 306 would end in column 0 of the next row.
        RowStartCase{"CutAtTheEndOfTheRow", 15, 312.9995f, 100.0f, kConsoleLayout, {{93, 107, 306, 319}}},
        RowStartCase{"BottomUpRowsStartAsTopDownOnes", 16, 108.9995f, 53.0f, kBottomUpNoGap,
                     {{45, 50, 100, 115}, {51, 60, 101, 116}}}),
    [](const ::testing::TestParamInfo<RowStartCase>& info) { return std::string(info.param.name); });

class OversizedBoxTest : public AdditiveSpriteTest, public ::testing::WithParamInterface<SurfaceLayout> {};

TEST_P(OversizedBoxTest, CoversEveryPixelOnceAndNothingElse) {
  Surface layered;
  ASSERT_TRUE(layered.createBlank(nullptr, 320, 200, Format::ARGB8888, GetParam()));
  fillGaps(layered);
  fill(layered, 0x00101010u);
  Surface picture;
  makePicture(picture, 16, 16, 0x00010203u);

  // 640 x 640 pixels around the centre: over every edge at once.
  spriteAt(picture, 160.0f, 100.0f, 40.0f).draw(layered);

  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixelAt(layered, x, y), 0x00111213u) << x << "," << y;
  EXPECT_TRUE(gapsIntact(layered));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OversizedBoxTest, ::testing::Values(kTopDownWithGap, kBottomUpWithGap),
                         [](const auto& info) { return std::string(info.index == 0 ? "TopDown" : "BottomUp"); });

// Picture columns: black, white, a colour with a fourth byte, a bright colour.
// Target rows: an ordinary colour, black, the white word, white colours with a fourth byte.
TEST_F(AdditiveSpriteTest, TrimmedPathAppliesTheFirstMatchingRule) {
  Surface picture;
  makePicture(picture, 4, 4, 0);
  const std::uint32_t pictureColumns[4] = {0x00000000u, 0x00FFFFFFu, 0x7F102030u, 0x00F01020u};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixelAt(picture, x, y) = pictureColumns[x];
  const std::uint32_t targetRows[4] = {0xAB405060u, 0x00000000u, 0x00FFFFFFu, 0xFFFFFFFFu};
  for (int r = 0; r < 4; ++r)
    for (int x = 316; x < 320; ++x) pixelAt(target, x, 98 + r) = targetRows[r];

  // left 316, right 320: on the right edge.
  spriteAt(picture, 318.0f, 100.0f).draw(target);

  const std::uint32_t expected[4][4] = {
      {0xAB405060u, 0x00FFFFFFu, 0x00507090u, 0x00FF6080u},
      {0x00000000u, 0x00FFFFFFu, 0x7F102030u, 0x00F01020u},
      {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
      {0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(pixelAt(target, 316 + c, 98 + r), expected[r][c]) << "picture column " << c << ", target row " << r;
}

// The same box drawn wholly inside (fast loop) and touching the right edge (trimmed
// loop) over the same target bytes, with fractional steps and a width that is not a
// multiple of four.
TEST_F(AdditiveSpriteTest, BothPathsGiveTheSameColours) {
  std::uint32_t seed = 12345u;
  const auto nextWord = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  Surface picture;
  makePicture(picture, 12, 12, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) pixelAt(picture, x, y) = nextWord();
  Surface edgeTarget;
  ASSERT_TRUE(edgeTarget.createBlank(nullptr, 320, 200, Format::ARGB8888, kTopDownWithGap));
  // Box 18 x 18 (scale 1.5): inside at columns 91..108, rows 41..58; on the edge at
  // columns 302..319.
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 18; ++c) pixelAt(target, 91 + c, 41 + r) = pixelAt(edgeTarget, 302 + c, 41 + r) = nextWord();

  spriteAt(picture, 100.0f, 50.0f, 1.5f).draw(target);
  spriteAt(picture, 311.0f, 50.0f, 1.5f).draw(edgeTarget);

  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 18; ++c)
      ASSERT_EQ(pixelAt(target, 91 + c, 41 + r) & 0x00FFFFFFu, pixelAt(edgeTarget, 302 + c, 41 + r) & 0x00FFFFFFu)
          << "column " << c << " row " << r;
}

TEST_F(AdditiveSpriteTest, OverlappingDrawsGiveTheSameColoursInAnyOrder) {
  Surface warm;
  Surface cool;
  makePicture(warm, 40, 40, 0x00A06020u);
  makePicture(cool, 30, 30, 0x003080C0u);
  fill(target, 0x00202020u);
  // One wholly inside, one over the left edge; they overlap in columns 0..24.
  const AdditiveSprite inside = spriteAt(warm, 22.0f, 50.0f);
  const AdditiveSprite overEdge = spriteAt(cool, 10.0f, 60.0f);

  inside.draw(target);
  overEdge.draw(target);
  std::vector<std::uint32_t> oneWay = snapshot(target);
  fill(target, 0x00202020u);
  overEdge.draw(target);
  inside.draw(target);
  std::vector<std::uint32_t> otherWay = snapshot(target);

  for (std::size_t i = 0; i < oneWay.size(); ++i) ASSERT_EQ(oneWay[i] & 0x00FFFFFFu, otherWay[i] & 0x00FFFFFFu) << i;
  EXPECT_EQ(pixelAt(target, 10, 50) & 0x00FFFFFFu, 0x00F0FFFFu);
}

struct PlacementCase {
  const char* name;
  float x, y, scale;
};

class NothingDrawnTest : public AdditiveSpriteTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(NothingDrawnTest, TargetStaysUnchanged) {
  Surface picture;
  makePicture(picture, 16, 16, 0x00808080u);
  fill(target, 0x00101010u);
  const auto before = snapshot(target);

  spriteAt(picture, GetParam().x, GetParam().y, GetParam().scale).draw(target);

  EXPECT_EQ(snapshot(target), before);
  EXPECT_TRUE(gapsIntact(target));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Placements, NothingDrawnTest,
    ::testing::Values(PlacementCase{"RightOfTheLeftEdgeBelowZero", -9.0f, 100.0f, 1.0f},
                      PlacementCase{"BottomAboveTheTop", 100.0f, -9.0f, 1.0f},
                      PlacementCase{"LeftOnTheRightEdge", 328.0f, 100.0f, 1.0f},
                      PlacementCase{"TopOnTheBottomEdge", 100.0f, 208.0f, 1.0f},
                      PlacementCase{"UnderOnePixel", 100.0f, 100.0f, 0.05f},
                      PlacementCase{"ZeroScale", 100.0f, 100.0f, 0.0f},
                      PlacementCase{"NegativeScale", 100.0f, 100.0f, -2.0f},
                      PlacementCase{"ScaleNotANumber", 100.0f, 100.0f, kNaN},
                      PlacementCase{"ColumnNotANumber", kNaN, 100.0f, 1.0f},
                      PlacementCase{"RowNotANumber", 100.0f, kNaN, 1.0f},
                      PlacementCase{"FarRight", 1e30f, 100.0f, 1.0f},
                      PlacementCase{"FarLeft", -kInf, 100.0f, 1.0f},
                      PlacementCase{"FarBelow", 100.0f, kInf, 1.0f}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

class ExtremeInputTest : public AdditiveSpriteTest, public ::testing::WithParamInterface<PlacementCase> {};

// Whatever these draw, every write lands on the target's pixels (the sanitizer
// build also watches the reads).
TEST_P(ExtremeInputTest, StaysInsideBothSurfaces) {
  Surface picture;
  makePicture(picture, 16, 16, 0x00808080u, kBottomUpWithGap);
  fillGaps(picture);
  fill(target, 0x00101010u);

  spriteAt(picture, GetParam().x, GetParam().y, GetParam().scale).draw(target);

  EXPECT_TRUE(gapsIntact(target));
  EXPECT_TRUE(gapsIntact(picture));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ExtremeInputTest,
    ::testing::Values(PlacementCase{"InfiniteScale", 160.0f, 100.0f, kInf},
                      PlacementCase{"HugeScale", 160.0f, 100.0f, 3e9f},
                      PlacementCase{"HugeScaleFarLeft", -1e9f, 100.0f, 1e8f},
                      PlacementCase{"HugeScaleFarUp", 100.0f, -1e9f, 1e8f},
                      PlacementCase{"FractionalRowAtTheBottom", 300.3f, 199.7f, 1.37f},
                      PlacementCase{"FractionalCornerTopLeft", -7.999f, -7.999f, 1.13f},
                      PlacementCase{"JustInsideRight", 311.999f, 150.0f, 1.0f},
                      PlacementCase{"LargeCoordinates", 16777216.0f, 16777216.0f, 2e6f}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(AdditiveSpriteTest, MissingTableOrPictureDrawsNothing) {
  Surface picture;
  makePicture(picture, 16, 16, 0x00808080u);
  fill(target, 0x00101010u);
  const auto before = snapshot(target);

  AdditiveSprite noTable = spriteAt(picture, 160.0f, 100.0f);
  noTable.table = nullptr;
  noTable.draw(target);
  Surface invalid;
  AdditiveSprite noPixels = spriteAt(invalid, 160.0f, 100.0f);
  noPixels.draw(target);

  EXPECT_EQ(snapshot(target), before);
}

TEST(AdditiveSpriteInit, CentresAtNaturalSizeAndSetScaleChains) {
  Surface picture;
  AdditiveSprite sprite;
  sprite.setPosition(3.0f, 4.0f);
  sprite.init(picture, nullptr);
  EXPECT_EQ(sprite.picture, &picture);
  EXPECT_EQ(sprite.x, 160.0f);
  EXPECT_EQ(sprite.y, 100.0f);
  EXPECT_EQ(sprite.scale, 1.0f);
  EXPECT_EQ(&sprite.setScale(2.5f), &sprite);
  EXPECT_EQ(sprite.scale, 2.5f);
}

}  // namespace
