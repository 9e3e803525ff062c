// Reading of uncompressed TGA pictures: colour-mapped (type 1, 8-bit indices into a 15,
// 16, 24 or 32-bit colour map) and true colour (type 2, 16, 24 or 32 bits a pixel).
//
// Row order: a file is top-down when bit 4 (value 16) or bit 5 (value 32) of its image
// descriptor is set, bottom-up otherwise. Pictures for this presentation mark top-down
// rows with bit 4; other TGA writers mark them with bit 5, and both must load upright.
#include "platform/picture_tga.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The largest side of a picture, the same as for blank surfaces; together with the
// file-length check it bounds every allocation.
constexpr int kMaxPictureSide = 16384;
constexpr int kMaxRowGap = 4096;
constexpr int kPaletteSlots = 256;

constexpr int kTypeColourMapped = 1;
constexpr int kTypeTrueColour = 2;

constexpr unsigned kDescriptorTopDownBits = 0x10u | 0x20u;

unsigned little16(const std::uint8_t* at) { return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8); }

struct TgaLayout {
  int imageType = 0;
  int width = 0;
  int height = 0;
  int pixelBytes = 0;
  Format format = Format::Invalid;
  bool fileTopDown = false;
  int mapOrigin = 0;
  int mapLength = 0;
  int mapEntryBits = 0;
  std::size_t mapOffset = 0;
  std::size_t pixelOffset = 0;
  std::size_t requiredBytes = 0;
};

bool validMapEntryBits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// What a refused header is, for a message: set only when `why` is given, so that the
// fuzzed path builds no strings.
void refuse(std::string* why, const std::string& what) {
  if (why != nullptr) *why = "not an uncompressed TGA picture of a supported type: " + what;
}

// Reads and checks the header; false, with the reason in `why` when it is given, for
// anything this reader does not take.
bool parseHeader(const std::uint8_t* bytes, std::size_t size, TgaLayout& out, std::string* why = nullptr) {
  if (bytes == nullptr || size < kTgaHeaderBytes) {
    refuse(why, "shorter than a TGA header");
    return false;
  }
  const int idLength = bytes[0];
  const int colourMapType = bytes[1];
  out.imageType = bytes[2];
  out.mapOrigin = static_cast<int>(little16(bytes + 3));
  out.mapLength = static_cast<int>(little16(bytes + 5));
  out.mapEntryBits = bytes[7];
  out.width = static_cast<int>(little16(bytes + 12));
  out.height = static_cast<int>(little16(bytes + 14));
  const int pixelBits = bytes[16];
  out.fileTopDown = (bytes[17] & kDescriptorTopDownBits) != 0;

  if (out.width < 1 || out.height < 1 || out.width > kMaxPictureSide || out.height > kMaxPictureSide) {
    if (why != nullptr)
      refuse(why, std::to_string(out.width) + " x " + std::to_string(out.height) + " pixels, where sides of 1 to " +
                      std::to_string(kMaxPictureSide) + " are taken");
    return false;
  }
  if (colourMapType != 0 && colourMapType != 1) {
    if (why != nullptr) refuse(why, "colour-map type " + std::to_string(colourMapType));
    return false;
  }

  if (out.imageType == kTypeColourMapped) {
    if (colourMapType != 1 || out.mapLength < 1) {
      refuse(why, "colour-mapped without a colour map");
      return false;
    }
    if (pixelBits != 8) {
      if (why != nullptr) refuse(why, "colour-mapped with " + std::to_string(pixelBits) + "-bit indices");
      return false;
    }
    if (!validMapEntryBits(out.mapEntryBits)) {
      if (why != nullptr) refuse(why, "colour-map entries of " + std::to_string(out.mapEntryBits) + " bits");
      return false;
    }
    out.format = Format::Indexed8;
    out.pixelBytes = 1;
  } else if (out.imageType == kTypeTrueColour) {
    if (pixelBits == 16) {
      out.format = Format::ARGB1555;
    } else if (pixelBits == 24) {
      out.format = Format::RGB888;
    } else if (pixelBits == 32) {
      out.format = Format::ARGB8888;
    } else {
      if (why != nullptr) refuse(why, "true colour of " + std::to_string(pixelBits) + " bits a pixel");
      return false;
    }
    out.pixelBytes = pixelBits / 8;
    // A true-colour file may carry a colour map that nothing uses; it is skipped.
    if (colourMapType == 0) {
      out.mapLength = 0;
    } else if (out.mapLength > 0 && !validMapEntryBits(out.mapEntryBits)) {
      if (why != nullptr) refuse(why, "colour-map entries of " + std::to_string(out.mapEntryBits) + " bits");
      return false;
    }
  } else {
    if (why != nullptr) {
      const int type = out.imageType;
      refuse(why, type == 0                               ? std::string("no image in it (type 0)")
                  : type == 3                             ? std::string("grey scale (type 3)")
                  : type == 9 || type == 10 || type == 11 ? "run-length coded (type " + std::to_string(type) + ")"
                                                          : "image type " + std::to_string(type));
    }
    return false;
  }

  const std::size_t mapBytes = static_cast<std::size_t>(out.mapLength) * static_cast<std::size_t>((out.mapEntryBits + 7) / 8);
  out.mapOffset = kTgaHeaderBytes + static_cast<std::size_t>(idLength);
  out.pixelOffset = out.mapOffset + mapBytes;
  out.requiredBytes = out.pixelOffset + static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
                                            static_cast<std::size_t>(out.pixelBytes);
  return true;
}

