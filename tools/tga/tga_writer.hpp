// Writes uncompressed Truevision TGA pictures byte for byte, for the test fixtures and
// the data generator.
//
// Two kinds of file:
//   - true colour (image type 2) at 16, 24 or 32 bits a pixel, from ARGB8888 words
//     (blue in bits 0-7, green 8-15, red 16-23, alpha 24-31);
//   - colour-mapped (image type 1), 8-bit indices into a colour map whose entries are
//     15, 16, 24 or 32 bits wide, the colour map given as ARGB8888 words.
//
// Pixels are always passed top row first, `width` words (or indices) a row with no gap;
// the writer stores them in the row order that the options ask for.
//
// Bytes written:
//   - 16 and 15 bits: 5 bits each of red, green, blue (red highest, blue lowest), each the
//     top five bits of the 8-bit channel; bit 15 is the attribute bit, set when the alpha
//     byte is 0x80 or more (15-bit colour-map entries always leave it clear).
//   - 24 bits: blue, green, red.  32 bits: blue, green, red, alpha.
//   - Image descriptor: the low four bits hold the alpha bits a pixel carries (8 for 32
//     bits, 1 for 16 bits, else 0); a top-down file sets bit 4 (value 16) and bit 5
//     (value 32) by default, or only one of them on request; a bottom-up file sets
//     neither.
//   - No footer, no extension area. The same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tga {

enum class RowOrder {
  TopDown,   // the top row is stored first
  BottomUp,  // the bottom row is stored first
};

// Which image-descriptor bits mark a top-down file.
enum class TopDownMark {
  Bits4And5,  // value 48
  Bit4Only,   // value 16
  Bit5Only,   // value 32
};

struct WriteOptions {
  RowOrder rowOrder = RowOrder::TopDown;
  TopDownMark topDownMark = TopDownMark::Bits4And5;
  // Image identification field, written right after the header (at most 255 bytes).
  std::string imageId;
  // Colour-mapped files only: the index of the colour map's first entry. Indices below
  // it name no entry.
  int colourMapOrigin = 0;
};

// Encodes a true-colour picture. `bitsPerPixel` is 16, 24 or 32; `pixels` holds
// width x height ARGB8888 words, top row first. Empty on unusable arguments (size
// outside 1..65535, another depth, too few pixels).
std::vector<std::uint8_t> encodeTrueColour(const std::vector<std::uint32_t>& pixels, int width, int height,
                                           int bitsPerPixel, const WriteOptions& options = {});

// Encodes a colour-mapped picture: `indices` holds width x height bytes, top row first;
// `colourMap` holds the entries, ARGB8888, written at `entryBits` (15, 16, 24 or 32)
// each. Entry k of `colourMap` is the colour of index options.colourMapOrigin + k.
// Indices are written as given, in range or not. Empty on unusable arguments.
std::vector<std::uint8_t> encodeColourMapped(const std::vector<std::uint8_t>& indices, int width, int height,
                                             const std::vector<std::uint32_t>& colourMap, int entryBits,
                                             const WriteOptions& options = {});

// Writes bytes to a file, replacing it. False if the file cannot be written or `bytes`
// is empty.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tga
