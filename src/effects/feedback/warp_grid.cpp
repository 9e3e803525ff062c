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
#include <climits>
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

// The extremes of a grid's coordinates, found in one pass.
struct GridRange {
  std::int32_t lowest;    // of every u and v
  std::int32_t highest;   // of every u and v
  std::int32_t highestU;  // of every u
};

GridRange rangeOf(const WarpGrid& grid) {
  std::int32_t lowestU = INT32_MAX, lowestV = INT32_MAX, highestU = INT32_MIN, highestV = INT32_MIN;
  for (const WarpPoint& point : grid.points) {
    lowestU = std::min(lowestU, point.u);
    highestU = std::max(highestU, point.u);
    lowestV = std::min(lowestV, point.v);
    highestV = std::max(highestV, point.v);
  }
  return {std::min(lowestU, lowestV), std::max(highestU, highestV), highestU};
}

bool packedPathFits(const GridRange& range, std::ptrdiff_t texelsPerRow) {
  if (texelsPerRow < -32768 || texelsPerRow > 32767) return false;
  return range.lowest >= kLowestPacked && range.highest <= kHighestPacked;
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

// The AVX2 and AVX-512 paths: for a warp that neither shrinks the picture nor turns it
// far, each line of a cell reads texels from at most 8 neighbouring columns of at most
// two neighbouring rows. Such a line's texels are read as two 8-texel runs of plain
// loads, one a row, and picked out by a permute. u and v are linear along a line and
// nothing wraps on the packed path, so a line's columns and rows lie between those of
// its first and last pixel. Every run lies inside the texture: it starts at a column
// the line samples, on a row the line samples, and ends at or before the largest
// column of the grid, which every row of the texture reaches. Cells with a line that
// spreads wider, or whose run would pass that column, read their texels one by one.
// Either way the texels are those mapCellsPacked takes.

// The first column from which 8 texels can be read on every row the grid samples: the
// texture covers every coordinate of the grid, so each of its rows reaches the largest
// column any grid point holds. Negative when no run fits.
std::int32_t lastFullRunColumn(const GridRange& range) { return (std::max(range.highestU, 0) >> 16) - 7; }

constexpr int kCellColumns = WarpGrid::kColumns - 1;
// Cells set up together, one a vector lane.
constexpr int kCellGroup = 8;
static_assert(kCellColumns % kCellGroup == 0, "a row of cells is a whole number of groups");

// What the lines of one row of cells need, set up eight cells at a time before any of
// them is drawn: for each line of each cell, where its run on its first row and the
// one on the row below start (in texels from the texture's first pixel) and that row
// and column as row * 8 + column; each cell's top-left corner and steps; and which
// cells fit their runs.
struct CellRowRuns {
  alignas(32) std::int32_t upper[WarpGrid::kCellSize][kCellColumns];
  alignas(32) std::int32_t lower[WarpGrid::kCellSize][kCellColumns];
  alignas(32) std::int32_t corner[WarpGrid::kCellSize][kCellColumns];
  alignas(32) std::uint32_t au[kCellColumns], av[kCellColumns];
  alignas(32) std::uint32_t stepU[kCellColumns], stepV[kCellColumns];
  alignas(32) std::uint32_t leftStepU[kCellColumns], leftStepV[kCellColumns];
  alignas(32) std::uint32_t stepChangeU[kCellColumns], stepChangeV[kCellColumns];
  std::uint64_t fits;  // bit c: every line of cell c fits its runs
};

// The u and v of eight neighbouring grid points.
VANTRELLE_AVX2 inline void loadPoints(const WarpPoint* points, __m256i& u, __m256i& v) {
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i first = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(points)), pick);
  const __m256i second =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + 4)), pick);
  u = _mm256_permute2x128_si256(first, second, 0x20);
  v = _mm256_permute2x128_si256(first, second, 0x31);
}

VANTRELLE_AVX2 inline __m256i eighthOf(__m256i difference) { return _mm256_srai_epi32(difference, 3); }

VANTRELLE_AVX2 inline void store(std::uint32_t* at, __m256i lanes) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), lanes);
}
VANTRELLE_AVX2 inline void store(std::int32_t* at, __m256i lanes) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), lanes);
}

