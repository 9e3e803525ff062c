// The block interpolator of the tunnel: 40 x 25 blocks of 8 x 8 pixels, each from
// its own four corners, in 16.16 fixed point with arithmetic shifts.
#include "effects/tunnel/shaded_grid.hpp"

#include <cstring>

#include "platform/processor_features.hpp"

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

// The three ramps of one block, from its four corner points.
struct BlockRamps {
  BlockRamp u, v, shade;

  BlockRamps(const TunnelGrid& grid, int blockRow, int blockColumn)
      : BlockRamps(grid.at(blockRow, blockColumn), grid.at(blockRow, blockColumn + 1),
                   grid.at(blockRow + 1, blockColumn), grid.at(blockRow + 1, blockColumn + 1)) {}

  BlockRamps(const TunnelPoint& tl, const TunnelPoint& tr, const TunnelPoint& bl, const TunnelPoint& br)
      : u(tl.u, tr.u, bl.u, br.u), v(tl.v, tr.v, bl.v, br.v), shade(tl.shade, tr.shade, bl.shade, br.shade) {}
};

// Bits 16-23 of a running value: its integer part, wrapped modulo 256.
constexpr std::uint32_t wholePart(std::uint32_t running) { return (running >> 16) & 0xFFu; }

// Bytes 0-2 each lose shade, stopping at 0; byte 3 is kept.
constexpr std::uint32_t darkenTexel(std::uint32_t texel, std::uint32_t shade) {
  std::uint32_t result = texel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t channel = (texel >> shift) & 0xFFu;
    result |= (channel > shade ? channel - shade : 0u) << shift;
  }
  return result;
}

void mapBlockOnePixelAtATime(BlockRamps ramps, std::uint32_t* blockTarget, const std::uint32_t* map) {
  std::uint32_t* row = blockTarget;
  for (int pixelRow = 0; pixelRow < kBlockSide; ++pixelRow) {
    std::uint32_t u = ramps.u.left;
    std::uint32_t v = ramps.v.left;
    std::uint32_t shade = ramps.shade.left;
    for (int k = 0; k < kBlockSide; ++k) {
      // The values advance before each sample, so the last pixel of a row sits on
      // the right neighbour's edge.
      u += ramps.u.step;
      v += ramps.v.step;
      shade += ramps.shade.step;
      const std::uint32_t texel = map[(wholePart(v) << 8) | wholePart(u)];
      row[k] = darkenTexel(texel, wholePart(shade));
    }
    ramps.u.nextRow();
    ramps.v.nextRow();
    ramps.shade.nextRow();
    row += kTunnelFrameWidth;
  }
}

#if VANTRELLE_SSE2_VECTORS()

// One quantity at the eight pixels of a block row, in two vectors of four lanes.
// Lane k holds left + (k + 1) * step; moving down one pixel row adds leftStep +
// (k + 1) * stepDelta to it, which in wrapping arithmetic equals advancing left and
// step separately and starting the row again.
struct PixelLanes {
  __m128i low, high;          // pixels 0-3 and 4-7
  __m128i lowDown, highDown;  // added after each pixel row

  void nextRow() {
    low = _mm_add_epi32(low, lowDown);
    high = _mm_add_epi32(high, highDown);
  }

  // The integer parts of the eight values as 16-bit lanes (bits 16-31 of each value;
  // the arithmetic shift keeps them in the signed 16-bit range, so packing is exact).
  __m128i upperHalves() const { return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16)); }
};

// A corner point as the lanes u, v, shade, 0, reading only the point's own words.
inline __m128i loadPoint(const TunnelPoint& point) {
  const __m128i uv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&point.u));
  return _mm_unpacklo_epi64(uv, _mm_cvtsi32_si128(point.shade));
}

template <int Lane>
inline __m128i broadcast(__m128i lanes) {
  return _mm_shuffle_epi32(lanes, Lane * 0x55);
}

// The ramps of one block, worked out for u, v and shade at once (one per lane) and
// then turned into four pixels' worth of each quantity per vector.
struct BlockLanes {
  PixelLanes u, v, shade;

