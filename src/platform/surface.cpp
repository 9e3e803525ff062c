// Pixel storage of surfaces: creation of blank surfaces, row geometry, locking and
// destruction. Presentation (Surface::update) belongs to the back-end that shows it.
#include "platform/surface.hpp"

#include <limits>
#include <new>

namespace {
// The largest side a surface may have; keeps every byte offset well inside int range.
constexpr int kMaxSide = 16384;
}  // namespace

int bytesPerPixel(Format format) {
  switch (format) {
    case Format::ARGB8888: return 4;
    case Format::RGB888: return 3;
    case Format::ARGB1555: return 2;
    case Format::Indexed8: return 1;
    case Format::Invalid: break;
  }
  return 0;
}

Surface::~Surface() { destroy(); }

bool Surface::createBlank(Console* console, int width, int height, Format format, SurfaceLayout layout) {
  destroy();
  const int bytes = bytesPerPixel(format);
  if (bytes == 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (layout.gap < -1 || layout.gap > 4096) return false;
  // The kit's choice for a free surface is top-down without a gap.
  const int gap = layout.gap < 0 ? 0 : layout.gap;
  const bool bottomUp = layout.orientation == 21;
  const int rowBytes = width * bytes + gap;
  const std::size_t total = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
  std::unique_ptr<std::uint32_t[]> storage(new (std::nothrow) std::uint32_t[(total + 3) / 4]());
  if (!storage) return false;
  const std::ptrdiff_t top = bottomUp ? static_cast<std::ptrdiff_t>(rowBytes) * (height - 1) : 0;
  adopt(std::move(storage), total, width, height, bottomUp ? -rowBytes : rowBytes, top, format);
  console_ = console;
  return true;
}

void Surface::adopt(std::unique_ptr<std::uint32_t[]> storage, std::size_t storageBytes, int width, int height,
                    int pitch, std::ptrdiff_t topRowOffset, Format format) {
  storage_ = std::move(storage);
  storageBytes_ = storageBytes;
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  topRowOffset_ = topRowOffset;
  format_ = storage_ ? format : Format::Invalid;
}

void Surface::adoptPalette(std::unique_ptr<std::uint32_t[]> palette, int entries) {
  palette_ = std::move(palette);
  paletteSize_ = palette_ ? entries : 0;
}

void Surface::destroy() {
  storage_.reset();
  palette_.reset();
  storageBytes_ = 0;
  paletteSize_ = 0;
  topRowOffset_ = 0;
  width_ = height_ = pitch_ = 0;
  format_ = Format::Invalid;
  problem_.clear();
}

void* Surface::lock() {
  if (!valid()) return nullptr;
  return reinterpret_cast<std::uint8_t*>(storage_.get()) + topRowOffset_;
}

const void* Surface::lock() const {
  if (!valid()) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(storage_.get()) + topRowOffset_;
}
