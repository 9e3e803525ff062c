// The block interpolator of the tunnel: 40 x 25 blocks of 8 x 8 pixels, each from
// its own four corners, in 16.16 fixed point with arithmetic shifts.
#include "effects/tunnel/shaded_grid.hpp"

namespace {

constexpr int kBlockSide = 8;
constexpr int kBlockColumns = kTunnelFrameWidth / kBlockSide;
constexpr int kBlockRows = kTunnelFrameHeight / kBlockSide;

// One eighth of a 16.16 difference, rounded toward negative infinity. The
// difference wraps like the running sums, so it is taken in unsigned arithmetic and
// read back as signed (modular since C++20) before the arithmetic shift.
std::uint32_t eighthOf(std::uint32_t difference) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(difference) >> 3);
}

// The per-block values of one interpolated quantity, all as wrapping 32-bit words.
struct BlockRamp {
  std::uint32_t left;       // value at the block's left edge on the current pixel row
  std::uint32_t leftStep;   // added to left after each pixel row
  std::uint32_t step;       // added before each pixel within a row
  std::uint32_t stepDelta;  // added to step after each pixel row

  BlockRamp(std::int32_t topLeft, std::int32_t topRight, std::int32_t bottomLeft, std::int32_t bottomRight) {
    const auto tl = static_cast<std::uint32_t>(topLeft);
    const auto tr = static_cast<std::uint32_t>(topRight);
    const auto bl = static_cast<std::uint32_t>(bottomLeft);
    const auto br = static_cast<std::uint32_t>(bottomRight);
    left = tl;
    leftStep = eighthOf(bl - tl);
    step = eighthOf(tr - tl);
    stepDelta = eighthOf(eighthOf(br - bl) - step);
  }

  void nextRow() {
    left += leftStep;
    step += stepDelta;
  }
};

// Four 32-bit lanes, one per pixel; the compiler maps the operations onto the
// processor's vector registers.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));

// Subtracts shade (0..255 in each lane) from bytes 0-2, each stopping at 0, and
// keeps byte 3, without a branch: bytes 0 and 2 share one word, byte 1 has one of
// its own, and each byte carries a guard bit 256 above it that survives exactly
// when the byte did not go below zero.
inline Lanes darken(Lanes texel, Lanes shade) {
  Lanes outer = (texel & 0x00FF00FFu) | 0x01000100u;
  outer -= shade | (shade << 16);
  const Lanes outerGuards = (outer >> 8) & 0x00010001u;
  outer &= (outerGuards << 8) - outerGuards;
  Lanes middle = ((texel >> 8) & 0xFFu) | 0x100u;
  middle -= shade;
  const Lanes middleGuards = (middle >> 8) & 1u;
  middle &= (middleGuards << 8) - middleGuards;
  return (texel & 0xFF000000u) | outer | (middle << 8);
}

// The same quantity at the four pixels of one half row.
struct LaneRamp {
  Lanes value;
  Lanes step;  // four pixel steps

  LaneRamp(std::uint32_t left, std::uint32_t pixelStep) {
    // The values advance before each sample: pixel k reads left + (k + 1) * step,
    // so the last pixel of a row sits on the right neighbour's edge.
    const std::uint32_t first = left + pixelStep;
    value = Lanes{first, first + pixelStep, first + 2 * pixelStep, first + 3 * pixelStep};
    const std::uint32_t fourSteps = pixelStep << 2;
    step = Lanes{fourSteps, fourSteps, fourSteps, fourSteps};
  }
};

// Four texels and four pixels of a row, from the running values of those pixels.
inline void mapFour(const LaneRamp& u, const LaneRamp& v, const LaneRamp& shade, std::uint32_t* out,
                    const std::uint32_t* map) {
  const Lanes index = ((v.value >> 8) & 0xFF00u) | ((u.value >> 16) & 0xFFu);
  const Lanes texel{map[index[0]], map[index[1]], map[index[2]], map[index[3]]};
  const Lanes result = darken(texel, (shade.value >> 16) & 0xFFu);
  __builtin_memcpy(out, &result, sizeof result);
}

void mapBlock(const TunnelGrid& grid, int blockRow, int blockColumn, std::uint32_t* blockTarget,
              const std::uint32_t* map) {
  const TunnelPoint& tl = grid.at(blockRow, blockColumn);
  const TunnelPoint& tr = grid.at(blockRow, blockColumn + 1);
  const TunnelPoint& bl = grid.at(blockRow + 1, blockColumn);
  const TunnelPoint& br = grid.at(blockRow + 1, blockColumn + 1);
  BlockRamp u(tl.u, tr.u, bl.u, br.u);
  BlockRamp v(tl.v, tr.v, bl.v, br.v);
  BlockRamp shade(tl.shade, tr.shade, bl.shade, br.shade);

  std::uint32_t* row = blockTarget;
  for (int pixelRow = 0; pixelRow < kBlockSide; ++pixelRow) {
    LaneRamp rowU(u.left, u.step);
    LaneRamp rowV(v.left, v.step);
    LaneRamp rowShade(shade.left, shade.step);
    mapFour(rowU, rowV, rowShade, row, map);
    rowU.value += rowU.step;
    rowV.value += rowV.step;
    rowShade.value += rowShade.step;
    mapFour(rowU, rowV, rowShade, row + 4, map);
    u.nextRow();
    v.nextRow();
    shade.nextRow();
    row += kTunnelFrameWidth;
  }
}

}  // namespace

void mapShadedGrid(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map) {
  for (int blockRow = 0; blockRow < kBlockRows; ++blockRow) {
    std::uint32_t* blockRowTarget = target + blockRow * kBlockSide * kTunnelFrameWidth;
    for (int blockColumn = 0; blockColumn < kBlockColumns; ++blockColumn) {
      mapBlock(grid, blockRow, blockColumn, blockRowTarget + blockColumn * kBlockSide, map);
    }
  }
}