// The reason for a file cut short of what its header describes.
std::string cutShort(std::size_t has, std::size_t needs) {
  return "cut short: " + std::to_string(has) + " bytes, where its header describes " + std::to_string(needs);
}

// One colour-map entry as ARGB8888. 15-bit and 24-bit entries carry no alpha and are
// opaque (0xFF); a 16-bit entry's attribute bit gives alpha 0xFF when set, 0 when clear.
std::uint32_t mapEntryColour(const std::uint8_t* at, int bits) {
  auto expand5 = [](unsigned v) { return (v << 3) | (v >> 2); };
  switch (bits) {
    case 15:
    case 16: {
      const unsigned word = little16(at);
      const unsigned alpha = bits == 15 || (word & 0x8000u) != 0 ? 0xFFu : 0u;
      return (alpha << 24) | (expand5((word >> 10) & 31u) << 16) | (expand5((word >> 5) & 31u) << 8) |
             expand5(word & 31u);
    }
    case 24:
      return 0xFF000000u | (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[1]) << 8) | at[0];
    default:
      return (static_cast<std::uint32_t>(at[3]) << 24) | (static_cast<std::uint32_t>(at[2]) << 16) |
             (static_cast<std::uint32_t>(at[1]) << 8) | at[0];
  }
}

// Storage geometry asked for by the layout arguments; false for arguments the reader
// cannot honour.
struct RowPlan {
  bool topDown = true;
  int gap = 0;
};

bool planRows(SurfaceLayout layout, bool fileTopDown, RowPlan& plan) {
  if (layout.kind != -1 && layout.kind != 30) return false;
  if (layout.layout != -1 && layout.layout != 10) return false;
  if (layout.gap < -1 || layout.gap > kMaxRowGap) return false;
  if (layout.orientation == 20) {
    plan.topDown = true;
  } else if (layout.orientation == 21) {
    plan.topDown = false;
  } else if (layout.orientation == -1) {
    plan.topDown = fileTopDown;  // the kit's choice keeps the file's row order
  } else {
    return false;
  }
  plan.gap = layout.gap < 0 ? 0 : layout.gap;
  return true;
}

}  // namespace

