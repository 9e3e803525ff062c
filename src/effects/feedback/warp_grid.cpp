// Warp grid: the trigonometry of 1,066 grid points per frame, and the integer-only
// mapper that interpolates them across each 8 x 8 cell.
//
// Why every texel read stays inside a 320 x 200 texture for a grid built with largest
// u 319 and largest v 199, whatever the angle and zoom (NaN and infinities included):
// the builder clamps every point to u in [1, 319] and V in [1, 199] before scaling, so
// u lies in [65536, 319 * 65536] and v in [65535, 199 * 65535 = 199 * 65536 - 199].
// Inside a cell the mapper's value at line y, pixel x (both 0 ... 7) is
//   A + y*floor((C - A)/8) + x*(floor((B - A)/8) + y*floor((floor((D - C)/8) - floor((B - A)/8))/8)),
// which differs from the bilinear blend of the corners A, B, C, D with weights x/8 and
// y/8 (a convex combination, so within [smallest corner, largest corner]) by less than
// 7 + 7 + 49 + 49/8 < 70 units of 1/65536 below and less than 49/8 < 7 units above.
// Hence u >> 16 stays in 0 ... 319 (65536 - 70 > 0, 319 * 65536 + 7 < 320 * 65536) and
// v >> 16 in 0 ... 198 (65535 - 70 > 0, 199 * 65536 - 199 + 7 < 199 * 65536). The
// differences of corners stay below 2^25, so no sum comes near wrapping.
#include "effects/feedback/warp_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/common/float_convert.hpp"
#include "platform/processor_features.hpp"

namespace {

// Arithmetic shift right by 3 of a wrapped 32-bit difference: division by 8 rounded
// toward negative infinity, returned as a wrapping 32-bit word again.
std::uint32_t eighth(std::uint32_t value) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> 3);
}

// Integer part of a 16.16 coordinate, rounded toward negative infinity.
std::ptrdiff_t wholePart(std::uint32_t fixed) { return static_cast<std::int32_t>(fixed) >> 16; }

float clampCoordinate(float value, int largest) {
  if (!(value >= 1.0f)) value = 1.0f;  // NaN lands here too
  const float upper = static_cast<float>(largest);
  if (value > upper) value = upper;
  return value;
}

}  // namespace

void buildWarpGrid(WarpGrid& grid, float angle, float zoom, int columns, int rows, float cellSize, int largestU,
                   int largestV) {
  columns = std::clamp(columns, 0, WarpGrid::kColumns);
  rows = std::clamp(rows, 0, WarpGrid::kRows);
  const int halfColumns = columns >> 1;
  const int halfRows = rows >> 1;
  const double cosine = std::cos(static_cast<double>(angle));
  const double sine = std::sin(static_cast<double>(angle));
  const double scale = zoom;
  const double cell = cellSize;
  // The column terms of both coordinates, the same on every grid row.
  double cosineTerm[WarpGrid::kColumns];
  double sineTerm[WarpGrid::kColumns];
  for (int j = 0; j < columns; ++j) {
    const double dx = j - halfColumns;
    cosineTerm[j] = cosine * dx * scale;
    sineTerm[j] = sine * dx * scale;
  }
  // A clamped coordinate times its scale stays inside 32 bits when both clamp bounds do
  // (1.0 and the largest value), so a plain truncation then equals truncToInt32.
  const bool plainU = std::fabs(static_cast<double>(static_cast<float>(largestU))) * 65536.0 < 2147483648.0;
  const bool plainV = std::fabs(static_cast<double>(static_cast<float>(largestV))) * 65535.0 < 2147483648.0;
  for (int i = 0; i < rows; ++i) {
    const double dy = i - halfRows;
    const double sineRowTerm = sine * dy * scale;
    const double cosineRowTerm = cosine * dy * scale;
    for (int j = 0; j < columns; ++j) {
      float column = static_cast<float>((cosineTerm[j] - sineRowTerm + halfColumns) * cell);
      float row = static_cast<float>((cosineRowTerm + sineTerm[j] + halfRows) * cell);
      column = clampCoordinate(column, largestU);
      row = clampCoordinate(row, largestV);
      WarpPoint& point = grid.at(j, i);
      const double u = static_cast<double>(column) * 65536.0;
      // 65535, not 65536: a whole-number row samples the texel row just above it.
      const double v = static_cast<double>(row) * 65535.0;
      point.u = plainU ? static_cast<std::int32_t>(u) : truncToInt32(u);
      point.v = plainV ? static_cast<std::int32_t>(v) : truncToInt32(v);
    }
  }
}

