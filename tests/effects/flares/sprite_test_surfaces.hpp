// Surfaces, pixel access and the saturation table for the flare tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface.hpp"

namespace flares_test {

// Orientation 21 marks bottom-up storage, and the third value is nonzero only in the layouts with
// a gap.
inline constexpr SurfaceLayout kTopDownWithGap{30, 20, 16, 10};
inline constexpr SurfaceLayout kBottomUpWithGap{30, 21, 16, 10};
inline constexpr SurfaceLayout kBottomUp{30, 21, 0, 10};
inline constexpr std::uint32_t kGapSentinel = 0x5A5A5A5Au;

// The offset is signed because the pitch may be negative: with pitch -136, pixel (3, 2) lies at
// -272 + 12 = -260 bytes from the top row. Coordinates are not checked, and gapAt relies on that
// to reach past the width.
inline std::uint32_t& pixelAt(Surface& surface, int x, int y) {
  auto* top = static_cast<std::uint8_t*>(surface.lock());
  return *reinterpret_cast<std::uint32_t*>(top + static_cast<std::ptrdiff_t>(y) * surface.pitch() +
                                           static_cast<std::ptrdiff_t>(x) * 4);
}

inline void fill(Surface& surface, std::uint32_t value) {
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) pixelAt(surface, x, y) = value;
}

// The words between the end of each row's pixels and the next row.
inline int gapWords(const Surface& surface) {
  // A pitch of -136 bytes and a width of 30 give 34 - 30 = 4 words.
  const int pitch = surface.pitch() < 0 ? -surface.pitch() : surface.pitch();
  return pitch / 4 - surface.width();
}

inline std::uint32_t& gapAt(Surface& surface, int word, int y) { return pixelAt(surface, surface.width() + word, y); }

// Call before drawing; gapsIntact then reveals any write that ran past a row's end.
inline void fillGaps(Surface& surface) {
  for (int y = 0; y < surface.height(); ++y)
    for (int w = 0; w < gapWords(surface); ++w) gapAt(surface, w, y) = kGapSentinel;
}

inline bool gapsIntact(Surface& surface) {
  for (int y = 0; y < surface.height(); ++y)
    for (int w = 0; w < gapWords(surface); ++w)
      if (gapAt(surface, w, y) != kGapSentinel) return false;
  return true;
}

// Goes top row first and skips the gaps, so surfaces with different layouts compare equal when
// their pictures do. Pixel (x, y) is at y * width + x.
inline std::vector<std::uint32_t> snapshot(Surface& surface) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) pixels.push_back(pixelAt(surface, x, y));
  return pixels;
}

// The pixels of a surface that a test marks, and the smallest box around them; the
// box's sides are -1 while nothing is marked.
struct PixelBox {
  int count = 0, firstColumn = -1, lastColumn = -1, firstRow = -1, lastRow = -1;
};

template <class Marked>
PixelBox boxOfMarked(Surface& surface, Marked marked) {
  PixelBox box;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) {
      if (!marked(x, y)) continue;
      // The first marked pixel sets all four sides; otherwise the minimums would stay at -1. Sides
      // are inclusive, so a width is last - first + 1.
      if (box.count++ == 0) {
        box.firstColumn = box.lastColumn = x;
        box.firstRow = box.lastRow = y;
      }
      box.firstColumn = std::min(box.firstColumn, x);
      box.lastColumn = std::max(box.lastColumn, x);
      box.firstRow = std::min(box.firstRow, y);
      box.lastRow = std::max(box.lastRow, y);
    }
  return box;
}

// The sum of bytes a and b, capped at 255, sits at a * 256 + b: 200 and 100 give 255 at index
// 51300. Swapping a and b finds the same value.
inline std::vector<std::uint8_t> saturationTable() {
  std::vector<std::uint8_t> table(65536);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(a * 256 + b)] = static_cast<std::uint8_t>(a + b > 255 ? 255 : a + b);
  return table;
}

}  // namespace flares_test
