// Reading TGA pictures into surfaces and converting them to ARGB8888: every supported
// type and depth, the row-order marks, free and console layouts, header fields that move
// the data, and the refusals that leave an invalid surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "picture_test_support.hpp"
#include "platform/picture_tga.hpp"
#include "platform/surface.hpp"
#include "tga/tga_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// Channel values that survive narrowing to five bits and widening back, so one set of
// pixels serves every depth; the alpha bytes tell the depths' alpha rules apart.
const Pixels kSixColours = {0xFF21FF00u, 0x80844263u, 0xFFC60021u, 0x00FF0084u, 0xFF000000u, 0x7F63C6FFu};

// How a depth's stored alpha is expected to come out as eight bits: unchanged, forced to 0xFF, or
// 0x00 or 0xFF from a single bit.
enum class AlphaRule { Kept, Opaque, AttributeBit };

// Builds the expected pixels from the source ones, in the same order and number; the colour bits
// pass through untouched because the chosen colours survive every depth.
Pixels withAlphaRule(const Pixels& pixels, AlphaRule rule) {
  Pixels out;
  for (std::uint32_t p : pixels) {
    const std::uint32_t colour = p & 0x00FFFFFFu;
    switch (rule) {
      case AlphaRule::Kept: out.push_back(p); break;
      case AlphaRule::Opaque: out.push_back(colour | 0xFF000000u); break;
      // One bit can hold just the top bit of the alpha byte, so 0x80 is the dividing line:
      // 0x80844263 is expected as 0xFF844263, while 0x7F63C6FF, one step below it, becomes
      // 0x0063C6FF.
      case AlphaRule::AttributeBit: out.push_back(colour | ((p >> 24) >= 0x80u ? 0xFF000000u : 0u)); break;
    }
  }
  return out;
}

// Ties one file depth to the surface format it must load in, before any conversion, and to what
// must become of its alpha.
struct DepthCase {
  const char* name;
  bool colourMapped;
  int bits;  // pixel bits of a true-colour file, entry bits of a colour map
  Format ownFormat;
  AlphaRule alpha;
};

// Colour-mapped files load as Indexed8 whatever their entry size, so for them the bits affect the
// colour map alone. The 15-bit and 16-bit maps differ in alpha: the former has no attribute bit
// and comes out opaque.
const DepthCase kDepths[] = {
    {"true16", false, 16, Format::ARGB1555, AlphaRule::AttributeBit},
    {"true24", false, 24, Format::RGB888, AlphaRule::Opaque},
    {"true32", false, 32, Format::ARGB8888, AlphaRule::Kept},
    {"mapped15", true, 15, Format::Indexed8, AlphaRule::Opaque},
    {"mapped16", true, 16, Format::Indexed8, AlphaRule::AttributeBit},
    {"mapped24", true, 24, Format::Indexed8, AlphaRule::Opaque},
    {"mapped32", true, 32, Format::Indexed8, AlphaRule::Kept},
};

// A picture of the depth whose pixels are `pixels` (at most 256 distinct values for
// colour-mapped files, which get one entry per pixel).
Bytes encodeAtDepth(const DepthCase& depth, const Pixels& pixels, int width, int height, const tga::WriteOptions& options = {}) {
  if (!depth.colourMapped) return tga::encodeTrueColour(pixels, width, height, depth.bits, options);
  Bytes indices;
  // Equal colours are not merged, so pixel i uses entry i, numbered from the map's origin: with an
  // origin of 7, two pixels get the indices 7 and 8. The cast to a byte means origin plus pixel
  // count must not exceed 256, or indices wrap round to wrong entries.
  for (std::size_t i = 0; i < pixels.size(); ++i) indices.push_back(static_cast<std::uint8_t>(options.colourMapOrigin + static_cast<int>(i)));
  return tga::encodeColourMapped(indices, width, height, pixels, depth.bits, options);
}

