// Byte-level checks of the TGA writer: header fields, pixel encodings, row order and the
// top-down marks.
#include "tga/tga_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TgaWriter, TrueColour24BitHeaderAndPixelsTopDown) {
  const std::vector<std::uint32_t> pixels = {0xFF112233u, 0xFF445566u};
  const Bytes bytes = tga::encodeTrueColour(pixels, 2, 1, 24);
  const Bytes expected = {0,    0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x30,
                          0x33, 0x22, 0x11, 0x66, 0x55, 0x44};
  EXPECT_EQ(bytes, expected);
}

TEST(TgaWriter, ThirtyTwoBitCarriesAlphaAndEightAlphaBits) {
  const Bytes bytes = tga::encodeTrueColour({0x80A0B0C0u}, 1, 1, 32);
  ASSERT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes[17], 0x38);
  EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.end()), (Bytes{0xC0, 0xB0, 0xA0, 0x80}));
}

TEST(TgaWriter, SixteenBitPacksFiveBitChannelsAndAttribute) {
  // red 0xF8 -> 31, green 0x40 -> 8, blue 0x08 -> 1; alpha 0x80 sets the attribute bit.
  const Bytes opaque = tga::encodeTrueColour({0x80F84008u}, 1, 1, 16);
  const unsigned word = (1u << 15) | (31u << 10) | (8u << 5) | 1u;
  ASSERT_EQ(opaque.size(), 20u);
  EXPECT_EQ(opaque[17], 0x31);
  EXPECT_EQ(opaque[18], word & 0xFF);
  EXPECT_EQ(opaque[19], word >> 8);
  const Bytes clear = tga::encodeTrueColour({0x7FF84008u}, 1, 1, 16);
  EXPECT_EQ(clear[19], (word >> 8) & 0x7F);
}

TEST(TgaWriter, BottomUpStoresLastRowFirstWithoutMark) {
  tga::WriteOptions options;
  options.rowOrder = tga::RowOrder::BottomUp;
  const Bytes bytes = tga::encodeTrueColour({0xFF000001u, 0xFF000002u}, 1, 2, 24, options);
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes[17], 0x00);
  EXPECT_EQ(bytes[18], 0x02);
  EXPECT_EQ(bytes[21], 0x01);
}

TEST(TgaWriter, TopDownMarkChoices) {
  const struct {
    tga::TopDownMark mark;
    std::uint8_t descriptor;
  } cases[] = {{tga::TopDownMark::Bits4And5, 0x30}, {tga::TopDownMark::Bit4Only, 0x10}, {tga::TopDownMark::Bit5Only, 0x20}};
  for (const auto& c : cases) {
    tga::WriteOptions options;
    options.topDownMark = c.mark;
    EXPECT_EQ(tga::encodeTrueColour({0u}, 1, 1, 24, options)[17], c.descriptor);
  }
}

TEST(TgaWriter, ColourMappedWritesIdMapAndIndices) {
  tga::WriteOptions options;
  options.imageId = "ab";
  options.colourMapOrigin = 3;
  const Bytes bytes = tga::encodeColourMapped({3, 4}, 2, 1, {0xFF0000FFu, 0xFF00FF00u}, 24, options);
  const Bytes expected = {2,   1,   1,   3, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x30, 'a', 'b',
                          0xFF, 0,  0,   0, 0xFF, 0, 3, 4};
  EXPECT_EQ(bytes, expected);
}

TEST(TgaWriter, FifteenBitEntriesNeverSetAttribute) {
  const Bytes bytes = tga::encodeColourMapped({0}, 1, 1, {0xFFFFFFFFu}, 15);
  ASSERT_EQ(bytes.size(), 18u + 2u + 1u);
  EXPECT_EQ(bytes[18], 0xFF);
  EXPECT_EQ(bytes[19], 0x7F);
}

TEST(TgaWriter, RefusesUnusableArguments) {
  EXPECT_TRUE(tga::encodeTrueColour({0u}, 1, 1, 8).empty());
  EXPECT_TRUE(tga::encodeTrueColour({0u}, 2, 1, 24).empty());
  EXPECT_TRUE(tga::encodeTrueColour({}, 0, 0, 24).empty());
  EXPECT_TRUE(tga::encodeColourMapped({0}, 1, 1, {}, 24).empty());
  EXPECT_TRUE(tga::encodeColourMapped({0}, 1, 1, {0u}, 8).empty());
}

}  // namespace
