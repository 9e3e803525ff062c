// Tests of the keyed blit, keyed copy, clear and saturation table: edge cuts, keys,
// refusals, signed pitches and the bytes past each row's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "platform/surface.hpp"

namespace {

// Each operation runs on small surfaces with known contents, and the target is compared
// afterwards. For most cases make builds a surface from a row-major list and marks the bytes past
// each row; after the operation, snapshot reads the pixels back and gapsUntouched looks at the
// marks. expectedBlit works out the wanted pixels one at a time and is the reference for blits and
// copies alike. Because the lists are row-major, one expectation fits top-down and bottom-up
// surfaces.
constexpr SurfaceLayout kTopDown{30, 20, 0, 10};
// The second value sets the row order: with 21 the bottom row is stored first and the pitch is
// negative.
constexpr SurfaceLayout kBottomUp{30, 21, 0, 10};
// No clear value used below has this low byte, so a clear that runs into a gap shows.
constexpr std::uint8_t kGapFill = 0xA5;

SurfaceLayout topDownWithGap(int gap) { return {30, 20, gap, 10}; }
SurfaceLayout bottomUpWithGap(int gap) { return {30, 21, gap, 10}; }

std::uint8_t* rowOf(Surface& surface, int row) {
  // lock gives the top row in either row order, and the pitch of a bottom-up surface is negative,
  // so the product has to be signed to step backwards in memory.
  return static_cast<std::uint8_t*>(surface.lock()) + static_cast<std::ptrdiff_t>(surface.pitch()) * row;
}

std::uint32_t pixelAt(Surface& surface, int column, int row) {
  std::uint32_t pixel;
  // Copied as bytes, because a gap that is no multiple of 4 can leave rows off a 4-byte boundary.
  std::memcpy(&pixel, rowOf(surface, row) + column * 4, 4);
  return pixel;
}

void setPixel(Surface& surface, int column, int row, std::uint32_t pixel) {
  std::memcpy(rowOf(surface, row) + column * 4, &pixel, 4);
}

// Row-major copy of the pixels, independent of the surface's layout.
std::vector<std::uint32_t> snapshot(Surface& surface) {
  std::vector<std::uint32_t> pixels;
  for (int r = 0; r < surface.height(); ++r)
    for (int c = 0; c < surface.width(); ++c) pixels.push_back(pixelAt(surface, c, r));
  return pixels;
}

void load(Surface& surface, const std::vector<std::uint32_t>& pixels) {
  for (int r = 0; r < surface.height(); ++r)
    for (int c = 0; c < surface.width(); ++c) setPixel(surface, c, r, pixels[r * surface.width() + c]);
}

int gapBytes(Surface& surface) {
  // Without its sign the pitch is the length of a row in memory; the gap follows the row's pixels
  // in either row order.
  const int pitch = surface.pitch() < 0 ? -surface.pitch() : surface.pitch();
  return pitch - surface.width() * 4;
}

void fillGaps(Surface& surface) {
  for (int r = 0; r < surface.height(); ++r)
    std::memset(rowOf(surface, r) + surface.width() * 4, kGapFill, static_cast<std::size_t>(gapBytes(surface)));
}

// A surface without gaps passes, as there is nothing to compare.
bool gapsUntouched(Surface& surface) {
  for (int r = 0; r < surface.height(); ++r) {
    const std::uint8_t* gap = rowOf(surface, r) + surface.width() * 4;
    for (int i = 0; i < gapBytes(surface); ++i)
      if (gap[i] != kGapFill) return false;
  }
  return true;
}

// A surface with the given pixels (row-major) and its row gaps filled with kGapFill.
void make(Surface& surface, int width, int height, SurfaceLayout layout, const std::vector<std::uint32_t>& pixels) {
  // A failed ASSERT leaves only this helper, and the test that called it runs on.
  ASSERT_TRUE(surface.createBlank(nullptr, width, height, Format::ARGB8888, layout));
  load(surface, pixels);
  fillGaps(surface);
}

// Row 2, column 3 is 0x55000203. No pixel from markedPicture has the top byte 0x55, so a drawn
// pixel cannot pass for background.
std::vector<std::uint32_t> backgroundPixels(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) pixels.push_back(0x55000000u | static_cast<std::uint32_t>(r << 8 | c));
  return pixels;
}