TEST(PictureReader, EveryTypeAndDepthLoadsInItsOwnFormatAndConverts) {
  for (const DepthCase& depth : kDepths) {
    SCOPED_TRACE(depth.name);
    const std::string path = writeTemporaryPicture(std::string(depth.name) + ".tga", encodeAtDepth(depth, kSixColours, 3, 2));
    Surface picture;
    picture.loadPicture(nullptr, path.c_str(), kFreeLayout);
    ASSERT_TRUE(picture.valid());
    // Format and palette are checked before convert, since conversion replaces both.
    EXPECT_EQ(picture.format(), depth.ownFormat);
    EXPECT_EQ(picture.width(), 3);
    EXPECT_EQ(picture.height(), 2);
    const Pixels expected = withAlphaRule(kSixColours, depth.alpha);
    // The palette is already widened to ARGB8888 with the alpha rule applied at loading, so it
    // must equal the expected pixels entry for entry.
    if (depth.colourMapped) {
      ASSERT_EQ(picture.paletteSize(), 6);
      EXPECT_EQ(Pixels(picture.palette(), picture.palette() + 6), expected);
    }
    ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
    EXPECT_EQ(picture.format(), Format::ARGB8888);
    EXPECT_EQ(allPixels(picture), expected);
  }
}

TEST(PictureReader, SixteenBitChannelsWidenToEightBits) {
  // Two raw 16-bit words: attribute set, red 31, green 1, blue 16; attribute clear,
  // red 0, green 30, blue 2.
  Bytes bytes = tga::encodeTrueColour({0u, 0u}, 2, 1, 16);
  // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, with the attribute in bit 15.
  // The first word is therefore 0xFC30 and the second 0x03C2.
  const unsigned first = 0x8000u | (31u << 10) | (1u << 5) | 16u;
  const unsigned second = (30u << 5) | 2u;
  // The file has no image id and no colour map, so its pixels follow the 18-byte header directly,
  // low byte first. Patching them here feeds the reader exact words without relying on the
  // writer's own narrowing.
  bytes[18] = first & 0xFF;
  bytes[19] = first >> 8;
  bytes[20] = second & 0xFF;
  bytes[21] = second >> 8;
  Surface picture;
  ASSERT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), kFreeLayout, picture));
  ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
  // The expected values match repeating a channel's top three bits below its five: 31 gives 0xFF,
  // 1 gives 0x08, 16 gives 128 + 4 = 0x84, 30 gives 240 + 7 = 0xF7 and 2 gives 0x10.
  EXPECT_EQ(pixelAt(picture, 0, 0), 0xFFFF0884u);
  EXPECT_EQ(pixelAt(picture, 1, 0), 0x0000F710u);
}

// A way of marking the row order in the file, with the order the reader must conclude from it;
// fileTopDown feeds the expected sign of the pitch.
struct OrderCase {
  const char* name;
  tga::RowOrder order;
  tga::TopDownMark mark;
  bool fileTopDown;
};

// Either descriptor bit alone is enough for top-down; a file is taken as bottom-up when both are
// clear.
const OrderCase kOrders[] = {
    {"bit 4", tga::RowOrder::TopDown, tga::TopDownMark::Bit4Only, true},
    {"bit 5", tga::RowOrder::TopDown, tga::TopDownMark::Bit5Only, true},
    {"bits 4 and 5", tga::RowOrder::TopDown, tga::TopDownMark::Bits4And5, true},
    {"neither bit", tga::RowOrder::BottomUp, tga::TopDownMark::Bits4And5, false},
};

