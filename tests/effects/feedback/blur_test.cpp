// The four-neighbour blur: channel arithmetic without carries, the pixel itself left
// out, the border and the source untouched, and surfaces of different row layouts.
#include "effects/feedback/blur.hpp"

#include <gtest/gtest.h>

#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

// Blurred pixels come out with a zero top byte, so one that still equals this mark, whose top byte
// is 0x5A, was not written.
constexpr std::uint32_t kBorderMark = 0x5A5A5A5Au;

// The destination starts out full of the mark, and each surface passes its own top row and pitch,
// so the two may be laid out differently.
PixelBuffer blurred(PixelBuffer& source, RowOrder destinationOrder = RowOrder::TopDown) {
  PixelBuffer destination(source.width, source.height, destinationOrder, kBorderMark);
  blurNeighbours(destination.top, source.top, destination.pitch, source.pitch, source.width, source.height);
  return destination;
}

// Each neighbour gives a quarter of its channel after the low two bits are cleared: 0xFF gives
// 0x3F, and four of those make 0xFC. A channel of 0xFC gives 0x3F as well and so stays as it is,
// while 3 drops to 0.
TEST(BlurTest, UniformAreasSettleOnMultiplesOfFour) {
  struct Case {
    std::uint32_t source, result;
  };
  const Case cases[] = {
      {0x00FFFFFFu, 0x00FCFCFCu},
      {0x00FCFCFCu, 0x00FCFCFCu},
      {0xFFFFFFFFu, 0x00FCFCFCu},  // the top byte is dropped
      {0x00030303u, 0x00000000u},
      {0x00123456u, 0x00103454u},
  };
  for (const Case& c : cases) {
    PixelBuffer source(9, 7, RowOrder::TopDown, c.source);
    PixelBuffer destination = blurred(source);
    // The loops leave out the one-pixel border, which the blur does not write.
    for (int y = 1; y < 6; ++y)
      for (int x = 1; x < 8; ++x) EXPECT_EQ(destination.at(x, y), c.result) << std::hex << c.source;
  }
}

TEST(BlurTest, APixelFeedsItsFourNeighboursButNotItself) {
  struct Case {
    std::uint32_t background, pixel, neighbour;
  };
  const Case cases[] = {
      {0x00000000u, 0x00FFFFFFu, 0x003F3F3Fu},
      {0x00000000u, 0x00E4E4E4u, 0x00393939u},
      // Three neighbours of 0x101010 add 3 x 0x040404 to the 0x393939 of the bright one.
      {0x00101010u, 0x00E4E4E4u, 0x00454545u},
  };
  for (const Case& c : cases) {
    PixelBuffer source(9, 9, RowOrder::TopDown, c.background);
    source.at(4, 4) = c.pixel;
    PixelBuffer destination = blurred(source);
    // Four background neighbours add up to the background with its low two bits cleared. The
    // centre must show this value too, since its own brightness does not count, and so must the
    // diagonal (3, 3) and (6, 4), two steps away.
    const std::uint32_t plain = (c.background & 0x00FCFCFCu);
    EXPECT_EQ(destination.at(3, 4), c.neighbour);
    EXPECT_EQ(destination.at(5, 4), c.neighbour);
    EXPECT_EQ(destination.at(4, 3), c.neighbour);
    EXPECT_EQ(destination.at(4, 5), c.neighbour);
    EXPECT_EQ(destination.at(4, 4), plain);
    EXPECT_EQ(destination.at(3, 3), plain);
    EXPECT_EQ(destination.at(6, 4), plain);
  }
}

TEST(BlurTest, BorderAndSourceAreLeftAlone) {
  PixelBuffer source(12, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) source.at(x, y) = 0x00010203u * static_cast<std::uint32_t>(x * 7 + y * 13);
  const auto before = source.picture();
  PixelBuffer destination = blurred(source);
  EXPECT_EQ(source.picture(), before);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool border = x == 0 || y == 0 || x == 11 || y == 9;
      // The comparison works both ways: a border pixel that was written fails, and so does an
      // inner pixel that was skipped.
      EXPECT_EQ(destination.at(x, y) == kBorderMark, border) << x << "," << y;
    }
  }
}

TEST(BlurTest, RowLayoutsDoNotChangeThePicture) {
  const RowOrder orders[] = {RowOrder::TopDown, RowOrder::TopDownWithGap, RowOrder::BottomUp};
  PixelBuffer plain(16, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 16; ++x) plain.at(x, y) = 0x00F0A050u ^ static_cast<std::uint32_t>(x * 0x1357 + y * 0x2468A);
  // The top-down pair sets the reference, and all nine pairings of source and destination order
  // are compared with it.
  const auto expected = blurred(plain).picture();
  for (RowOrder sourceOrder : orders) {
    PixelBuffer source(16, 11, sourceOrder);
    // Copying through at() puts the same picture into each layout, so a difference can come only
    // from how the blur steps between rows.
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 16; ++x) source.at(x, y) = plain.at(x, y);
    for (RowOrder destinationOrder : orders) {
      EXPECT_EQ(blurred(source, destinationOrder).picture(), expected)
          << rowOrderName(sourceOrder) << " into " << rowOrderName(destinationOrder);
    }
  }
}

// An inner pixel needs a neighbour on both sides, so 3 is the smallest width or height that has
// one. With a side of 1 or 2 all size * 5 pixels must keep the mark, whether the surface is narrow
// or flat.
TEST(BlurTest, SurfacesTooSmallForAnInnerPixelAreNotWritten) {
  for (int size : {1, 2}) {
    PixelBuffer source(size, 5, RowOrder::BottomUp, 0x00FFFFFFu);
    EXPECT_EQ(blurred(source).countOf(kBorderMark), size * 5);
    PixelBuffer wide(5, size, RowOrder::BottomUp, 0x00FFFFFFu);
    EXPECT_EQ(blurred(wide).countOf(kBorderMark), size * 5);
  }
}

}  // namespace