namespace {

// A cell's top-left corner and the differences every mapper steps by: from one line to
// the next (leftStep), from one pixel to the next on line 0 (step), and the change of
// that step from one line to the next (stepChange), each in wrapping arithmetic.
struct CellSteps {
  std::uint32_t au, av, leftStepU, leftStepV, stepU, stepV, stepChangeU, stepChangeV;
};

inline CellSteps cellSteps(const WarpGrid& grid, int cellColumn, int cellRow) {
  const WarpPoint& a = grid.at(cellColumn, cellRow);
  const WarpPoint& b = grid.at(cellColumn + 1, cellRow);
  const WarpPoint& c = grid.at(cellColumn, cellRow + 1);
  const WarpPoint& d = grid.at(cellColumn + 1, cellRow + 1);
  const auto au = static_cast<std::uint32_t>(a.u), av = static_cast<std::uint32_t>(a.v);
  const auto bu = static_cast<std::uint32_t>(b.u), bv = static_cast<std::uint32_t>(b.v);
  const auto cu = static_cast<std::uint32_t>(c.u), cv = static_cast<std::uint32_t>(c.v);
  const auto du = static_cast<std::uint32_t>(d.u), dv = static_cast<std::uint32_t>(d.v);
  const std::uint32_t stepU = eighth(bu - au);
  const std::uint32_t stepV = eighth(bv - av);
  return {au, av, eighth(cu - au), eighth(cv - av), stepU, stepV, eighth(eighth(du - cu) - stepU),
          eighth(eighth(dv - cv) - stepV)};
}

// The mapper as the formula reads, one pixel at a time: for grids or pitches that the
// packed path below cannot take, and for builds without SSE2.
void mapCellsOneByOne(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                      std::int32_t destinationPitch, std::int32_t texturePitch) {
  constexpr int kCell = WarpGrid::kCellSize;
  const std::ptrdiff_t texelsPerRow = texturePitch >> 2;
  const std::ptrdiff_t destinationStep = destinationPitch;
  auto* const destinationBytes = reinterpret_cast<std::uint8_t*>(destination);

  for (int cellRow = 0; cellRow < WarpGrid::kRows - 1; ++cellRow) {
    std::uint8_t* const cellRowStart = destinationBytes + cellRow * kCell * destinationStep;
    for (int cellColumn = 0; cellColumn < WarpGrid::kColumns - 1; ++cellColumn) {
      const CellSteps cell = cellSteps(grid, cellColumn, cellRow);
      std::uint32_t leftU = cell.au;
      std::uint32_t leftV = cell.av;
      std::uint32_t stepU = cell.stepU;
      std::uint32_t stepV = cell.stepV;

      std::uint8_t* lineStart = cellRowStart + cellColumn * kCell * sizeof(std::uint32_t);
      for (int line = 0; line < kCell; ++line) {
        auto* out = reinterpret_cast<std::uint32_t*>(lineStart);
        std::uint32_t u = leftU;
        std::uint32_t v = leftV;
#pragma GCC unroll 8
        for (int x = 0; x < kCell; ++x) {
          out[x] = texture[wholePart(v) * texelsPerRow + wholePart(u)];
          u += stepU;
          v += stepV;
        }
        leftU += cell.leftStepU;
        leftV += cell.leftStepV;
        stepU += cell.stepChangeU;
        stepV += cell.stepChangeV;
        lineStart += destinationStep;
      }
    }
  }
}

#if VANTRELLE_SSE2_VECTORS()

// The packed path works the eight pixels of a cell line in two vectors of four. Its
// texel index is (v >> 16) * texelsPerRow + (u >> 16), formed by multiply-adds of
// 16-bit halves, which are exact while both integer parts are 0 ... 32767 and the row
// step fits 16 signed bits. By the bound in the file's head comment the values inside
// a cell stay less than 70 below its smallest corner and 7 above its largest, and no
// difference or sum wraps, as long as every corner lies in [kLowestPacked,
// kHighestPacked]: then every u and v met is in 0 ... 2^31 - 1, its integer part in
// 0 ... 32767, and a shift without sign gives the same integer part as one with.
constexpr std::int32_t kLowestPacked = 128;
constexpr std::int32_t kHighestPacked = 0x7FFF0000;

bool packedPathFits(const WarpGrid& grid, std::ptrdiff_t texelsPerRow) {
  if (texelsPerRow < -32768 || texelsPerRow > 32767) return false;
  std::int32_t lowest = kHighestPacked;
  std::int32_t highest = kLowestPacked;
  for (const WarpPoint& point : grid.points) {
    lowest = std::min({lowest, point.u, point.v});
    highest = std::max({highest, point.u, point.v});
  }
  return lowest >= kLowestPacked && highest <= kHighestPacked;
}

// Four lanes holding start, start + step, start + 2 step, start + 3 step, wrapping.
__m128i ramp(std::uint32_t start, std::uint32_t step) {
  return _mm_set_epi32(static_cast<int>(start + 3 * step), static_cast<int>(start + 2 * step),
                       static_cast<int>(start + step), static_cast<int>(start));
}

__m128i broadcast(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }

// Copies the texels of two indices held in one 64-bit word, the first in its low half.
void storePair(std::uint32_t* out, const std::uint32_t* texture, long long indices) {
  const auto bits = static_cast<std::uint64_t>(indices);
  out[0] = texture[static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))];
  out[1] = texture[static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))];
}