TEST(PictureReader, RowOrderMarksAndLayoutsGiveUprightPicturesWithTheRightPitch) {
  // Two columns, three rows, each row its own colours.
  const Pixels rows = {0xFF000021u, 0xFF000042u, 0xFF002100u, 0xFF004200u, 0xFF210000u, 0xFF420000u};
  for (const DepthCase& depth : kDepths) {
    for (const OrderCase& order : kOrders) {
      for (const bool console : {false, true}) {
        SCOPED_TRACE(std::string(depth.name) + ", " + order.name + (console ? ", console layout" : ", free layout"));
        tga::WriteOptions options;
        options.rowOrder = order.order;
        options.topDownMark = order.mark;
        const Bytes bytes = encodeAtDepth(depth, rows, 2, 3, options);
        Surface picture;
        ASSERT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), console ? kConsoleLayout : kFreeLayout, picture));
        // The console layout gives a positive pitch whatever the file's order, whereas the free
        // layout keeps the file's order and shows bottom-up rows by a negative pitch. A bottom-up
        // true24 picture in the free layout has -2 * 3 = -6, and -8 once converted.
        const int sign = console || order.fileTopDown ? 1 : -1;
        EXPECT_EQ(picture.pitch(), sign * 2 * bytesPerPixel(depth.ownFormat));
        ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
        EXPECT_EQ(picture.pitch(), sign * 2 * 4);
        // allPixels steps by the signed pitch from the top row, so the same upright picture is
        // expected in every combination.
        EXPECT_EQ(allPixels(picture), withAlphaRule(rows, depth.alpha));
      }
    }
  }
}

TEST(PictureReader, ExplicitOrientationAndRowGapAreHonoured) {
  const Pixels rows = {0xFF000001u, 0xFF000002u, 0xFF000003u};
  const Bytes bytes = tga::encodeTrueColour(rows, 1, 3, 24);
  Surface bottomUp;
  // The same bytes are decoded twice here, so the layout alone decides the direction: 21 as its
  // second value gives a negative pitch, 20 a positive one.
  ASSERT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), SurfaceLayout{30, 21, -1, -1}, bottomUp));
  EXPECT_EQ(bottomUp.pitch(), -3);
  ASSERT_EQ(bottomUp.convert(Format::ARGB8888), 1);
  EXPECT_EQ(bottomUp.pitch(), -4);
  EXPECT_EQ(allPixels(bottomUp), rows);

  Surface gapped;
  ASSERT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), SurfaceLayout{30, 20, 12, 10}, gapped));
  // The row gap is counted in bytes and is not scaled by conversion: a one-pixel row goes from 3 +
  // 12 = 15 to 4 + 12 = 16.
  EXPECT_EQ(gapped.pitch(), 3 + 12);
  ASSERT_EQ(gapped.convert(Format::ARGB8888), 1);
  EXPECT_EQ(gapped.pitch(), 4 + 12);
  EXPECT_EQ(allPixels(gapped), rows);
}

TEST(PictureReader, LayoutArgumentsItCannotHonourLeaveAnInvalidSurface) {
  const Bytes bytes = tga::encodeTrueColour({0xFF000001u}, 1, 1, 24);
  // Each entry departs from {30, -1, -1, -1} in one value, so a refusal points at one field. The
  // row gap, the third value, is tried both below and far above what is taken.
  const SurfaceLayout unusable[] = {{31, -1, -1, -1}, {30, 22, -1, -1}, {30, -1, -1, 11}, {30, -1, -2, -1}, {30, -1, 5000, -1}};
  for (const SurfaceLayout& layout : unusable) {
    Surface picture;
    EXPECT_FALSE(decodeTgaPicture(bytes.data(), bytes.size(), layout, picture));
    EXPECT_FALSE(picture.valid());
  }
}