// Column 0 of every row holds a value of its own, and those values recur inside the
// picture, so a key taken from the wrong row shows up as wrongly drawn pixels.
std::uint32_t rowMark(int row) { return 0x00C0DE00u + static_cast<std::uint32_t>(row); }

// In a picture 4 wide and 3 high, c * r is 0 all along row 0, which therefore holds marks 0, 1, 2,
// 0. Row 1 holds mark 1, 0xFF000101, 0xFF000102 and mark 1 again, since 3 * 1 is divisible by 3.
// Drawn whole, the picture is keyed by mark 0, so the other marks must appear.
std::vector<std::uint32_t> markedPicture(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (c == 0) pixels.push_back(rowMark(r));
      else if ((c * r) % 3 == 0) pixels.push_back(rowMark((c + r) % height));
      else pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(r << 8 | c));
    }
  }
  return pixels;
}

// What a keyed blit must leave, worked out pixel by pixel: every source pixel that
// lands inside the target and differs from the key of the first row shown.
std::vector<std::uint32_t> expectedBlit(const std::vector<std::uint32_t>& source, int sw, int sh,
                                        std::vector<std::uint32_t> target, int tw, int th, int x, int y) {
  // A negative y cuts that many rows off the top, so y = -1 makes row 1 the first one shown. The
  // key is column 0 of that row even where a negative x cuts the column away.
  const int firstShownRow = y < 0 ? -y : 0;
  // With sh = 3 and y = -3 no row is left, and the key would be read past the end of the source.
  if (firstShownRow >= sh) return target;
  const std::uint32_t key = source[firstShownRow * sw];
  for (int r = 0; r < sh; ++r) {
    for (int c = 0; c < sw; ++c) {
      const int tx = x + c;
      const int ty = y + r;
      if (tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
      if (source[r * sw + c] != key) target[ty * tw + tx] = source[r * sw + c];
    }
  }
  return target;
}

// ---------------------------------------------------------------------------------
// blitKeyed

TEST(BlitKeyed, PlacementsAtTheEdgesDrawNothing) {
  constexpr int sw = 4, sh = 3, tw = 9, th = 7;
  struct Placement {
    int x, y;
  };
  // The first four placements touch an edge from outside, the next four lie one pixel farther out,
  // and the last two meet the target only at a corner. At y = -sh there is no visible source row
  // to take a key from.
  const Placement placements[] = {{tw, 0}, {0, th}, {-sw, 0}, {0, -sh}, {tw + 1, 2}, {2, th + 1},
                                  {-sw - 1, 2}, {2, -sh - 1}, {tw, th}, {-sw, -sh}};
  for (const Placement& p : placements) {
    Surface source, target;
    make(source, sw, sh, kTopDown, markedPicture(sw, sh));
    make(target, tw, th, topDownWithGap(4), backgroundPixels(tw, th));
    blitKeyed(source, target, p.x, p.y);
    EXPECT_EQ(snapshot(target), backgroundPixels(tw, th)) << "at " << p.x << ", " << p.y;
    EXPECT_TRUE(gapsUntouched(target));
  }
}

TEST(BlitKeyed, LeftCutDrawsFromColumnMinusXKeyedByColumnZero) {
  // Key 0x00102030 sits in column 0, which is cut away; a pixel differing from it only
  // in the top byte is not the key.
  constexpr std::uint32_t K = 0x00102030u, P = 0xFF102030u, Q = 0x00000001u, B = 0x77777777u;
  Surface source, target;
  make(source, 3, 2, kTopDown, {K, P, K,  //
                                P, K, Q});
  make(target, 4, 2, kTopDown, std::vector<std::uint32_t>(8, B));
  // Source columns 1 and 2 land on target columns 0 and 1. Had the key come from the first visible
  // column it would be P, and both visible K pixels would be drawn.
  blitKeyed(source, target, -1, 0);
  EXPECT_EQ(snapshot(target), (std::vector<std::uint32_t>{P, B, B, B,  //
                                                          B, Q, B, B}));
}

TEST(BlitKeyed, TopCutTakesItsKeyFromTheFirstRowDrawn) {
  constexpr std::uint32_t A = 0x000000AAu, Bk = 0x000000BBu, C = 0x000000CCu, T = 0x12345678u;
  Surface source, target;
  make(source, 3, 3, kTopDown, {A, Bk, A,  //
                                Bk, A, Bk,  //
                                C, Bk, A});
  make(target, 3, 3, kTopDown, std::vector<std::uint32_t>(9, T));
  blitKeyed(source, target, 0, -1);
  // Rows 1 and 2 land on target rows 0 and 1, keyed by Bk; A, the top-left corner, is drawn.
  EXPECT_EQ(snapshot(target), (std::vector<std::uint32_t>{T, A, T,  //
                                                          C, T, A,  //
                                                          T, T, T}));
}

TEST(BlitKeyed, OverhangAtRightAndBottomWritesOnlyInsideTheTarget) {
  constexpr int sw = 5, sh = 4, tw = 8, th = 6;
  for (const SurfaceLayout layout : {topDownWithGap(8), bottomUpWithGap(12), topDownWithGap(3)}) {
    Surface source, target;
    make(source, sw, sh, kTopDown, markedPicture(sw, sh));
    make(target, tw, th, layout, backgroundPixels(tw, th));
    // Only source columns 0 and 1 of rows 0 to 2 fit; they land on target columns 6 and 7, rows 3
    // to 5.
    blitKeyed(source, target, tw - 2, th - 3);
    EXPECT_EQ(snapshot(target), expectedBlit(markedPicture(sw, sh), sw, sh, backgroundPixels(tw, th), tw, th,
                                             tw - 2, th - 3));
    EXPECT_NE(snapshot(target), backgroundPixels(tw, th)) << "the visible corner was drawn";
    EXPECT_TRUE(gapsUntouched(target)) << "gap " << layout.gap;
  }
}

TEST(BlitKeyed, SourceLargerThanTheTargetCutOnBothSidesShowsExactlyItsVisiblePart) {
  constexpr int sw = 10, sh = 9, tw = 6, th = 5;
  Surface source, target;
  make(source, sw, sh, kTopDown, markedPicture(sw, sh));
  make(target, tw, th, topDownWithGap(4), backgroundPixels(tw, th));
  blitKeyed(source, target, -2, -3);
  // All six columns (source columns 2..7) and all five rows (source rows 3..7) show.
  const std::vector<std::uint32_t> after = snapshot(target);
  // Worked out here without expectedBlit, so this case does not lean on that helper. Just one
  // visible pixel has this key: source column 6, row 6, where (6 + 6) % 9 is 3. It falls on target
  // column 4, row 3, which keeps its background.
  const std::uint32_t key = rowMark(3);
  const std::vector<std::uint32_t> picture = markedPicture(sw, sh);
  for (int r = 0; r < th; ++r) {
    for (int c = 0; c < tw; ++c) {
      const std::uint32_t shown = picture[(r + 3) * sw + c + 2];
      EXPECT_EQ(after[r * tw + c], shown == key ? backgroundPixels(tw, th)[r * tw + c] : shown)
          << "column " << c << " row " << r;
    }
  }
  EXPECT_TRUE(gapsUntouched(target));
}

TEST(BlitKeyed, MatchesPixelByPixelPlacementForEveryLayoutAndPosition) {
  struct Geometry {
    int sw, sh, tw, th;
  };
  // The first source fits inside its target; the second is larger both ways, so x = tw - sw = -4
  // cuts its left side while the right edges meet.
  const Geometry geometries[] = {{4, 3, 9, 7}, {10, 8, 6, 5}};
  const SurfaceLayout layouts[] = {kTopDown, kBottomUp, topDownWithGap(3), bottomUpWithGap(8)};
  for (const Geometry& g : geometries) {
    const std::vector<std::uint32_t> picture = markedPicture(g.sw, g.sh);
    const std::vector<int> xs = {-g.sw - 1, -g.sw, -g.sw + 1, -2, 0, 1, g.tw - g.sw, g.tw - 1, g.tw, g.tw + 1};
    const std::vector<int> ys = {-g.sh - 1, -g.sh, -g.sh + 1, -1, 0, 2, g.th - g.sh, g.th - 1, g.th, g.th + 1};
    for (const SurfaceLayout sourceLayout : layouts) {
      for (const SurfaceLayout targetLayout : layouts) {
        for (const int x : xs) {
          for (const int y : ys) {
            // New surfaces for each placement keep the pixels of one blit out of the next
            // comparison.
            Surface source, target;
            make(source, g.sw, g.sh, sourceLayout, picture);
            make(target, g.tw, g.th, targetLayout, backgroundPixels(g.tw, g.th));
            blitKeyed(source, target, x, y);
            ASSERT_EQ(snapshot(target),
                      expectedBlit(picture, g.sw, g.sh, backgroundPixels(g.tw, g.th), g.tw, g.th, x, y))
                << g.sw << "x" << g.sh << " onto " << g.tw << "x" << g.th << " at " << x << ", " << y
                << " orientations " << sourceLayout.orientation << "/" << targetLayout.orientation << " gaps "
                << sourceLayout.gap << "/" << targetLayout.gap;
            ASSERT_TRUE(gapsUntouched(target));
            ASSERT_TRUE(gapsUntouched(source));
            ASSERT_EQ(snapshot(source), picture);
          }
        }
      }
    }
  }
}

TEST(BlitKeyed, BottomUpSourceIsReadTopRowFirst) {
  constexpr std::uint32_t K = 0x01010101u, T = 0x0u;
  Surface source, target;
  // The bottom row comes first in memory, so a key read from the lowest address would be 0xC0 and
  // both K pixels would be drawn.
  make(source, 2, 3, kBottomUp, {K, 0xA1u,  //
                                 0xB0u, K,  //
                                 0xC0u, 0xC1u});
  ASSERT_LT(source.pitch(), 0);
  make(target, 2, 3, kTopDown, std::vector<std::uint32_t>(6, T));
  blitKeyed(source, target, 0, 0);
  EXPECT_EQ(snapshot(target), (std::vector<std::uint32_t>{T, 0xA1u, 0xB0u, T, 0xC0u, 0xC1u}));
}

// ---------------------------------------------------------------------------------
// copyKeyed

TEST(CopyKeyed, RefusesUnequalWidthOrPitch) {
  struct Pair {
    const char* what;
    int sourceWidth;
    SurfaceLayout sourceLayout;
    int targetWidth;
    SurfaceLayout targetLayout;
  };
  // Six pixels and a gap of 8 bytes make the same 32-byte row as eight pixels without a gap, so
  // comparing pitches alone would let that pair through. The last two pairs differ only in the
  // sign of the pitch.
  const Pair pairs[] = {
      {"320 onto 256 wide", 320, kTopDown, 256, kTopDown},
      {"equal pitch, unequal width", 6, topDownWithGap(8), 8, kTopDown},
      {"equal width, unequal gap", 8, topDownWithGap(4), 8, kTopDown},
      {"bottom-up onto top-down", 320, kBottomUp, 320, kTopDown},
      {"top-down onto bottom-up", 8, kTopDown, 8, kBottomUp},
  };
  for (const Pair& p : pairs) {
    Surface source, target;
    make(source, p.sourceWidth, 4, p.sourceLayout, markedPicture(p.sourceWidth, 4));
    make(target, p.targetWidth, 4, p.targetLayout, backgroundPixels(p.targetWidth, 4));
    copyKeyed(source, target);
    EXPECT_EQ(snapshot(target), backgroundPixels(p.targetWidth, 4)) << p.what;
  }
}

TEST(CopyKeyed, CopiesEveryPixelButTheFirstPixelsValue) {
  constexpr int w = 5, h = 4;
  struct Layouts {
    SurfaceLayout source, target;
  };
  // Both sides share a layout, since a different gap or row order would be refused. Between equal
  // shapes a copy must leave what a blit at 0, 0 leaves, hence expectedBlit below.
  const Layouts cases[] = {{kTopDown, kTopDown}, {topDownWithGap(8), topDownWithGap(8)},
                           {kBottomUp, kBottomUp}, {bottomUpWithGap(3), bottomUpWithGap(3)}};
  for (const Layouts& layouts : cases) {
    const std::vector<std::uint32_t> picture = markedPicture(w, h);
    Surface source, target;
    make(source, w, h, layouts.source, picture);
    make(target, w, h, layouts.target, backgroundPixels(w, h));
    copyKeyed(source, target);
    EXPECT_EQ(snapshot(target), expectedBlit(picture, w, h, backgroundPixels(w, h), w, h, 0, 0))
        << "orientation " << layouts.source.orientation << " gap " << layouts.source.gap;
    EXPECT_TRUE(gapsUntouched(target));
  }
}

TEST(CopyKeyed, ShorterTargetTakesOnlyTheRowsItHas) {
  constexpr int w = 4;
  const std::vector<std::uint32_t> picture = markedPicture(w, 6);
  Surface source, target;
  make(source, w, 6, kTopDown, picture);
  make(target, w, 3, kTopDown, backgroundPixels(w, 3));
  copyKeyed(source, target);
  // expectedBlit drops source rows 3 to 5 because they fall below a target of 3 rows; the key is
  // still that of row 0.
  EXPECT_EQ(snapshot(target), expectedBlit(picture, w, 6, backgroundPixels(w, 3), w, 3, 0, 0));
}

TEST(KeyedOperations, SourceThatIsAllKeyDrawsNothing) {
  // Twelve pixels fill the 4 by 3 source, and the one at column 0, row 0 makes their common value
  // the key.
  const std::vector<std::uint32_t> allKey(12, 0xDEADBEEFu);
  Surface source, blitTarget, copyTarget;
  make(source, 4, 3, kTopDown, allKey);
  make(blitTarget, 6, 5, kTopDown, backgroundPixels(6, 5));
  make(copyTarget, 4, 3, kTopDown, backgroundPixels(4, 3));
  blitKeyed(source, blitTarget, 1, 1);
  copyKeyed(source, copyTarget);
  EXPECT_EQ(snapshot(blitTarget), backgroundPixels(6, 5));
  EXPECT_EQ(snapshot(copyTarget), backgroundPixels(4, 3));
}

TEST(KeyedOperations, SurfaceWithoutPixelsLeavesEverythingAlone) {
  Surface empty;  // never created: it yields no pixels
  Surface picture, target;
  make(picture, 3, 3, kTopDown, markedPicture(3, 3));
  make(target, 3, 3, kTopDown, backgroundPixels(3, 3));
  // The empty surface serves once as source and once as target; the real surface on the other side
  // must keep its pixels.
  blitKeyed(empty, target, 0, 0);
  blitKeyed(picture, empty, 0, 0);
  copyKeyed(empty, empty);
  clearSurface(empty, 0);
  EXPECT_EQ(snapshot(target), backgroundPixels(3, 3));
  EXPECT_EQ(snapshot(picture), markedPicture(3, 3));

  // A surface of one byte a pixel has no 32-bit pixels to give either.
  Surface indexed;
  ASSERT_TRUE(indexed.createBlank(nullptr, 4, 2, Format::Indexed8, kTopDown));
  clearSurface(indexed, 0x7F);
  blitKeyed(picture, indexed, 0, 0);
  const auto* bytes = static_cast<const std::uint8_t*>(indexed.lock());
  // Two rows of four bytes without a gap lie in one stretch of 8. They are 0 from createBlank, so
  // a clear to 0x7F would show.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Surfaces of no pixels, as the picture reader or a conversion could hand over: their
// storage holds not one pixel, so not even a key may be read from them (the sanitizer
// build watches the reads).
TEST(KeyedOperations, SurfacesWithoutRowsOrColumnsAreLeftAlone) {
  struct Shape {
    int width, height, pitch;
  };
  for (const Shape shape : {Shape{0, 0, 0}, Shape{5, 0, 20}, Shape{0, 3, 0}, Shape{0, 3, -16}}) {
    Surface source, target;
    // An array of no elements still has a non-null address, so a null check alone does not prevent
    // a read; width and height have to be looked at. Source and target have equal width and pitch,
    // so copyKeyed finds no mismatch to refuse.
    source.adopt(std::unique_ptr<std::uint32_t[]>(new std::uint32_t[0]), 0, shape.width, shape.height, shape.pitch,
                 0, Format::ARGB8888);
    target.adopt(std::unique_ptr<std::uint32_t[]>(new std::uint32_t[0]), 0, shape.width, shape.height, shape.pitch,
                 0, Format::ARGB8888);
    ASSERT_TRUE(source.valid());
    copyKeyed(source, target);
    copyKeyed(source, source);
    blitKeyed(source, target, 0, 0);
    clearSurface(target, 0x7F);
  }
}

// ---------------------------------------------------------------------------------
// clearSurface

TEST(ClearSurface, FillsEveryByteOfEveryPixelWithTheLowByteOnly) {
  struct Case {
    int value;
    std::uint32_t pixel;
  };
  // Just the low byte of the value counts, as with memset: 0x1FF and -1 both fill with 0xFF, and
  // 0x2AB fills with 0xAB.
  const Case cases[] = {{0, 0u}, {0x1FF, 0xFFFFFFFFu}, {0xFF, 0xFFFFFFFFu}, {0x2AB, 0xABABABABu}, {-1, 0xFFFFFFFFu}};
  for (const SurfaceLayout layout : {kTopDown, topDownWithGap(8), bottomUpWithGap(5)}) {
    for (const Case& c : cases) {
      Surface surface;
      make(surface, 7, 4, layout, backgroundPixels(7, 4));
      clearSurface(surface, c.value);
      EXPECT_EQ(snapshot(surface), std::vector<std::uint32_t>(28, c.pixel)) << "value " << c.value;
      EXPECT_TRUE(gapsUntouched(surface)) << "gap " << layout.gap;
    }
  }
}

// ---------------------------------------------------------------------------------
// Saturation table

TEST(SaturationTable, HoldsTheClampedSumAndIsSymmetric) {
  // The table has 256 rows of 256 bytes, with the clamped sum of a and b at a * 256 + b. The
  // caller holds it until it is handed to freeSaturationTable.
  std::uint8_t* table = createSaturationTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  EXPECT_EQ(table[100 * 256 + 100], 200);
  // The sum is exactly 255, the largest a byte holds. The next one, 128 + 128, must stay at 255
  // where plain byte arithmetic would wrap to 0.
  EXPECT_EQ(table[128 * 256 + 127], 255);
  EXPECT_EQ(table[128 * 256 + 128], 255);
  EXPECT_EQ(table[255 * 256 + 255], 255);
  EXPECT_EQ(table[1 * 256 + 0], 1);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(table[a * 256 + b], table[b * 256 + a]) << a << ", " << b;
      ASSERT_EQ(table[a * 256 + b], a + b < 255 ? a + b : 255) << a << ", " << b;
    }
  }
  freeSaturationTable(table);
}

}  // namespace
