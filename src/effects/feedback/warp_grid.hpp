// The warp of the feedback pass: a coarse grid of texture coordinates for a turned and
// scaled copy of the screen, and the mapper that redraws a whole 320 x 200 surface
// through it, one 8 x 8 cell at a time.
#pragma once

#include <array>
#include <cstdint>

// One grid point: where in the texture the destination pixel under it samples.
struct WarpPoint {
  std::int32_t u = 0;  // texture column, signed 16.16 fixed point
  std::int32_t v = 0;  // texture row, signed 16.16 fixed point
};

// 26 rows of 41 points, stored row by row. Point (column j, row i) belongs to the
// destination pixel (8j, 8i); the points bound 40 x 25 cells covering 320 x 200.
struct WarpGrid {
  static constexpr int kColumns = 41;
  static constexpr int kRows = 26;
  static constexpr int kCellSize = 8;

  std::array<WarpPoint, kColumns * kRows> points{};

  WarpPoint& at(int column, int row) { return points[static_cast<std::size_t>(row * kColumns + column)]; }
  const WarpPoint& at(int column, int row) const { return points[static_cast<std::size_t>(row * kColumns + column)]; }
};

// Fills the first `rows` x `columns` points (at most the grid's 26 x 41; larger counts
// are cut to the grid) with the screen turned by `angle` radians and scaled by `zoom`
// about grid point (columns / 2, rows / 2), in texture pixels of `cellSize` per grid
// step. Coordinates are clamped to 1 ... largestU and 1 ... largestV (a value that is
// not a number goes to 1); the row coordinate is scaled by 65535 rather than 65536, so a
// whole-number row lands just below it.
void buildWarpGrid(WarpGrid& grid, float angle, float zoom, int columns, int rows, float cellSize, int largestU,
                   int largestV);

// Redraws 320 x 200 destination pixels through the grid, copying for each pixel the
// nearest texel of the coordinates interpolated across its cell. Both pointers are the
// first pixel of the top row; pitches are in bytes and signed (negative for rows stored
// bottom-up). The texture is only read. The texture must cover every coordinate in the
// grid: a grid built with largest u 319 and largest v 199 reads only columns 0 ... 319
// and rows 0 ... 198.
void mapThroughGrid(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                    std::int32_t destinationPitch, std::int32_t texturePitch);