TEST(PictureReader, ImageIdColourMapOriginAndUnusedColourMapAreSkipped) {
  tga::WriteOptions withId;
  withId.imageId = "a picture with a name";
  const Bytes named = tga::encodeTrueColour({0xFF123456u, 0xFF654321u}, 2, 1, 24, withId);
  Surface picture;
  ASSERT_TRUE(decodeTgaPicture(named.data(), named.size(), kFreeLayout, picture));
  ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
  EXPECT_EQ(allPixels(picture), (Pixels{0xFF123456u, 0xFF654321u}));

  tga::WriteOptions fromSeven;
  fromSeven.colourMapOrigin = 7;
  const Bytes mapped = tga::encodeColourMapped({8, 7}, 2, 1, {0xFF0000AAu, 0xFF0000BBu}, 24, fromSeven);
  ASSERT_TRUE(decodeTgaPicture(mapped.data(), mapped.size(), kFreeLayout, picture));
  // The palette covers the unused indices below the origin too, 7 + 2 = 9 entries, so the file's
  // indices work unshifted: 8 finds the second colour and 7 the first.
  EXPECT_EQ(picture.paletteSize(), 9);
  EXPECT_EQ(picture.palette()[7], 0xFF0000AAu);
  ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
  EXPECT_EQ(allPixels(picture), (Pixels{0xFF0000BBu, 0xFF0000AAu}));
  // A converted surface no longer has a palette.
  EXPECT_EQ(picture.palette(), nullptr);

  // A true-colour file carrying a two-entry colour map that its pixels do not use.
  Bytes withMap = tga::encodeTrueColour({0xFF010203u}, 1, 1, 24);
  // Header byte 1 announces a colour map, byte 5 is the low byte of its length and byte 7 its
  // entry size. Two entries of 24 bits make the six filler bytes inserted at offset 18, and a
  // reader that did not skip them would return 0x090909 as the colour.
  withMap[1] = 1;
  withMap[5] = 2;
  withMap[7] = 24;
  withMap.insert(withMap.begin() + 18, {9, 9, 9, 9, 9, 9});
  ASSERT_TRUE(decodeTgaPicture(withMap.data(), withMap.size(), kFreeLayout, picture));
  ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
  EXPECT_EQ(pixelAt(picture, 0, 0), 0xFF010203u);
}

TEST(PictureReader, BytesAfterThePixelsAreAllowed) {
  Bytes bytes = tga::encodeTrueColour({0xFF010203u}, 1, 1, 32);
  const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  // sizeof counts the leading zeros and the terminating one, 26 bytes in all; a string length
  // would stop at the first zero.
  bytes.insert(bytes.end(), footer, footer + sizeof footer);
  Surface picture;
  EXPECT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), kFreeLayout, picture));
}

TEST(PictureReader, SidesBeyondTheSurfaceLimitAreRefused) {
  for (const int width : {16384, 16385}) {
    // A colour-mapped row needs one byte a pixel and here a single map entry, which keeps the file
    // small at the largest side.
    const Bytes bytes = tga::encodeColourMapped(Bytes(static_cast<std::size_t>(width), 0), width, 1, {0xFF000000u}, 24);
    Surface picture;
    EXPECT_EQ(decodeTgaPicture(bytes.data(), bytes.size(), kFreeLayout, picture), width == 16384) << width;
  }
}

TEST(PictureReader, UnreadablePathsLeaveAnInvalidSurface) {
  const std::string good = writeTemporaryPicture("good.tga", tga::encodeTrueColour({0xFF000001u}, 1, 1, 24));
  const std::string missing = temporaryPicturePath("does_not_exist.tga");
  // Clears away a file left under this name, which would make the path readable; removing nothing
  // is not an error.
  std::filesystem::remove(missing);
  const std::string directory = temporaryPicturePath("a_directory.tga");
  std::filesystem::create_directories(directory);
  struct Unreadable {
    const char* path;
    const char* problem;
  };
  for (const Unreadable u : {Unreadable{missing.c_str(), "missing"},
                             Unreadable{directory.c_str(), "unreadable: Is a directory"},
                             Unreadable{nullptr, "no file named"}}) {
    Surface picture;
    // Starts from a good picture each time, so the checks below show that a failed load clears the
    // surface rather than leaving it as it was.
    picture.loadPicture(nullptr, good.c_str(), kFreeLayout);
    ASSERT_TRUE(picture.valid());
    EXPECT_EQ(picture.problem(), "");
    picture.loadPicture(nullptr, u.path, kFreeLayout);  // a failed read replaces the old picture
    EXPECT_FALSE(picture.valid());
    EXPECT_EQ(picture.lock(), nullptr);
    EXPECT_EQ(picture.convert(Format::ARGB8888), 0);
    EXPECT_EQ(picture.problem(), u.problem);
  }
}