VANTRELLE_AVX2 inline __m256i timesSeven(__m256i value) { return _mm256_sub_epi32(_mm256_slli_epi32(value, 3), value); }

// Sets up cells first to first + 7 of a cell row, as cellSteps does one cell, and the
// runs of their lines. A line's first pixel has u = au + line leftStepU and its last
// u = au + 7 stepU + line (leftStepU + 7 stepChangeU), and v likewise.
VANTRELLE_AVX2 inline void setUpCellGroup(const WarpGrid& grid, int cellRow, int first, __m256i rowStep,
                                     __m256i runStartLimit, CellRowRuns& runs) {
  __m256i au, av, bu, bv, cu, cv, du, dv;
  loadPoints(&grid.at(first, cellRow), au, av);
  loadPoints(&grid.at(first + 1, cellRow), bu, bv);
  loadPoints(&grid.at(first, cellRow + 1), cu, cv);
  loadPoints(&grid.at(first + 1, cellRow + 1), du, dv);
  const __m256i stepU = eighthOf(_mm256_sub_epi32(bu, au));
  const __m256i stepV = eighthOf(_mm256_sub_epi32(bv, av));
  const __m256i leftStepU = eighthOf(_mm256_sub_epi32(cu, au));
  const __m256i leftStepV = eighthOf(_mm256_sub_epi32(cv, av));
  const __m256i stepChangeU = eighthOf(_mm256_sub_epi32(eighthOf(_mm256_sub_epi32(du, cu)), stepU));
  const __m256i stepChangeV = eighthOf(_mm256_sub_epi32(eighthOf(_mm256_sub_epi32(dv, cv)), stepV));
  store(runs.au + first, au);
  store(runs.av + first, av);
  store(runs.stepU + first, stepU);
  store(runs.stepV + first, stepV);
  store(runs.leftStepU + first, leftStepU);
  store(runs.leftStepV + first, leftStepV);
  store(runs.stepChangeU + first, stepChangeU);
  store(runs.stepChangeV + first, stepChangeV);

  __m256i firstU = au, firstV = av;
  __m256i lastU = _mm256_add_epi32(au, timesSeven(stepU));
  __m256i lastV = _mm256_add_epi32(av, timesSeven(stepV));
  const __m256i lastLeftStepU = _mm256_add_epi32(leftStepU, timesSeven(stepChangeU));
  const __m256i lastLeftStepV = _mm256_add_epi32(leftStepV, timesSeven(stepChangeV));
  const __m256i widestColumns = _mm256_set1_epi32(8);
  const __m256i widestRows = _mm256_set1_epi32(2);
  const __m256i columnEnd = _mm256_add_epi32(runStartLimit, _mm256_set1_epi32(1));
  __m256i fits = _mm256_set1_epi32(-1);
  for (int line = 0; line < WarpGrid::kCellSize; ++line) {
    const __m256i columnA = _mm256_srli_epi32(firstU, 16), columnB = _mm256_srli_epi32(lastU, 16);
    const __m256i rowA = _mm256_srli_epi32(firstV, 16), rowB = _mm256_srli_epi32(lastV, 16);
    const __m256i lowColumn = _mm256_min_epu32(columnA, columnB);
    const __m256i lowRow = _mm256_min_epu32(rowA, rowB);
    const __m256i columnSpan = _mm256_sub_epi32(_mm256_max_epu32(columnA, columnB), lowColumn);
    const __m256i rowSpan = _mm256_sub_epi32(_mm256_max_epu32(rowA, rowB), lowRow);
    // Columns and rows are at most 32767 here, so signed comparisons serve.
    fits = _mm256_and_si256(fits, _mm256_cmpgt_epi32(widestColumns, columnSpan));
    fits = _mm256_and_si256(fits, _mm256_cmpgt_epi32(widestRows, rowSpan));
    fits = _mm256_and_si256(fits, _mm256_cmpgt_epi32(columnEnd, lowColumn));
    const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(lowRow, rowStep), lowColumn);
    store(runs.upper[line] + first, upper);
    store(runs.lower[line] + first, _mm256_add_epi32(upper, _mm256_mullo_epi32(rowSpan, rowStep)));
    store(runs.corner[line] + first, _mm256_add_epi32(_mm256_slli_epi32(lowRow, 3), lowColumn));
    firstU = _mm256_add_epi32(firstU, leftStepU);
    firstV = _mm256_add_epi32(firstV, leftStepV);
    lastU = _mm256_add_epi32(lastU, lastLeftStepU);
    lastV = _mm256_add_epi32(lastV, lastLeftStepV);
  }
  const auto groupFits = static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fits)));
  runs.fits |= groupFits << first;
}

