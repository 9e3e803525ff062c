// Byte-exact encoding of uncompressed TGA pictures (true colour and colour-mapped).
#include "tga_writer.hpp"

#include <cstdio>

namespace tga {
namespace {

// Builds uncompressed TGA files in memory, either from ARGB words or from 8-bit indices with a
// colour map. Both encoders check their arguments first and return an empty vector on a refusal,
// then fill a Header, write it with the image id, and append the picture row by row. Pixels and
// colour-map entries share one colour packer, and the row order in the options decides both the
// descriptor bits and which source row is read next, so the two must stay in step.
constexpr int kHeaderBytes = 18;
constexpr int kMaxSide = 65535;

void putLittle16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}

// Appends one ARGB8888 colour at the given width in bits (15, 16, 24 or 32).
void putColour(std::vector<std::uint8_t>& out, std::uint32_t argb, int bits) {
  const unsigned blue = argb & 0xFFu;
  const unsigned green = (argb >> 8) & 0xFFu;
  const unsigned red = (argb >> 16) & 0xFFu;
  const unsigned alpha = argb >> 24;
  switch (bits) {
    case 15:
    case 16: {
      // Each channel drops its low three bits. Opaque 0xFFFF8000 gives 31, 16 and 0, which pack to
      // 0x7E00; at 16 bits the alpha of 0xFF also sets the top bit, making 0xFE00, stored as 00
      // FE.
      unsigned word = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
      if (bits == 16 && alpha >= 0x80u) word |= 0x8000u;
      putLittle16(out, word);
      break;
    }
    case 24:
      out.push_back(static_cast<std::uint8_t>(blue));
      out.push_back(static_cast<std::uint8_t>(green));
      out.push_back(static_cast<std::uint8_t>(red));
      break;
    default:
      out.push_back(static_cast<std::uint8_t>(blue));
      out.push_back(static_cast<std::uint8_t>(green));
      out.push_back(static_cast<std::uint8_t>(red));
      out.push_back(static_cast<std::uint8_t>(alpha));
      break;
  }
}

// The mark is looked at only for top-down files. A 32-bit top-down picture with both bits marked
// gives 8 | 0x30 = 0x38, and the same picture stored bottom-up gives 0x08.
std::uint8_t descriptorByte(int alphaBits, const WriteOptions& options) {
  unsigned descriptor = static_cast<unsigned>(alphaBits) & 0x0Fu;
  if (options.rowOrder == RowOrder::TopDown) {
    switch (options.topDownMark) {
      case TopDownMark::Bits4And5: descriptor |= 0x30u; break;
      case TopDownMark::Bit4Only: descriptor |= 0x10u; break;
      case TopDownMark::Bit5Only: descriptor |= 0x20u; break;
    }
  }
  return static_cast<std::uint8_t>(descriptor);
}

struct Header {
  int colourMapType = 0;
  int imageType = 0;
  int colourMapOrigin = 0;
  int colourMapLength = 0;
  int colourMapEntryBits = 0;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::uint8_t descriptor = 0;
};

// The order of these pushes is the file layout. The fields before the id add up to kHeaderBytes,
// 18, and the id's length has a single byte, which is why both encoders refuse an id over 255
// bytes.
void putHeader(std::vector<std::uint8_t>& out, const Header& header, const std::string& imageId) {
  out.push_back(static_cast<std::uint8_t>(imageId.size()));
  out.push_back(static_cast<std::uint8_t>(header.colourMapType));
  out.push_back(static_cast<std::uint8_t>(header.imageType));
  putLittle16(out, static_cast<unsigned>(header.colourMapOrigin));
  putLittle16(out, static_cast<unsigned>(header.colourMapLength));
  out.push_back(static_cast<std::uint8_t>(header.colourMapEntryBits));
  putLittle16(out, 0);  // x origin
  putLittle16(out, 0);  // y origin
  putLittle16(out, static_cast<unsigned>(header.width));
  putLittle16(out, static_cast<unsigned>(header.height));
  out.push_back(static_cast<std::uint8_t>(header.bitsPerPixel));
  out.push_back(header.descriptor);
  out.insert(out.end(), imageId.begin(), imageId.end());
}

// The sides must fit the header's 16-bit fields. Bounding them before the product also keeps it
// from overflowing: 65535 x 65535 is 4294836225, still below 2^32. A buffer with more pixels than
// needed is accepted and the surplus ignored.
bool usableSize(int width, int height, std::size_t available) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  return available >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Source row read for the n-th stored row.
int sourceRow(int storedRow, int height, const WriteOptions& options) {
  // Bottom-up files read the source backwards: at height 200, stored row 0 comes from row 199 and
  // stored row 199 from row 0.
  return options.rowOrder == RowOrder::TopDown ? storedRow : height - 1 - storedRow;
}

}  // namespace