// A refused picture says why in words that name the kind of trouble.
TEST(PictureReader, RefusalsSayWhy) {
  // The common base is 18 header bytes and two 3-byte pixels, 24 bytes in all; each case spoils
  // one thing in a copy of it.
  const Bytes rgb = tga::encodeTrueColour({0xFF010203u, 0xFF040506u}, 2, 1, 24);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* problem;
  };
  Bytes runLength = rgb, grey = rgb, eightBits = rgb, wide = rgb;
  // Byte 2 is the image type, byte 16 the bits a pixel, and bytes 12 and 13 the width, low byte
  // first.
  runLength[2] = 10;
  grey[2] = 3;
  eightBits[16] = 8;
  wide[12] = 0;
  wide[13] = 0x41;  // 16 640 pixels across
  const Case cases[] = {
      {"header cut", Bytes(rgb.begin(), rgb.begin() + 10),
       "not an uncompressed TGA picture of a supported type: shorter than a TGA header"},
      {"run-length coded", runLength,
       "not an uncompressed TGA picture of a supported type: run-length coded (type 10)"},
      {"grey", grey, "not an uncompressed TGA picture of a supported type: grey scale (type 3)"},
      {"8-bit true colour", eightBits,
       "not an uncompressed TGA picture of a supported type: true colour of 8 bits a pixel"},
      {"too wide", wide,
       "not an uncompressed TGA picture of a supported type: 16640 x 1 pixels, where sides of 1 to 16384 are taken"},
      {"cut", Bytes(rgb.begin(), rgb.end() - 1), "cut short: 23 bytes, where its header describes 24"},
  };
  // Loading from a file and decoding from memory must refuse with the same words.
  for (const Case& c : cases) {
    Surface fromFile;
    fromFile.loadPicture(nullptr, writeTemporaryPicture("refused.tga", c.bytes).c_str(), kFreeLayout);
    EXPECT_EQ(fromFile.problem(), c.problem) << c.what;
    Surface fromMemory;
    std::string problem;
    EXPECT_FALSE(decodeTgaPicture(c.bytes.data(), c.bytes.size(), kFreeLayout, fromMemory, &problem));
    EXPECT_EQ(problem, c.problem) << c.what;
  }
}

TEST(SurfaceConvert, RefusesWhatItCannotDoAndKeepsTheSurface) {
  Surface invalid;
  EXPECT_EQ(invalid.convert(Format::ARGB8888), 0);

  const Bytes bytes = tga::encodeTrueColour({0xFF010203u}, 1, 1, 24);
  Surface picture;
  ASSERT_TRUE(decodeTgaPicture(bytes.data(), bytes.size(), kFreeLayout, picture));
  EXPECT_EQ(picture.convert(Format::RGB888), 1);  // already in that format
  ASSERT_EQ(picture.convert(Format::ARGB8888), 1);
  EXPECT_EQ(picture.convert(Format::ARGB8888), 1);
  // Neither refusal may touch the surface: the format and the pixel are checked again afterwards.
  EXPECT_EQ(picture.convert(Format::ARGB1555), 0);
  EXPECT_EQ(picture.convert(Format::Invalid), 0);
  EXPECT_EQ(picture.format(), Format::ARGB8888);
  EXPECT_EQ(pixelAt(picture, 0, 0), 0xFF010203u);

  Surface blankIndexed;  // colour-mapped but without a colour map: nothing to convert by
  ASSERT_TRUE(blankIndexed.createBlank(nullptr, 2, 2, Format::Indexed8, kFreeLayout));
  EXPECT_EQ(blankIndexed.convert(Format::ARGB8888), 0);
  EXPECT_EQ(blankIndexed.format(), Format::Indexed8);
}

}  // namespace