  BlockLanes(__m128i topLeft, __m128i topRight, __m128i bottomLeft, __m128i bottomRight) {
    const __m128i step = _mm_srai_epi32(_mm_sub_epi32(topRight, topLeft), 3);
    const __m128i leftStep = _mm_srai_epi32(_mm_sub_epi32(bottomLeft, topLeft), 3);
    const __m128i stepDelta =
        _mm_srai_epi32(_mm_sub_epi32(_mm_srai_epi32(_mm_sub_epi32(bottomRight, bottomLeft), 3), step), 3);
    __m128i firstU, firstV, firstShade, downU, downV, downShade;
    firstFourMultiples(topLeft, step, firstU, firstV, firstShade);
    firstFourMultiples(leftStep, stepDelta, downU, downV, downShade);
    const __m128i fourSteps = _mm_slli_epi32(step, 2);
    const __m128i fourDeltas = _mm_slli_epi32(stepDelta, 2);
    u = {firstU, _mm_add_epi32(firstU, broadcast<0>(fourSteps)), downU, _mm_add_epi32(downU, broadcast<0>(fourDeltas))};
    v = {firstV, _mm_add_epi32(firstV, broadcast<1>(fourSteps)), downV, _mm_add_epi32(downV, broadcast<1>(fourDeltas))};
    shade = {firstShade, _mm_add_epi32(firstShade, broadcast<2>(fourSteps)), downShade,
             _mm_add_epi32(downShade, broadcast<2>(fourDeltas))};
  }

  // base + (k + 1) * step for k = 0..3, regrouped from one vector per pixel into one
  // per quantity.
  static void firstFourMultiples(__m128i base, __m128i step, __m128i& u, __m128i& v, __m128i& shade) {
    const __m128i p1 = _mm_add_epi32(base, step);
    const __m128i p2 = _mm_add_epi32(p1, step);
    const __m128i p3 = _mm_add_epi32(p2, step);
    const __m128i p4 = _mm_add_epi32(p3, step);
    const __m128i uv12 = _mm_unpacklo_epi32(p1, p2);
    const __m128i uv34 = _mm_unpacklo_epi32(p3, p4);
    u = _mm_unpacklo_epi64(uv12, uv34);
    v = _mm_unpackhi_epi64(uv12, uv34);
    shade = _mm_unpacklo_epi64(_mm_unpackhi_epi32(p1, p2), _mm_unpackhi_epi32(p3, p4));
  }
};

// Four 32-bit lanes whose integer part s (bits 16-23) becomes the bytes s, s, s, 0:
// the amount a saturating byte subtraction takes from the colour bytes, leaving byte
// 3 alone. With only s left in each lane, the multiply-add of the lane's upper
// 16-bit half by 0x0101 puts s into bytes 0 and 1 and s itself stays in byte 2.
inline __m128i shadeBytes(__m128i running) {
  const __m128i whole = _mm_and_si128(running, _mm_set1_epi32(0x00FF0000));
  return _mm_or_si128(whole, _mm_madd_epi16(whole, _mm_set1_epi32(0x01010000)));
}

inline __m128i gatherFour(const std::uint32_t* map, const std::uint16_t* index) {
  const __m128i t0 = _mm_cvtsi32_si128(static_cast<int>(map[index[0]]));
  const __m128i t1 = _mm_cvtsi32_si128(static_cast<int>(map[index[1]]));
  const __m128i t2 = _mm_cvtsi32_si128(static_cast<int>(map[index[2]]));
  const __m128i t3 = _mm_cvtsi32_si128(static_cast<int>(map[index[3]]));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(t0, t1), _mm_unpacklo_epi32(t2, t3));
}