// Per pixel: u(x, y) = A.u + y leftStepU + x stepU + x y stepChangeU, all modulo 2^32,
// which is what the one-by-one mapper's running sums add up to. So each lane starts at
// line 0's value and gains leftStepU + x stepChangeU from one line to the next.
void mapCellsPacked(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                    std::int32_t destinationPitch, std::ptrdiff_t texelsPerRow) {
  constexpr int kCell = WarpGrid::kCellSize;
  const std::ptrdiff_t destinationStep = destinationPitch;
  auto* const destinationBytes = reinterpret_cast<std::uint8_t*>(destination);
  // The high half of a u lane is the column, taken once; the high half of a v lane is
  // the row, taken texelsPerRow times; the fraction halves are taken 0 times.
  const __m128i columnWeights = broadcast(1u << 16);
  const __m128i rowWeights = broadcast(static_cast<std::uint32_t>(texelsPerRow) << 16);

  for (int cellRow = 0; cellRow < WarpGrid::kRows - 1; ++cellRow) {
    std::uint8_t* const cellRowStart = destinationBytes + cellRow * kCell * destinationStep;
    for (int cellColumn = 0; cellColumn < WarpGrid::kColumns - 1; ++cellColumn) {
      const CellSteps cell = cellSteps(grid, cellColumn, cellRow);
      __m128i uFirst = ramp(cell.au, cell.stepU);
      __m128i uSecond = _mm_add_epi32(uFirst, broadcast(4 * cell.stepU));
      __m128i vFirst = ramp(cell.av, cell.stepV);
      __m128i vSecond = _mm_add_epi32(vFirst, broadcast(4 * cell.stepV));
      const __m128i uLineFirst = ramp(cell.leftStepU, cell.stepChangeU);
      const __m128i uLineSecond = _mm_add_epi32(uLineFirst, broadcast(4 * cell.stepChangeU));
      const __m128i vLineFirst = ramp(cell.leftStepV, cell.stepChangeV);
      const __m128i vLineSecond = _mm_add_epi32(vLineFirst, broadcast(4 * cell.stepChangeV));

      std::uint8_t* lineStart = cellRowStart + cellColumn * kCell * sizeof(std::uint32_t);
      for (int line = 0; line < kCell; ++line) {
        const __m128i firstIndices =
            _mm_add_epi32(_mm_madd_epi16(uFirst, columnWeights), _mm_madd_epi16(vFirst, rowWeights));
        const __m128i secondIndices =
            _mm_add_epi32(_mm_madd_epi16(uSecond, columnWeights), _mm_madd_epi16(vSecond, rowWeights));
        auto* out = reinterpret_cast<std::uint32_t*>(lineStart);
        storePair(out, texture, _mm_cvtsi128_si64(firstIndices));
        storePair(out + 2, texture, _mm_cvtsi128_si64(_mm_unpackhi_epi64(firstIndices, firstIndices)));
        storePair(out + 4, texture, _mm_cvtsi128_si64(secondIndices));
        storePair(out + 6, texture, _mm_cvtsi128_si64(_mm_unpackhi_epi64(secondIndices, secondIndices)));
        uFirst = _mm_add_epi32(uFirst, uLineFirst);
        uSecond = _mm_add_epi32(uSecond, uLineSecond);
        vFirst = _mm_add_epi32(vFirst, vLineFirst);
        vSecond = _mm_add_epi32(vSecond, vLineSecond);
        lineStart += destinationStep;
      }
    }
  }
}