// start + pixel * step for the pixels 0 to 7 of a line, wrapping.
VANTRELLE_AVX2 inline __m256i alongLine(std::uint32_t start, std::uint32_t step) {
  const __m256i pixel = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)),
                          _mm256_mullo_epi32(pixel, _mm256_set1_epi32(static_cast<int>(step))));
}

// The lines' u and v at their eight pixels, and what moving down a line adds to them:
// u(x, y) = A.u + y leftStepU + x (stepU + y stepChangeU), so lane x starts at line 0's
// value and gains leftStepU + x stepChangeU from one line to the next.
struct CellLanes {
  __m256i u, v, uLine, vLine;

  VANTRELLE_AVX2 CellLanes(const CellRowRuns& runs, int cell)
      : u(alongLine(runs.au[cell], runs.stepU[cell])),
        v(alongLine(runs.av[cell], runs.stepV[cell])),
        uLine(alongLine(runs.leftStepU[cell], runs.stepChangeU[cell])),
        vLine(alongLine(runs.leftStepV[cell], runs.stepChangeV[cell])) {}

  VANTRELLE_AVX2 void nextLine() {
    u = _mm256_add_epi32(u, uLine);
    v = _mm256_add_epi32(v, vLine);
  }

  // Each pixel's place in its line's two runs: row * 8 + column, less the line's corner.
  // The integer parts are at most 32767 on the packed path, so the signed multiply-adds
  // of the upper 16-bit halves give them exactly.
  VANTRELLE_AVX2 __m256i placeInRuns(std::int32_t corner) const {
    const __m256i columns = _mm256_madd_epi16(u, _mm256_set1_epi32(1 << 16));
    const __m256i rowsTimesEight = _mm256_madd_epi16(v, _mm256_set1_epi32(8 << 16));
    return _mm256_sub_epi32(_mm256_add_epi32(columns, rowsTimesEight), _mm256_set1_epi32(corner));
  }
};

// A line whose texels are read one by one.
VANTRELLE_AVX2 inline void mapLineOneByOne(const CellLanes& lanes, __m256i rowWeights, const std::uint32_t* texture,
                                      std::uint32_t* out) {
  const __m256i indices = _mm256_add_epi32(_mm256_madd_epi16(lanes.u, _mm256_set1_epi32(1 << 16)),
                                           _mm256_madd_epi16(lanes.v, rowWeights));
  alignas(32) std::int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), indices);
  for (int x = 0; x < 8; ++x) out[x] = texture[at[x]];
}

inline const __m256i* runAt(const std::uint32_t* texture, std::int32_t offset) {
  return reinterpret_cast<const __m256i*>(texture + offset);
}

