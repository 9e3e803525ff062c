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

// Subtracts shade from bytes 0-2, each stopping at 0, and keeps byte 3.
inline std::uint32_t darken(std::uint32_t texel, std::uint32_t shade) {
  std::uint32_t result = texel & 0xFF000000u;
  for (int channelShift = 0; channelShift < 24; channelShift += 8) {
    const std::uint32_t channel = (texel >> channelShift) & 0xFFu;
    result |= (channel > shade ? channel - shade : 0u) << channelShift;
  }
  return result;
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
    std::uint32_t curU = u.left;
    std::uint32_t curV = v.left;
    std::uint32_t curShade = shade.left;
    // The values advance before each sample: pixel k reads left + (k + 1) * step, so
    // the last pixel of a row sits on the right neighbour's edge.
#pragma GCC unroll 8
    for (int k = 0; k < kBlockSide; ++k) {
      curU += u.step;
      curV += v.step;
      curShade += shade.step;
      const std::uint32_t texelIndex = ((curV >> 8) & 0xFF00u) | ((curU >> 16) & 0xFFu);
      row[k] = darken(map[texelIndex], (curShade >> 16) & 0xFFu);
    }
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
