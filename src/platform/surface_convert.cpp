// In-place conversion of surfaces to ARGB8888, the format every surface the presentation
// draws on or reads from is in.
//
// Alpha of the result: 24-bit pixels and 15-bit colour-map entries have none and become
// opaque (0xFF); a 16-bit pixel's attribute bit becomes 0xFF when set and 0 when clear;
// 32-bit pixels and colour maps keep theirs. Colour keys compare all 32 bits against a
// pixel of the same picture, so each picture's transparent colour stays distinct from
// its other colours either way. 5-bit channels widen to 8 bits as (v << 3) | (v >> 2),
// so 0 stays 0 and 31 becomes 255.
#include <cstring>
#include <memory>
#include <new>

#include "platform/surface.hpp"

namespace {

std::uint32_t expand5(unsigned v) { return (v << 3) | (v >> 2); }

std::uint32_t fromARGB1555(std::uint16_t word) {
  const std::uint32_t alpha = (word & 0x8000u) != 0 ? 0xFFu : 0u;
  return (alpha << 24) | (expand5((word >> 10) & 31u) << 16) | (expand5((word >> 5) & 31u) << 8) | expand5(word & 31u);
}

std::uint32_t fromRGB888(const std::uint8_t* at) {
  return 0xFF000000u | (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[1]) << 8) | at[0];
}

}  // namespace

int Surface::convert(Format format) {
  if (!valid()) return 0;
  if (format == format_) return 1;
  if (format != Format::ARGB8888) {
    problem_ = "cannot be converted to that format";
    return 0;
  }
  if (format_ == Format::Indexed8 && (palette_ == nullptr || paletteSize_ <= 0)) {
    problem_ = "colour-mapped without a colour map";
    return 0;
  }

  // The converted surface keeps the row order (the sign of the pitch) and the gap after
  // each row's pixels.
  const int sourceBytes = bytesPerPixel(format_);
  const int sourcePitch = pitch_;
  const int sourceRowBytes = sourcePitch < 0 ? -sourcePitch : sourcePitch;
  const int gap = sourceRowBytes - width_ * sourceBytes;
  if (gap < 0) {
    problem_ = "rows shorter than their pixels";
    return 0;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4 + static_cast<std::size_t>(gap);
  const std::size_t totalBytes = rowBytes * static_cast<std::size_t>(height_);
  std::unique_ptr<std::uint32_t[]> storage(new (std::nothrow) std::uint32_t[(totalBytes + 3) / 4]());
  if (!storage) {
    problem_ = "out of memory";
    return 0;
  }

  const bool bottomUp = sourcePitch < 0;
  const std::ptrdiff_t topRowOffset = bottomUp ? static_cast<std::ptrdiff_t>(rowBytes) * (height_ - 1) : 0;
  const std::ptrdiff_t pitch = bottomUp ? -static_cast<std::ptrdiff_t>(rowBytes) : static_cast<std::ptrdiff_t>(rowBytes);
  std::uint8_t* const targetTop = reinterpret_cast<std::uint8_t*>(storage.get()) + topRowOffset;
  const std::uint8_t* const sourceTop = static_cast<const std::uint8_t*>(lock());
  const std::uint32_t* const colours = palette_.get();
  const int colourCount = paletteSize_;

  for (int row = 0; row < height_; ++row) {
    const std::uint8_t* from = sourceTop + static_cast<std::ptrdiff_t>(row) * sourcePitch;
    std::uint8_t* to = targetTop + static_cast<std::ptrdiff_t>(row) * pitch;
    for (int column = 0; column < width_; ++column) {
      std::uint32_t argb = 0;
      switch (format_) {
        case Format::Indexed8: {
          const int index = from[column];
          argb = index < colourCount ? colours[index] : 0u;
          break;
        }
        case Format::ARGB1555: {
          std::uint16_t word;
          std::memcpy(&word, from + 2 * column, sizeof word);
          argb = fromARGB1555(word);
          break;
        }
        case Format::RGB888:
          argb = fromRGB888(from + 3 * column);
          break;
        default:
          return 0;  // unreachable: ARGB8888 returned above, Invalid is not valid()
      }
      std::memcpy(to + 4 * column, &argb, sizeof argb);
    }
  }

  adopt(std::move(storage), totalBytes, width_, height_, static_cast<int>(pitch), topRowOffset, Format::ARGB8888);
  adoptPalette(nullptr, 0);
  return 1;
}
