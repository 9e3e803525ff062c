// The window's scaling rule written out a second time, straight from its wording and
// without the scaler's plan or runs: the 4:3 picture centred in the window, rows
// blended by coverage first, then columns, weights in 256ths, top byte 0xFF. The
// tests hold the scaler (and the live window's screenshots) against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace scale_reference {

struct Picture {
  int x = 0, y = 0, width = 0, height = 0;
};

inline Picture pictureIn(int windowWidth, int windowHeight) {
  Picture p{0, 0, windowWidth, windowHeight};
  if (windowWidth * 3 > windowHeight * 4) {
    p.width = windowHeight * 4 / 3;
  } else {
    p.height = windowWidth * 3 / 4;
  }
  p.x = (windowWidth - p.width) / 2;
  p.y = (windowHeight - p.height) / 2;
  return p;
}

// Output line i of m showing n source lines: the first source line and the weight of
// the line after it.
struct Tap {
  int line;
  int weight;
};

inline Tap tapFor(int i, int n, int m) {
  if (m < n) return {static_cast<int>(std::floor((i + 0.5) * n / m)), 0};
  const double start = static_cast<double>(i) * n / m;
  const double end = static_cast<double>(i + 1) * n / m;
  const int line = static_cast<int>(std::floor(start));
  const double past = end - (line + 1);  // how far the line reaches into the next source line
  if (past <= 0) return {line, 0};
  const int weight = static_cast<int>(std::floor(256.0 * past / (end - start) + 0.5));
  if (weight >= 256) return {line + 1, 0};
  return {line, weight};
}

inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
  std::uint32_t out = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const int ca = static_cast<int>((a >> (8 * c)) & 255u);
    const int cb = static_cast<int>((b >> (8 * c)) & 255u);
    out |= static_cast<std::uint32_t>((ca * (256 - weight) + cb * weight + 128) / 256) << (8 * c);
  }
  return out;
}

// The picture part of the window, picture.width x picture.height pixels, for a
// frame of width x height pixels (top row first).
inline std::vector<std::uint32_t> scaledPicture(const std::vector<std::uint32_t>& frame, int width, int height,
                                                const Picture& picture) {
  std::vector<std::uint32_t> rowsBlended(static_cast<std::size_t>(width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const Tap tap = tapFor(y, height, picture.height);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = frame[static_cast<std::size_t>(tap.line) * width + x];
      rowsBlended[static_cast<std::size_t>(y) * width + x] =
          tap.weight == 0 ? a : mix(a, frame[static_cast<std::size_t>(tap.line + 1) * width + x], tap.weight);
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(picture.width) * picture.height);
  for (int x = 0; x < picture.width; ++x) {
    const Tap tap = tapFor(x, width, picture.width);
    for (int y = 0; y < picture.height; ++y) {
      const std::uint32_t* row = &rowsBlended[static_cast<std::size_t>(y) * width];
      out[static_cast<std::size_t>(y) * picture.width + x] =
          tap.weight == 0 ? (row[tap.line] | 0xFF000000u) : mix(row[tap.line], row[tap.line + 1], tap.weight);
    }
  }
  return out;
}

}  // namespace scale_reference
