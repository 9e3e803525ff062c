// Expands a coarse grid of map coordinates and shades into a full 320 x 200 frame:
// each 8 x 8 block is interpolated from its four corner points, every pixel reads
// one texel of a 256 x 256 map that wraps both ways, darkened by the shade.
#pragma once

#include <cstdint>

// Map column, map row and the amount subtracted from each colour channel, all 16.16
// fixed point. Only bits 16-23 are ever used as the integer part, so all three wrap
// modulo 256.
struct TunnelPoint {
  std::int32_t u = 0;
  std::int32_t v = 0;
  std::int32_t shade = 0;
};

// One point for every eighth pixel each way: point (row i, column j) belongs to
// pixel (8j, 8i). Row 25 and column 40 lie just outside the frame and only serve as
// the bottom and right corners of the last blocks.
struct TunnelGrid {
  static constexpr int kRows = 26;
  static constexpr int kColumns = 41;

  TunnelPoint point[kRows * kColumns];

  TunnelPoint& at(int row, int column) { return point[row * kColumns + column]; }
  const TunnelPoint& at(int row, int column) const { return point[row * kColumns + column]; }
};

inline constexpr int kTunnelFrameWidth = 320;
inline constexpr int kTunnelFrameHeight = 200;
inline constexpr int kTunnelMapSide = 256;

// Draws every pixel of the frame from the grid. target: 200 rows of 320 pixels,
// rows exactly 320 words apart. map: 256 x 256 texels, texel (c, r) at word
// r * 256 + c. Bytes 0-2 of each texel lose the shade, stopping at 0; byte 3 is
// carried unchanged. Nothing is checked: the caller guarantees the sizes. Uses the
// widest vector instructions processor::vectorLevel() allows; every version draws the
// same pixels.
void mapShadedGrid(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map);

// The same frame computed one pixel at a time in plain integer arithmetic: the path
// for processors without vector instructions, and the reference the vector path is
// checked against.
void mapShadedGridOnePixelAtATime(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map);