#if VANTRELLE_WIDE_VECTORS()

// The AVX-512 path: for a warp that neither shrinks the picture nor turns it far, the
// texels of a whole cell lie within 8 neighbouring columns, and those of each of its
// lines within one or two neighbouring rows. A line's texels are then read as one or
// two 8-texel runs of plain loads, one a row, and picked out with one two-source
// permute. u and v are linear along a line and down a column of a cell, and nothing
// wraps on the packed path, so a cell's columns lie between those of its four corner
// pixels and a line's rows between those of its first and last pixel. Every run lies
// inside the texture: it starts at a column the cell samples, on a row the line
// samples, and ends at or before the largest column of the grid, which every row of
// the texture reaches. Cells and lines that spread wider, and runs that would pass
// that column, read their texels one by one. Either way the texels are those mapCellsPacked takes.

// The first column from which 8 texels can be read on every row the grid samples: the
// texture covers every coordinate of the grid, so each of its rows reaches the largest
// column any grid point holds. Negative when no run fits.
std::int32_t lastFullRunColumn(const WarpGrid& grid) {
  std::int32_t highest = 0;
  for (const WarpPoint& point : grid.points) highest = std::max(highest, point.u);
  return (highest >> 16) - 7;
}

VANTRELLE_AVX512 void mapCellsAvx512(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                                     std::int32_t destinationPitch, std::ptrdiff_t texelsPerRow) {
  constexpr int kCell = WarpGrid::kCellSize;
  const std::ptrdiff_t destinationStep = destinationPitch;
  auto* const destinationBytes = reinterpret_cast<std::uint8_t*>(destination);
  const __m256i columnWeights = _mm256_set1_epi32(1 << 16);
  const __m256i rowWeights = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(texelsPerRow) << 16));
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const std::int32_t lastRunStart = lastFullRunColumn(grid);
  // Compared without sign: with no room for a run, no column passes.
  const std::uint32_t runStartLimit = lastRunStart < 0 ? 0u : static_cast<std::uint32_t>(lastRunStart);
  const bool anyRunFits = lastRunStart >= 0;
  for (int cellRow = 0; cellRow < WarpGrid::kRows - 1; ++cellRow) {
    std::uint8_t* const cellRowStart = destinationBytes + cellRow * kCell * destinationStep;
    for (int cellColumn = 0; cellColumn < WarpGrid::kColumns - 1; ++cellColumn) {
      const CellSteps cell = cellSteps(grid, cellColumn, cellRow);
      __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(cell.au)),
                                   _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(cell.stepU))));
      __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(cell.av)),
                                   _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(cell.stepV))));
      const __m256i uLine =
          _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(cell.leftStepU)),
                           _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(cell.stepChangeU))));
      const __m256i vLine =
          _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(cell.leftStepV)),
                           _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(cell.stepChangeV))));
      // The cell's columns, from its four corner pixels: u is bilinear in the pixel's
      // column and line, so its extremes over the cell lie on those corners.
      const std::uint32_t lastStepU = cell.stepU + 7 * cell.stepChangeU;
      const std::uint32_t cornerColumns[4] = {cell.au >> 16, (cell.au + 7 * cell.stepU) >> 16,
                                              (cell.au + 7 * cell.leftStepU) >> 16,
                                              (cell.au + 7 * cell.leftStepU + 7 * lastStepU) >> 16};
      const std::uint32_t lowColumn =
          std::min(std::min(cornerColumns[0], cornerColumns[1]), std::min(cornerColumns[2], cornerColumns[3]));
      const std::uint32_t highColumn =
          std::max(std::max(cornerColumns[0], cornerColumns[1]), std::max(cornerColumns[2], cornerColumns[3]));
      const bool columnsFit = highColumn - lowColumn < 8 && anyRunFits && lowColumn <= runStartLimit;
      std::uint32_t firstV = cell.av;
      std::uint32_t lastV = cell.av + 7 * cell.stepV;
      const std::uint32_t lastLeftStepV = cell.leftStepV + 7 * cell.stepChangeV;
      std::uint8_t* lineStart = cellRowStart + cellColumn * kCell * sizeof(std::uint32_t);
      for (int line = 0; line < kCell; ++line) {
        const std::uint32_t firstRow = firstV >> 16, lastRow = lastV >> 16;
        const std::uint32_t lowRow = std::min(firstRow, lastRow);
        const std::uint32_t rowSpan = std::max(firstRow, lastRow) - lowRow;
        auto* out = reinterpret_cast<__m256i*>(lineStart);
        if (columnsFit && rowSpan < 2) {
          const std::uint32_t* const upper = texture + static_cast<std::ptrdiff_t>(lowRow) * texelsPerRow + lowColumn;
          const std::uint32_t* const lower = rowSpan != 0 ? upper + texelsPerRow : upper;
          const __m256i upperTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
          const __m256i lowerTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
          const __m256i local = _mm256_sub_epi32(
              _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(v, 16), 3), _mm256_srli_epi32(u, 16)),
              _mm256_set1_epi32(static_cast<int>(lowRow * 8 + lowColumn)));
          _mm256_storeu_si256(out, _mm256_permutex2var_epi32(upperTexels, local, lowerTexels));
        } else {
          const __m256i indices =
              _mm256_add_epi32(_mm256_madd_epi16(u, columnWeights), _mm256_madd_epi16(v, rowWeights));
          alignas(32) std::int32_t at[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
          auto* pixels = reinterpret_cast<std::uint32_t*>(lineStart);
          for (int x = 0; x < 8; ++x) pixels[x] = texture[at[x]];
        }
        firstV += cell.leftStepV;
        lastV += lastLeftStepV;
        u = _mm256_add_epi32(u, uLine);
        v = _mm256_add_epi32(v, vLine);
        lineStart += destinationStep;
      }
    }
  }
}
#endif  // AVX-512 path

#endif

}  // namespace

void mapThroughGrid(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                    std::int32_t destinationPitch, std::int32_t texturePitch) {
#if VANTRELLE_SSE2_VECTORS()
  const std::ptrdiff_t texelsPerRow = texturePitch >> 2;
  if (packedPathFits(grid, texelsPerRow)) {
#if VANTRELLE_WIDE_VECTORS()
    if (processor::hasAvx512()) return mapCellsAvx512(grid, destination, texture, destinationPitch, texelsPerRow);
#endif
    mapCellsPacked(grid, destination, texture, destinationPitch, texelsPerRow);
    return;
  }
#endif
  mapCellsOneByOne(grid, destination, texture, destinationPitch, texturePitch);
}