void mapBlockEightPixelsAtATime(BlockLanes lanes, std::uint32_t* blockTarget, const std::uint32_t* map) {
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  std::uint32_t* row = blockTarget;
  for (int pixelRow = 0; pixelRow < kBlockSide; ++pixelRow) {
    // Texel index row * 256 + column: the row's integer part in the high byte.
    const __m128i index =
        _mm_or_si128(_mm_and_si128(lanes.u.upperHalves(), lowByte), _mm_slli_epi16(lanes.v.upperHalves(), 8));
    alignas(16) std::uint16_t texelIndex[kBlockSide];
    _mm_store_si128(reinterpret_cast<__m128i*>(texelIndex), index);
    const __m128i lowTexels = gatherFour(map, texelIndex);
    const __m128i highTexels = gatherFour(map, texelIndex + 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_subs_epu8(lowTexels, shadeBytes(lanes.shade.low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), _mm_subs_epu8(highTexels, shadeBytes(lanes.shade.high)));
    lanes.u.nextRow();
    lanes.v.nextRow();
    lanes.shade.nextRow();
    row += kTunnelFrameWidth;
  }
}

// Maps every block with Block::map(topLeft, topRight, bottomLeft, bottomRight,
// blockTarget, map). Neighbouring blocks share corners, so each block loads only its
// right two. Inlined into each entry point, so Block::map is inlined with that entry
// point's instruction set.
template <class Block>
[[gnu::always_inline]] inline void mapBlocksSharingCorners(const TunnelGrid& grid, std::uint32_t* target,
                                                           const std::uint32_t* map) {
  for (int blockRow = 0; blockRow < kBlockRows; ++blockRow) {
    std::uint32_t* blockTarget = target + blockRow * kBlockSide * kTunnelFrameWidth;
    __m128i topLeft = loadPoint(grid.at(blockRow, 0));
    __m128i bottomLeft = loadPoint(grid.at(blockRow + 1, 0));
    for (int blockColumn = 0; blockColumn < kBlockColumns; ++blockColumn) {
      const __m128i topRight = loadPoint(grid.at(blockRow, blockColumn + 1));
      const __m128i bottomRight = loadPoint(grid.at(blockRow + 1, blockColumn + 1));
      Block::map(topLeft, topRight, bottomLeft, bottomRight, blockTarget, map);
      topLeft = topRight;
      bottomLeft = bottomRight;
      blockTarget += kBlockSide;
    }
  }
}

struct EightPixelBlock {
  static void map(__m128i topLeft, __m128i topRight, __m128i bottomLeft, __m128i bottomRight,
                  std::uint32_t* blockTarget, const std::uint32_t* map) {
    mapBlockEightPixelsAtATime(BlockLanes(topLeft, topRight, bottomLeft, bottomRight), blockTarget, map);
  }
};

void mapAllBlocksEightPixelsAtATime(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map) {
  mapBlocksSharingCorners<EightPixelBlock>(grid, target, map);
}

#endif

#if VANTRELLE_WIDE_VECTORS()

// The wider versions below keep v multiplied by 256 (shifted left by 8, which commutes
// with every wrapping sum), so the integer parts of u and v sit in bits 16-23 and 24-31
// of their lanes: one byte blend then leaves the texel index row * 256 + column in the
// upper 16 bits of each lane. The indices of a whole block are stored first and read
// back with plain loads; moving them lane by lane from vector to general registers
// costs more, and on these processors so does a gather instruction.
constexpr int kVShift = 8;

// Lane q of four 32-bit lanes, in all eight lanes.
template <int Quantity>
VANTRELLE_AVX2 inline __m256i spread(__m128i lanes) {
  return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(lanes), _mm256_set1_epi32(Quantity));
}

// One quantity at the eight pixels of a block row: lane k holds left + (k + 1) * step,
// the same as adding step k + 1 times in wrapping arithmetic.
struct WideLanes {
  __m256i running, down;
};

template <int Quantity>
VANTRELLE_AVX2 inline WideLanes wideLanes(__m128i left, __m128i step, __m128i leftStep, __m128i stepDelta) {
  const __m256i multiples = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  return {_mm256_add_epi32(spread<Quantity>(left), _mm256_mullo_epi32(multiples, spread<Quantity>(step))),
          _mm256_add_epi32(spread<Quantity>(leftStep), _mm256_mullo_epi32(multiples, spread<Quantity>(stepDelta)))};
}

// The texels of lanes first to first + 3 of a row of staged indices. Two indices come
// with each 64-bit load: the load ports are the busiest part of the loop, and the
// split costs only integer operations, which have room. Each texel after the first is
// loaded straight into its lane, so no further shuffles gather the four.
VANTRELLE_AVX2 inline __m128i fourTexels(const std::uint32_t* map, const std::uint32_t* index, int first) {
  std::uint64_t pair01;
  std::uint64_t pair23;
  std::memcpy(&pair01, index + first, sizeof pair01);
  std::memcpy(&pair23, index + first + 2, sizeof pair23);
  __m128i texels = _mm_cvtsi32_si128(static_cast<int>(map[static_cast<std::uint32_t>(pair01)]));
  texels = _mm_insert_epi32(texels, static_cast<int>(map[pair01 >> 32]), 1);
  texels = _mm_insert_epi32(texels, static_cast<int>(map[static_cast<std::uint32_t>(pair23)]), 2);
  return _mm_insert_epi32(texels, static_cast<int>(map[pair23 >> 32]), 3);
}

VANTRELLE_AVX2 inline __m256i eightTexels(const std::uint32_t* map, const std::uint32_t* index, int first) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(fourTexels(map, index, first)),
                                 fourTexels(map, index, first + 4), 1);
}