// Walks every cell; PickLine::pick(upper run, lower run, places) gives a line's eight
// texels. Inlined into each entry point with that entry point's target. A whole row of
// cells is set up before any of its lines is drawn, so the stores of the set-up have
// completed by the time the lines load what they wrote.
template <class PickLine>
[[gnu::always_inline]] VANTRELLE_AVX2 inline void mapCellsByRuns(const WarpGrid& grid, std::uint32_t* destination,
                                                            const std::uint32_t* texture,
                                                            std::int32_t destinationPitch,
                                                            std::ptrdiff_t texelsPerRow, const GridRange& range) {
  constexpr int kCell = WarpGrid::kCellSize;
  const std::ptrdiff_t destinationStep = destinationPitch;
  auto* const destinationBytes = reinterpret_cast<std::uint8_t*>(destination);
  const __m256i rowStep = _mm256_set1_epi32(static_cast<int>(texelsPerRow));
  const __m256i rowWeights = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(texelsPerRow) << 16));
  const __m256i runStartLimit = _mm256_set1_epi32(lastFullRunColumn(range));
  CellRowRuns runs;
  for (int cellRow = 0; cellRow < WarpGrid::kRows - 1; ++cellRow) {
    runs.fits = 0;
    for (int first = 0; first < kCellColumns; first += kCellGroup) {
      setUpCellGroup(grid, cellRow, first, rowStep, runStartLimit, runs);
    }
    std::uint8_t* const cellRowStart = destinationBytes + cellRow * kCell * destinationStep;
    for (int cell = 0; cell < kCellColumns; ++cell) {
      CellLanes lanes(runs, cell);
      std::uint8_t* lineStart = cellRowStart + cell * kCell * sizeof(std::uint32_t);
      if ((runs.fits >> cell) & 1u) {
#pragma GCC unroll 8
        for (int line = 0; line < kCell; ++line) {
          const __m256i texels = PickLine::pick(_mm256_loadu_si256(runAt(texture, runs.upper[line][cell])),
                                                _mm256_loadu_si256(runAt(texture, runs.lower[line][cell])),
                                                lanes.placeInRuns(runs.corner[line][cell]));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(lineStart), texels);
          lanes.nextLine();
          lineStart += destinationStep;
        }
      } else {
        for (int line = 0; line < kCell; ++line) {
          mapLineOneByOne(lanes, rowWeights, texture, reinterpret_cast<std::uint32_t*>(lineStart));
          lanes.nextLine();
          lineStart += destinationStep;
        }
      }
    }
  }
}

// AVX2: both runs permuted by the column (the place's low three bits), and the lower
// run's texel taken where the place is in the second run.
struct PickLineAvx2 {
  VANTRELLE_AVX2 static __m256i pick(__m256i upper, __m256i lower, __m256i places) {
    const __m256i inLower = _mm256_cmpgt_epi32(places, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(upper, places),
                              _mm256_permutevar8x32_epi32(lower, places), inLower);
  }
};

// AVX-512: one two-source permute over both runs.
struct PickLineAvx512 {
  VANTRELLE_AVX512 static __m256i pick(__m256i upper, __m256i lower, __m256i places) {
    return _mm256_permutex2var_epi32(upper, places, lower);
  }
};

VANTRELLE_AVX2 __attribute__((flatten)) void mapCellsAvx2(const WarpGrid& grid, std::uint32_t* destination,
                                                          const std::uint32_t* texture, std::int32_t destinationPitch,
                                                          std::ptrdiff_t texelsPerRow, const GridRange& range) {
  mapCellsByRuns<PickLineAvx2>(grid, destination, texture, destinationPitch, texelsPerRow, range);
}

VANTRELLE_AVX512 __attribute__((flatten)) void mapCellsAvx512(
    const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture, std::int32_t destinationPitch,
    std::ptrdiff_t texelsPerRow, const GridRange& range) {
  mapCellsByRuns<PickLineAvx512>(grid, destination, texture, destinationPitch, texelsPerRow, range);
}
#endif  // VANTRELLE_WIDE_VECTORS()

#endif  // VANTRELLE_SSE2_VECTORS()

}  // namespace

void mapThroughGrid(const WarpGrid& grid, std::uint32_t* destination, const std::uint32_t* texture,
                    std::int32_t destinationPitch, std::int32_t texturePitch) {
#if VANTRELLE_SSE2_VECTORS()
  const std::ptrdiff_t texelsPerRow = texturePitch >> 2;
  const GridRange range = rangeOf(grid);
  if (packedPathFits(range, texelsPerRow)) {
#if VANTRELLE_WIDE_VECTORS()
    if (processor::hasAvx512()) {
      return mapCellsAvx512(grid, destination, texture, destinationPitch, texelsPerRow, range);
    }
    if (processor::hasAvx2()) return mapCellsAvx2(grid, destination, texture, destinationPitch, texelsPerRow, range);
#endif
    mapCellsPacked(grid, destination, texture, destinationPitch, texelsPerRow);
    return;
  }
#endif
  mapCellsOneByOne(grid, destination, texture, destinationPitch, texturePitch);
}