bool decodeTgaPicture(const std::uint8_t* bytes, std::size_t size, SurfaceLayout layout, Surface& surface,
                      std::string* problem) {
  surface.destroy();
  TgaLayout tga;
  RowPlan plan;
  if (!parseHeader(bytes, size, tga, problem)) return false;
  if (size < tga.requiredBytes) {
    if (problem != nullptr) *problem = cutShort(size, tga.requiredBytes);
    return false;
  }
  if (!planRows(layout, tga.fileTopDown, plan)) {
    if (problem != nullptr) *problem = "the surface layout asked for cannot be made";
    return false;
  }
  const auto outOfMemory = [problem] {
    if (problem != nullptr) *problem = "out of memory";
    return false;
  };

  // The colour map, indexed by pixel value; every pixel must name one of its entries.
  std::unique_ptr<std::uint32_t[]> palette;
  int paletteSize = 0;
  if (tga.format == Format::Indexed8) {
    if (tga.mapOrigin >= kPaletteSlots) {
      if (problem != nullptr)
        *problem = "its colour map starts at entry " + std::to_string(tga.mapOrigin) + ", which no 8-bit index names";
      return false;
    }
    const int entryBytes = (tga.mapEntryBits + 7) / 8;
    const int lastIndex = tga.mapOrigin + tga.mapLength;  // one past the last entry
    paletteSize = lastIndex < kPaletteSlots ? lastIndex : kPaletteSlots;
    const std::uint8_t* pixels = bytes + tga.pixelOffset;
    const std::size_t pixelCount = static_cast<std::size_t>(tga.width) * static_cast<std::size_t>(tga.height);
    for (std::size_t i = 0; i < pixelCount; ++i) {
      if (pixels[i] < tga.mapOrigin || pixels[i] >= paletteSize) {
        if (problem != nullptr)
          *problem = "a pixel names colour " + std::to_string(pixels[i]) + ", which its colour map does not hold";
        return false;
      }
    }
    palette.reset(new (std::nothrow) std::uint32_t[kPaletteSlots]());
    if (!palette) return outOfMemory();
    for (int index = tga.mapOrigin; index < paletteSize; ++index) {
      const std::size_t entry = static_cast<std::size_t>(index - tga.mapOrigin);
      palette[static_cast<std::size_t>(index)] = mapEntryColour(bytes + tga.mapOffset + entry * static_cast<std::size_t>(entryBytes), tga.mapEntryBits);
    }
  }

  const std::size_t fileRowBytes = static_cast<std::size_t>(tga.width) * static_cast<std::size_t>(tga.pixelBytes);
  const std::size_t rowBytes = fileRowBytes + static_cast<std::size_t>(plan.gap);
  const std::size_t totalBytes = rowBytes * static_cast<std::size_t>(tga.height);
  std::unique_ptr<std::uint32_t[]> storage(new (std::nothrow) std::uint32_t[(totalBytes + 3) / 4]());
  if (!storage) return outOfMemory();
  std::uint8_t* base = reinterpret_cast<std::uint8_t*>(storage.get());

  // Picture row r (0 = top) is stored at slot r of a top-down surface and at slot
  // height-1-r of a bottom-up one; the file holds it at its own position.
  const int height = tga.height;
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    const int pictureRow = tga.fileTopDown ? fileRow : height - 1 - fileRow;
    const int slot = plan.topDown ? pictureRow : height - 1 - pictureRow;
    const std::uint8_t* from = bytes + tga.pixelOffset + static_cast<std::size_t>(fileRow) * fileRowBytes;
    std::uint8_t* to = base + static_cast<std::size_t>(slot) * rowBytes;
    if (tga.format == Format::ARGB1555) {
      for (int column = 0; column < tga.width; ++column) {
        const auto word = static_cast<std::uint16_t>(little16(from + 2 * column));
        std::memcpy(to + 2 * column, &word, sizeof word);
      }
    } else if (tga.format == Format::ARGB8888) {
      for (int column = 0; column < tga.width; ++column) {
        const std::uint8_t* at = from + 4 * column;
        const std::uint32_t word = (static_cast<std::uint32_t>(at[3]) << 24) | (static_cast<std::uint32_t>(at[2]) << 16) |
                                   (static_cast<std::uint32_t>(at[1]) << 8) | at[0];
        std::memcpy(to + 4 * column, &word, sizeof word);
      }
    } else {
      std::memcpy(to, from, fileRowBytes);  // indices, or blue-green-red byte triples
    }
  }

  const int pitch = static_cast<int>(rowBytes);
  const std::ptrdiff_t topRowOffset = plan.topDown ? 0 : static_cast<std::ptrdiff_t>(rowBytes) * (height - 1);
  surface.adopt(std::move(storage), totalBytes, tga.width, height, plan.topDown ? pitch : -pitch, topRowOffset, tga.format);
  if (palette) surface.adoptPalette(std::move(palette), paletteSize);
  return surface.valid();
}

void Surface::loadPicture(Console* console, const char* path, SurfaceLayout layout) {
  destroy();
  console_ = console;
  if (path == nullptr) {
    problem_ = "no file named";
    return;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    problem_ = errno == ENOENT ? std::string("missing") : std::string("unreadable: ") + std::strerror(errno);
    return;
  }
  // The reason a read came up short: the system's when it gave one, else the file
  // ended early.
  const auto readFailure = [file](std::size_t has, std::size_t needs) {
    return std::ferror(file) != 0 ? std::string("unreadable: ") + std::strerror(errno) : cutShort(has, needs);
  };

  // The header says how many bytes the picture needs; a shorter file is refused before
  // anything is allocated for it.
  std::uint8_t header[kTgaHeaderBytes];
  TgaLayout tga;
  std::unique_ptr<std::uint8_t[]> bytes;
  long fileLength = -1;
  errno = 0;
  const std::size_t headerRead = std::fread(header, 1, sizeof header, file);
  if (headerRead != sizeof header) {
    if (std::ferror(file) != 0)
      problem_ = readFailure(headerRead, sizeof header);
    else
      refuse(&problem_, "shorter than a TGA header");
  } else if (parseHeader(header, sizeof header, tga, &problem_)) {
    if (std::fseek(file, 0, SEEK_END) == 0) fileLength = std::ftell(file);
    if (fileLength < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
      problem_ = std::string("unreadable: ") + std::strerror(errno);
    } else if (static_cast<unsigned long>(fileLength) < tga.requiredBytes) {
      problem_ = cutShort(static_cast<std::size_t>(fileLength), tga.requiredBytes);
    } else {
      bytes.reset(new (std::nothrow) std::uint8_t[tga.requiredBytes]);
      if (!bytes) {
        problem_ = "out of memory";
      } else if (const std::size_t got = std::fread(bytes.get(), 1, tga.requiredBytes, file); got != tga.requiredBytes) {
        problem_ = readFailure(got, tga.requiredBytes);
        bytes.reset();
      }
    }
  }
  std::fclose(file);
  if (bytes) decodeTgaPicture(bytes.get(), tga.requiredBytes, layout, *this, &problem_);
}