std::vector<std::uint8_t> encodeTrueColour(const std::vector<std::uint32_t>& pixels, int width, int height,
                                           int bitsPerPixel, const WriteOptions& options) {
  std::vector<std::uint8_t> out;
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return out;
  if (!usableSize(width, height, pixels.size()) || options.imageId.size() > 255) return out;

  Header header;
  header.imageType = 2;
  header.width = width;
  header.height = height;
  header.bitsPerPixel = bitsPerPixel;
  header.descriptor = descriptorByte(bitsPerPixel == 32 ? 8 : bitsPerPixel == 16 ? 1 : 0, options);
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  out.reserve(kHeaderBytes + options.imageId.size() + pixelCount * static_cast<std::size_t>(bitsPerPixel / 8));
  putHeader(out, header, options.imageId);
  for (int stored = 0; stored < height; ++stored) {
    const std::size_t rowStart = static_cast<std::size_t>(sourceRow(stored, height, options)) * static_cast<std::size_t>(width);
    for (int column = 0; column < width; ++column) putColour(out, pixels[rowStart + static_cast<std::size_t>(column)], bitsPerPixel);
  }
  return out;
}

std::vector<std::uint8_t> encodeColourMapped(const std::vector<std::uint8_t>& indices, int width, int height,
                                             const std::vector<std::uint32_t>& colourMap, int entryBits,
                                             const WriteOptions& options) {
  std::vector<std::uint8_t> out;
  if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) return out;
  if (!usableSize(width, height, indices.size()) || options.imageId.size() > 255) return out;
  // The entry count goes into a 16-bit header field, so 65536 entries would be written as 0.
  if (colourMap.empty() || colourMap.size() > 65535) return out;
  if (options.colourMapOrigin < 0 || options.colourMapOrigin > 65535) return out;

  Header header;
  header.colourMapType = 1;
  header.imageType = 1;
  header.colourMapOrigin = options.colourMapOrigin;
  header.colourMapLength = static_cast<int>(colourMap.size());
  // The width is recorded as given: 15 stays 15 here, although putColour spends two whole bytes on
  // such an entry.
  header.colourMapEntryBits = entryBits;
  header.width = width;
  header.height = height;
  header.bitsPerPixel = 8;
  header.descriptor = descriptorByte(0, options);
  putHeader(out, header, options.imageId);
  for (std::uint32_t entry : colourMap) putColour(out, entry, entryBits);
  for (int stored = 0; stored < height; ++stored) {
    const std::size_t rowStart = static_cast<std::size_t>(sourceRow(stored, height, options)) * static_cast<std::size_t>(width);
    out.insert(out.end(), indices.begin() + static_cast<std::ptrdiff_t>(rowStart),
               indices.begin() + static_cast<std::ptrdiff_t>(rowStart + static_cast<std::size_t>(width)));
  }
  return out;
}

// An empty vector is what the encoders return on a refusal, so it is turned away before fopen,
// which would truncate an existing file. The close counts towards success because buffered bytes
// may fail to reach the disk only then.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace tga
