// Builds the reader's corpus from the TGA writer's files, damaged where a case asks.
#include "corpus_cases.hpp"

#include "tga/tga_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Header offsets of the fields the damaged cases change.
constexpr std::size_t kIdLength = 0;
constexpr std::size_t kColourMapType = 1;
constexpr std::size_t kImageType = 2;
constexpr std::size_t kMapOrigin = 3;
constexpr std::size_t kMapLength = 5;
constexpr std::size_t kMapEntryBits = 7;
constexpr std::size_t kWidth = 12;
constexpr std::size_t kHeight = 14;
constexpr std::size_t kPixelBits = 16;

void put16(Bytes& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint32_t> gradient(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x * 40) << 16 | static_cast<std::uint32_t>(y * 60) << 8 |
                       static_cast<std::uint32_t>((x + y) * 20));
    }
  }
  return pixels;
}

Bytes trueColour(int bits, tga::RowOrder order = tga::RowOrder::TopDown) {
  tga::WriteOptions options;
  options.rowOrder = order;
  return tga::encodeTrueColour(gradient(4, 3), 4, 3, bits, options);
}

Bytes colourMapped(int entryBits, int origin = 0) {
  tga::WriteOptions options;
  options.colourMapOrigin = origin;
  const std::uint8_t o = static_cast<std::uint8_t>(origin);
  const Bytes indices = {o, static_cast<std::uint8_t>(o + 1), static_cast<std::uint8_t>(o + 2), o,
                         static_cast<std::uint8_t>(o + 2), static_cast<std::uint8_t>(o + 1)};
  return tga::encodeColourMapped(indices, 3, 2, {0xFF102030u, 0x80405060u, 0xFF708090u}, entryBits, options);
}

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes with16(Bytes bytes, std::size_t at, unsigned value) {
  put16(bytes, at, value);
  return bytes;
}

Bytes cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

}  // namespace

std::vector<CorpusCase> pictureCorpus() {
  const Bytes rgb24 = trueColour(24);
  const Bytes mapped24 = colourMapped(24);
  tga::WriteOptions withId;
  withId.imageId = "corpus picture";
  withId.rowOrder = tga::RowOrder::BottomUp;

  std::vector<CorpusCase> cases = {
      {"good_true16.tga", trueColour(16), true},
      {"good_true24_bottom_up.tga", trueColour(24, tga::RowOrder::BottomUp), true},
      {"good_true32.tga", trueColour(32), true},
      {"good_mapped15.tga", colourMapped(15), true},
      {"good_mapped16_origin.tga", colourMapped(16, 7), true},
      {"good_mapped24.tga", mapped24, true},
      {"good_mapped32.tga", colourMapped(32), true},
      {"good_image_id.tga", tga::encodeTrueColour(gradient(2, 2), 2, 2, 24, withId), true},

      {"bad_empty.tga", {}, false},
      {"bad_header_cut.tga", cut(rgb24, 10), false},
      {"bad_pixels_cut.tga", cut(rgb24, rgb24.size() - 1), false},
      {"bad_colour_map_cut.tga", cut(mapped24, 18 + 5), false},
      {"bad_image_id_longer_than_file.tga", with(rgb24, kIdLength, 200), false},
      {"bad_height_beyond_file.tga", with16(rgb24, kHeight, 4), false},
      {"bad_map_length_beyond_file.tga", with16(mapped24, kMapLength, 60), false},
      {"bad_rle_mapped.tga", with(mapped24, kImageType, 9), false},
      {"bad_rle_true_colour.tga", with(rgb24, kImageType, 10), false},
      {"bad_rle_grey.tga", with(with(rgb24, kImageType, 11), kPixelBits, 8), false},
      {"bad_no_image.tga", with(rgb24, kImageType, 0), false},
      {"bad_grey.tga", with(with(rgb24, kImageType, 3), kPixelBits, 8), false},
      {"bad_unknown_type.tga", with(rgb24, kImageType, 33), false},
      {"bad_true_colour_8_bits.tga", with(rgb24, kPixelBits, 8), false},
      {"bad_true_colour_15_bits.tga", with(trueColour(16), kPixelBits, 15), false},
      {"bad_true_colour_31_bits.tga", with(trueColour(32), kPixelBits, 31), false},
      {"bad_mapped_16_bit_indices.tga", with(mapped24, kPixelBits, 16), false},
      {"bad_mapped_entry_8_bits.tga", with(mapped24, kMapEntryBits, 8), false},
      {"bad_mapped_without_map.tga", with(mapped24, kColourMapType, 0), false},
      {"bad_mapped_map_length_0.tga", with16(mapped24, kMapLength, 0), false},
      {"bad_colour_map_type_2.tga", with(mapped24, kColourMapType, 2), false},
      {"bad_zero_width.tga", with16(rgb24, kWidth, 0), false},
      {"bad_zero_height.tga", with16(rgb24, kHeight, 0), false},
      {"bad_absurd_size.tga", with16(with16(rgb24, kWidth, 65535), kHeight, 65535), false},
      {"bad_index_above_map.tga", with(mapped24, mapped24.size() - 1, 3), false},
      {"bad_index_below_origin.tga", with(colourMapped(24, 7), mapped24.size() - 1, 6), false},
      {"bad_map_origin_beyond_indices.tga", with16(mapped24, kMapOrigin, 256), false},
  };
  return cases;
}