struct Avx2Block {
  VANTRELLE_AVX2 static void map(__m128i topLeft, __m128i topRight, __m128i bottomLeft, __m128i bottomRight,
                                 std::uint32_t* blockTarget, const std::uint32_t* map) {
    const __m256i vBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Each lane's byte 2 (the shade's integer part) into bytes 0-2, byte 3 zero: the
    // amount a saturating byte subtraction takes from the colour bytes.
    const __m256i shadeShuffle = _mm256_setr_epi8(2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1,  //
                                                  2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1);
    const __m128i step = _mm_srai_epi32(_mm_sub_epi32(topRight, topLeft), 3);
    const __m128i leftStep = _mm_srai_epi32(_mm_sub_epi32(bottomLeft, topLeft), 3);
    const __m128i stepDelta =
        _mm_srai_epi32(_mm_sub_epi32(_mm_srai_epi32(_mm_sub_epi32(bottomRight, bottomLeft), 3), step), 3);
    WideLanes u = wideLanes<0>(topLeft, step, leftStep, stepDelta);
    WideLanes v = wideLanes<1>(topLeft, step, leftStep, stepDelta);
    WideLanes shade = wideLanes<2>(topLeft, step, leftStep, stepDelta);
    v.running = _mm256_slli_epi32(v.running, kVShift);
    v.down = _mm256_slli_epi32(v.down, kVShift);
    alignas(32) std::uint32_t texelIndex[kBlockSide][8];
    for (auto& rowIndex : texelIndex) {
      const __m256i indexHigh = _mm256_blendv_epi8(u.running, v.running, vBytes);
      _mm256_store_si256(reinterpret_cast<__m256i*>(rowIndex), _mm256_srli_epi32(indexHigh, 16));
      u.running = _mm256_add_epi32(u.running, u.down);
      v.running = _mm256_add_epi32(v.running, v.down);
    }
    std::uint32_t* row = blockTarget;
    for (const auto& rowIndex : texelIndex) {
      const __m256i texels = eightTexels(map, rowIndex, 0);
      const __m256i shadeBytes = _mm256_shuffle_epi8(shade.running, shadeShuffle);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_subs_epu8(texels, shadeBytes));
      shade.running = _mm256_add_epi32(shade.running, shade.down);
      row += kTunnelFrameWidth;
    }
  }
};

VANTRELLE_AVX2 __attribute__((flatten)) void mapAllBlocksAvx2(const TunnelGrid& grid, std::uint32_t* target,
                                                              const std::uint32_t* map) {
  mapBlocksSharingCorners<Avx2Block>(grid, target, map);
}

// The unmasked forms of some AVX-512 operations start from an undefined vector in
// GCC's headers, which its own -Wuninitialized then reports; the forms with an
// all-lanes mask are the same instructions without that.
constexpr __mmask16 kAllLanes = 0xFFFF;

// Two neighbouring blocks side by side: lanes 0-7 hold the left block's pixels of one
// row and lanes 8-15 the right block's, so each pixel row of the pair is one 64-byte
// store.
struct PairLanes {
  __m512i running, down;
};

// Lane q of the left block (lanes 0-3 of a 256-bit vector) into lanes 0-7 and lane q of
// the right block (lanes 4-7) into lanes 8-15.
template <int Quantity>
VANTRELLE_AVX512 inline __m512i spreadPair(__m256i pair) {
  constexpr int L = Quantity;
  constexpr int R = Quantity + 4;
  const __m512i pick = _mm512_setr_epi32(L, L, L, L, L, L, L, L, R, R, R, R, R, R, R, R);
  return _mm512_maskz_permutexvar_epi32(kAllLanes, pick, _mm512_castsi256_si512(pair));
}

template <int Quantity>
VANTRELLE_AVX512 inline PairLanes pairLanes(__m256i left, __m256i step, __m256i leftStep, __m256i stepDelta) {
  const __m512i multiples = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8);
  return {_mm512_add_epi32(spreadPair<Quantity>(left), _mm512_mullo_epi32(multiples, spreadPair<Quantity>(step))),
          _mm512_add_epi32(spreadPair<Quantity>(leftStep),
                           _mm512_mullo_epi32(multiples, spreadPair<Quantity>(stepDelta)))};
}

// Two corner points as lanes u, v, shade, 0 of the first and then of the second.
VANTRELLE_AVX512 inline __m256i loadPointPair(const TunnelPoint& first, const TunnelPoint& second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(loadPoint(first)), loadPoint(second), 1);
}

VANTRELLE_AVX512 inline __m512i sixteenTexels(const std::uint32_t* map, const std::uint32_t* index) {
  __m512i texels = _mm512_castsi128_si512(fourTexels(map, index, 0));
  texels = _mm512_maskz_inserti32x4(kAllLanes, texels, fourTexels(map, index, 4), 1);
  texels = _mm512_maskz_inserti32x4(kAllLanes, texels, fourTexels(map, index, 8), 2);
  return _mm512_maskz_inserti32x4(kAllLanes, texels, fourTexels(map, index, 12), 3);
}

