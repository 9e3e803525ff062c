// Test canvases of 32-bit pixels in the three row layouts the effect must handle:
// top-down, top-down with a gap after each row, and bottom-up (negative pitch).
// Storage is exactly rows x stride, so the sanitizer sees any access outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class RowOrder { TopDown, TopDownWithGap, BottomUp };

inline std::string rowOrderName(RowOrder order) {
  switch (order) {
    case RowOrder::TopDown: return "TopDown";
    case RowOrder::TopDownWithGap: return "TopDownWithGap";
    case RowOrder::BottomUp: return "BottomUp";
  }
  return "Unknown";
}

struct PixelBuffer {
  static constexpr int kGapPixels = 3;

  PixelBuffer(int width, int height, RowOrder order = RowOrder::TopDown, std::uint32_t fill = 0)
      : width(width), height(height) {
    const int stride = width + (order == RowOrder::TopDownWithGap ? kGapPixels : 0);
    storage.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), fill);
    if (order == RowOrder::BottomUp) {
      pitch = -stride * 4;
      top = storage.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1);
    } else {
      pitch = stride * 4;
      top = storage.data();
    }
  }

  std::uint32_t& at(int x, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + static_cast<std::ptrdiff_t>(y) * pitch)[x];
  }

  void fillAll(std::uint32_t value) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) at(x, y) = value;
  }

  // The picture row by row, independent of the layout.
  std::vector<std::uint32_t> picture() {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(at(x, y));
    return pixels;
  }

  int countOf(std::uint32_t value) {
    int count = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) count += at(x, y) == value ? 1 : 0;
    return count;
  }

  std::vector<std::uint32_t> storage;
  int width;
  int height;
  int pitch = 0;
  std::uint32_t* top = nullptr;
};