VANTRELLE_AVX512 void mapAllBlocksAvx512(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map) {
  constexpr __mmask64 kVBytes = 0x8888888888888888ull;
  const __m512i shadeShuffle = _mm512_set4_epi32(static_cast<int>(0xFF0E0E0Eu), static_cast<int>(0xFF0A0A0Au),
                                                 static_cast<int>(0xFF060606u), static_cast<int>(0xFF020202u));
  alignas(64) std::uint32_t texelIndex[kBlockSide][16];
  for (int blockRow = 0; blockRow < kBlockRows; ++blockRow) {
    std::uint32_t* pairTarget = target + blockRow * kBlockSide * kTunnelFrameWidth;
    for (int blockColumn = 0; blockColumn < kBlockColumns; blockColumn += 2) {
      const __m256i topLeft = loadPointPair(grid.at(blockRow, blockColumn), grid.at(blockRow, blockColumn + 1));
      const __m256i topRight = loadPointPair(grid.at(blockRow, blockColumn + 1), grid.at(blockRow, blockColumn + 2));
      const __m256i bottomLeft =
          loadPointPair(grid.at(blockRow + 1, blockColumn), grid.at(blockRow + 1, blockColumn + 1));
      const __m256i bottomRight =
          loadPointPair(grid.at(blockRow + 1, blockColumn + 1), grid.at(blockRow + 1, blockColumn + 2));
      const __m256i step = _mm256_srai_epi32(_mm256_sub_epi32(topRight, topLeft), 3);
      const __m256i leftStep = _mm256_srai_epi32(_mm256_sub_epi32(bottomLeft, topLeft), 3);
      const __m256i stepDelta = _mm256_srai_epi32(
          _mm256_sub_epi32(_mm256_srai_epi32(_mm256_sub_epi32(bottomRight, bottomLeft), 3), step), 3);
      PairLanes u = pairLanes<0>(topLeft, step, leftStep, stepDelta);
      PairLanes v = pairLanes<1>(topLeft, step, leftStep, stepDelta);
      PairLanes shade = pairLanes<2>(topLeft, step, leftStep, stepDelta);
      v.running = _mm512_maskz_slli_epi32(kAllLanes, v.running, kVShift);
      v.down = _mm512_maskz_slli_epi32(kAllLanes, v.down, kVShift);
      for (auto& rowIndex : texelIndex) {
        const __m512i indexHigh = _mm512_mask_blend_epi8(kVBytes, u.running, v.running);
        _mm512_store_si512(rowIndex, _mm512_maskz_srli_epi32(kAllLanes, indexHigh, 16));
        u.running = _mm512_add_epi32(u.running, u.down);
        v.running = _mm512_add_epi32(v.running, v.down);
      }
      std::uint32_t* row = pairTarget;
      for (const auto& rowIndex : texelIndex) {
        const __m512i shadeBytes = _mm512_shuffle_epi8(shade.running, shadeShuffle);
        _mm512_storeu_si512(row, _mm512_subs_epu8(sixteenTexels(map, rowIndex), shadeBytes));
        shade.running = _mm512_add_epi32(shade.running, shade.down);
        row += kTunnelFrameWidth;
      }
      pairTarget += 2 * kBlockSide;
    }
  }
}

#endif

template <typename MapBlock>
void mapAllBlocks(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map, MapBlock mapBlock) {
  for (int blockRow = 0; blockRow < kBlockRows; ++blockRow) {
    std::uint32_t* blockRowTarget = target + blockRow * kBlockSide * kTunnelFrameWidth;
    for (int blockColumn = 0; blockColumn < kBlockColumns; ++blockColumn) {
      mapBlock(BlockRamps(grid, blockRow, blockColumn), blockRowTarget + blockColumn * kBlockSide, map);
    }
  }
}

}  // namespace

void mapShadedGridOnePixelAtATime(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map) {
  mapAllBlocks(grid, target, map, mapBlockOnePixelAtATime);
}

void mapShadedGrid(const TunnelGrid& grid, std::uint32_t* target, const std::uint32_t* map) {
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) {
    mapAllBlocksAvx512(grid, target, map);
    return;
  }
  if (processor::hasAvx2()) {
    mapAllBlocksAvx2(grid, target, map);
    return;
  }
#endif
#if VANTRELLE_SSE2_VECTORS()
  mapAllBlocksEightPixelsAtATime(grid, target, map);
#else
  mapAllBlocks(grid, target, map, mapBlockOnePixelAtATime);
#endif
}
