// The additive sprite's row loops at three vector widths (the build's SSE2 baseline,
// AVX2 and AVX-512, chosen at run time), and the in-order loops for a picture that
// shares memory with its target.
#include "effects/flares/sprite_spans.hpp"

#include <algorithm>

#include "platform/processor_features.hpp"

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFFu;
constexpr std::uint32_t kColourBytes = 0x00FFFFFFu;
constexpr std::uint32_t kWholeWord = 0xFFFFFFFFu;

// Columns stretched at a time; wider spans are done as several strips so the
// stretched row stays on the stack.
constexpr std::int32_t kStripPixels = 512;

// Adds the three colour bytes of picture to those of destination, each byte going to
// 255 when its sum carries out; destination's fourth byte is kept. The bytes are
// added in parallel within the word: the low seven bits of each byte are summed
// apart so no carry crosses into the next byte, and bit 7 and its carry-out are then
// formed from the carry into it.
inline std::uint32_t addSaturated(std::uint32_t destination, std::uint32_t picture) {
  const std::uint32_t a = destination & 0x00FFFFFFu;
  const std::uint32_t b = picture & 0x00FFFFFFu;
  const std::uint32_t lowBits = (a & 0x007F7F7Fu) + (b & 0x007F7F7Fu);
  const std::uint32_t topBits = (a ^ b) & 0x00808080u;
  const std::uint32_t carries = ((a & b) | (topBits & lowBits)) & 0x00808080u;
  const std::uint32_t sums = lowBits ^ topBits;
  return (destination & 0xFF000000u) | sums | ((carries >> 7) * 0xFFu);
}

// The trimmed loop's decision list: white wins from either side, black adds nothing,
// onto black the picture word is copied whole, and otherwise each colour byte is
// looked up in the saturation table with the fourth byte cleared.
inline std::uint32_t blendThroughTable(std::uint32_t destination, std::uint32_t picture, const std::uint8_t* table) {
  if (picture == kWhite || destination == kWhite) return kWhite;
  if (picture == 0) return destination;
  if (destination == 0) return picture;
  std::uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t p = (picture >> shift) & 0xFFu;
    const std::uint32_t d = (destination >> shift) & 0xFFu;
    result |= static_cast<std::uint32_t>(table[p * 256u + d]) << shift;
  }
  return result;
}

inline const std::uint32_t* sourceRow(const SpriteSpan& span, std::uint32_t accY) {
  return span.sourceTop + static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(accY >> 16)) * span.sourceRowStep;
}

inline std::uint32_t* targetRow(const SpriteSpan& span, std::int32_t r) {
  return span.targetFirst + static_cast<std::ptrdiff_t>(r) * span.targetRowStep;
}

// One source row sampled at count columns, each word masked by keep.
inline void stretchRow(const std::uint32_t* from, std::uint32_t accX, std::uint32_t stepX, std::int32_t count,
                       std::uint32_t keep, std::uint32_t* stretched) {
  for (std::int32_t i = 0; i < count; ++i) {
    stretched[i] = from[accX >> 16] & keep;
    accX += stepX;
  }
}

// Lanes where the trimmed rules need the table are patched one by one after the
// vector rules have filled the others.
[[maybe_unused]] inline void patchTableLanes(std::uint32_t* lanes, unsigned tableLanes, const std::uint32_t* to,
                                             const std::uint32_t* stretched, const std::uint8_t* table) {
  while (tableLanes != 0) {
    const int i = __builtin_ctz(tableLanes);
    lanes[i] = blendThroughTable(to[i], stretched[i], table);
    tableLanes &= tableLanes - 1;
  }
}

// The table of a blended span. When every entry is min(a + b, 255), as the program's
// table is built, the lanes that look it up are one saturating byte add with the
// fourth byte cleared; any other table is looked up entry by entry. Whether it
// saturates is checked by the caller, once for all the spans it draws with the table.
struct BlendTable {
  const std::uint8_t* entries = nullptr;
  bool saturating = false;
};

// Table bytes 0..63, for building the expected rows of the table.
[[maybe_unused]] alignas(64) constexpr std::uint8_t kByteRamp[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// ---- The strip driver, the same at every width --------------------------------------

// Each source row the span shows is stretched once into `stretched`, then added or
// blended into every target row that shows it. Rows supplies the row operations of one
// vector width: stretch, add and blend. The driver is inlined into each width's entry
// point, so the operations are inlined with that entry point's instruction set.
template <class Rows, bool kThroughTable>
[[gnu::always_inline]] inline void spanInStrips(const SpriteSpan& span, const BlendTable& table) {
  alignas(64) std::uint32_t stretched[kStripPixels];
  const std::uint32_t keep = kThroughTable ? kWholeWord : kColourBytes;
  for (std::int32_t c0 = 0; c0 < span.cols; c0 += kStripPixels) {
    const std::int32_t count = std::min(kStripPixels, span.cols - c0);
    const std::uint32_t accX0 = span.srcX0 + static_cast<std::uint32_t>(c0) * span.stepX;
    std::uint32_t accY = span.srcY0;
    std::uint32_t stretchedRow = ~0u;
    for (std::int32_t r = 0; r < span.rows; ++r) {
      if ((accY >> 16) != stretchedRow) {
        stretchedRow = accY >> 16;
        Rows::stretch(sourceRow(span, accY), accX0, span.stepX, count, keep, stretched);
      }
      std::uint32_t* to = targetRow(span, r) + c0;
      if constexpr (kThroughTable)
        Rows::blend(to, stretched, count, table);
      else
        Rows::add(to, stretched, count);
      accY += span.stepY;
    }
  }
}

// ---- Baseline: SSE2, four pixels a vector -------------------------------------------

bool tableSaturatesBaseline(const std::uint8_t* table) {
#if VANTRELLE_SSE2_VECTORS()
  const __m128i ramp = _mm_load_si128(reinterpret_cast<const __m128i*>(kByteRamp));
  for (int a = 0; a < 256; ++a) {
    const __m128i rowValue = _mm_set1_epi8(static_cast<char>(a));
    __m128i differs = _mm_setzero_si128();
    for (int b = 0; b < 256; b += 16) {
      const __m128i expected = _mm_adds_epu8(rowValue, _mm_add_epi8(ramp, _mm_set1_epi8(static_cast<char>(b))));
      const __m128i actual = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + a * 256 + b));
      differs = _mm_or_si128(differs, _mm_xor_si128(expected, actual));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF) return false;
  }
  return true;
#else
  for (int i = 0; i < 65536; ++i)
    if (table[i] != std::min((i >> 8) + (i & 0xFF), 255)) return false;
  return true;
#endif
}

struct BaselineRows {
  // Whole vectors of the stretched row are written as vectors, so the row loop reads
  // them back without waiting for four separate stores.
  static void stretch(const std::uint32_t* from, std::uint32_t accX, std::uint32_t stepX, std::int32_t count,
                      std::uint32_t keep, std::uint32_t* stretched) {
    std::int32_t i = 0;
#if VANTRELLE_SSE2_VECTORS()
    const __m128i keepBytes = _mm_set1_epi32(static_cast<int>(keep));
    for (; i + 4 <= count; i += 4) {
      const std::uint32_t s0 = from[accX >> 16];
      const std::uint32_t s1 = from[(accX + stepX) >> 16];
      const std::uint32_t s2 = from[(accX + 2 * stepX) >> 16];
      const std::uint32_t s3 = from[(accX + 3 * stepX) >> 16];
      const __m128i samples =
          _mm_setr_epi32(static_cast<int>(s0), static_cast<int>(s1), static_cast<int>(s2), static_cast<int>(s3));
      _mm_store_si128(reinterpret_cast<__m128i*>(stretched + i), _mm_and_si128(samples, keepBytes));
      accX += 4 * stepX;
    }
#endif
    stretchRow(from, accX, stepX, count - i, keep, stretched + i);
  }

  static void add(std::uint32_t* to, const std::uint32_t* stretched, std::int32_t count) {
    std::int32_t c = 0;
#if VANTRELLE_SSE2_VECTORS()
    for (; c + 4 <= count; c += 4) {
      __m128i* destination = reinterpret_cast<__m128i*>(to + c);
      const __m128i picture = _mm_load_si128(reinterpret_cast<const __m128i*>(stretched + c));
      _mm_storeu_si128(destination, _mm_adds_epu8(_mm_loadu_si128(destination), picture));
    }
#endif
    for (; c < count; ++c) to[c] = addSaturated(to[c], stretched[c]);
  }

  static void blend(std::uint32_t* to, const std::uint32_t* stretched, std::int32_t count, const BlendTable& table) {
    std::int32_t c = 0;
#if VANTRELLE_SSE2_VECTORS()
    const __m128i white = _mm_set1_epi32(static_cast<int>(kWhite));
    const __m128i zero = _mm_setzero_si128();
    for (; c + 4 <= count; c += 4) {
      __m128i* destination = reinterpret_cast<__m128i*>(to + c);
      const __m128i d = _mm_loadu_si128(destination);
      const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(stretched + c));
      const __m128i isWhite = _mm_or_si128(_mm_cmpeq_epi32(p, white), _mm_cmpeq_epi32(d, white));
      const __m128i pictureBlack = _mm_cmpeq_epi32(p, zero);
      const __m128i targetBlack = _mm_cmpeq_epi32(d, zero);
      // Black onto black is black either way, so the two copies can simply be ORed.
      __m128i result = _mm_or_si128(_mm_and_si128(targetBlack, p), _mm_and_si128(pictureBlack, d));
      result = _mm_or_si128(_mm_andnot_si128(isWhite, result), _mm_and_si128(isWhite, white));
      const __m128i decided = _mm_or_si128(isWhite, _mm_or_si128(pictureBlack, targetBlack));
      const unsigned tableLanes = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(decided))) ^ 0xFu;
      if (tableLanes != 0) {
        if (table.saturating) {
          const __m128i sums = _mm_and_si128(_mm_adds_epu8(d, p), white);
          result = _mm_or_si128(_mm_and_si128(decided, result), _mm_andnot_si128(decided, sums));
        } else {
          alignas(16) std::uint32_t lanes[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(lanes), result);
          patchTableLanes(lanes, tableLanes, to + c, stretched + c, table.entries);
          result = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        }
      }
      _mm_storeu_si128(destination, result);
    }
#endif
    for (; c < count; ++c) to[c] = blendThroughTable(to[c], stretched[c], table.entries);
  }
};

template <bool kThroughTable>
void spanBaseline(const SpriteSpan& span, const BlendTable& table) {
  spanInStrips<BaselineRows, kThroughTable>(span, table);
}

#if VANTRELLE_WIDE_VECTORS()

// ---- AVX2: eight pixels a vector --------------------------------------------------

VANTRELLE_AVX2 bool tableSaturatesAvx2(const std::uint8_t* table) {
  const __m256i ramp = _mm256_load_si256(reinterpret_cast<const __m256i*>(kByteRamp));
  for (int a = 0; a < 256; ++a) {
    const __m256i rowValue = _mm256_set1_epi8(static_cast<char>(a));
    __m256i differs = _mm256_setzero_si256();
    for (int b = 0; b < 256; b += 32) {
      const __m256i expected = _mm256_adds_epu8(rowValue, _mm256_add_epi8(ramp, _mm256_set1_epi8(static_cast<char>(b))));
      const __m256i actual = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + a * 256 + b));
      differs = _mm256_or_si256(differs, _mm256_xor_si256(expected, actual));
    }
    if (!_mm256_testz_si256(differs, differs)) return false;
  }
  return true;
}

// The trimmed rules for eight pixels. Lanes that need a table other than the
// saturating one are looked up one by one from the lanes' own words.
VANTRELLE_AVX2 inline __m256i blendLanesAvx2(__m256i d, __m256i p, const BlendTable& table) {
  const __m256i white = _mm256_set1_epi32(static_cast<int>(kWhite));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i isWhite = _mm256_or_si256(_mm256_cmpeq_epi32(p, white), _mm256_cmpeq_epi32(d, white));
  const __m256i pictureBlack = _mm256_cmpeq_epi32(p, zero);
  const __m256i targetBlack = _mm256_cmpeq_epi32(d, zero);
  // Black onto black is black either way, so the two copies can simply be ORed.
  __m256i result = _mm256_or_si256(_mm256_and_si256(targetBlack, p), _mm256_and_si256(pictureBlack, d));
  result = _mm256_blendv_epi8(result, white, isWhite);
  const __m256i decided = _mm256_or_si256(isWhite, _mm256_or_si256(pictureBlack, targetBlack));
  const unsigned tableLanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(decided))) ^ 0xFFu;
  if (tableLanes == 0) return result;
  if (table.saturating) {
    const __m256i sums = _mm256_and_si256(_mm256_adds_epu8(d, p), white);
    return _mm256_blendv_epi8(sums, result, decided);
  }
  alignas(32) std::uint32_t lanes[8], targets[8], pictures[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), result);
  _mm256_store_si256(reinterpret_cast<__m256i*>(targets), d);
  _mm256_store_si256(reinterpret_cast<__m256i*>(pictures), p);
  patchTableLanes(lanes, tableLanes, targets, pictures, table.entries);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// Where each block of eight target columns of a strip takes its samples. A strip of
// at least eight columns is cut into whole blocks from its start, and when its width
// is not a multiple of eight, one more block that ends with the strip and overlaps
// the one before. Whenever every block's source columns lie within eight (or
// sixteen) columns of a window start, the samples are picked out of one (or two)
// registers loaded there: `picks` holds each lane's column within the window, with
// bit 31 set for the second register, which the blend reads and the permute ignores.
// Otherwise (windowRegisters 0) `picks` holds the source columns themselves.
struct Avx2ColumnPlan {
  static constexpr std::int32_t kMaxBlocks = kStripPixels / 8 + 1;
  alignas(32) std::int32_t picks[kMaxBlocks * 8];
  std::int32_t windowStart[kMaxBlocks];
  std::int32_t wholeBlocks = 0;
  bool overlappingLast = false;
  int windowRegisters = 0;

  std::int32_t blocks() const { return wholeBlocks + (overlappingLast ? 1 : 0); }
};

// Whether every block's columns fit a window of `registers` registers, and if so the
// window starts. The first window starts at the block's first column, moved back so
// the window ends inside the row; columns that still fall outside (a picture too
// narrow, or a block spread too wide) rule the window out.
VANTRELLE_AVX2 inline bool fitWindows(Avx2ColumnPlan& plan, std::int32_t sourceWidth, int registers) {
  const std::int32_t windowPixels = 8 * registers;
  if (sourceWidth < windowPixels) return false;
  const __m256i lastInWindow = _mm256_set1_epi32(windowPixels - 1);
  for (std::int32_t b = 0; b < plan.blocks(); ++b) {
    const std::int32_t start = std::min(plan.picks[8 * b], sourceWidth - windowPixels);
    const __m256i columns = _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.picks + 8 * b));
    const __m256i inWindow = _mm256_sub_epi32(columns, _mm256_set1_epi32(start));
    // Unsigned, so a column before the start counts as far outside.
    const __m256i fits = _mm256_cmpeq_epi32(_mm256_max_epu32(inWindow, lastInWindow), lastInWindow);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(fits)) != 0xFF) return false;
    plan.windowStart[b] = start;
  }
  for (std::int32_t b = 0; b < plan.blocks(); ++b) {
    __m256i* picks = reinterpret_cast<__m256i*>(plan.picks + 8 * b);
    const __m256i inWindow = _mm256_sub_epi32(_mm256_load_si256(picks), _mm256_set1_epi32(plan.windowStart[b]));
    const __m256i secondRegister = _mm256_slli_epi32(_mm256_and_si256(inWindow, _mm256_set1_epi32(8)), 28);
    _mm256_store_si256(picks, _mm256_or_si256(inWindow, secondRegister));
  }
  plan.windowRegisters = registers;
  return true;
}

// The plan of a strip of count >= 8 columns whose first column samples accX.
VANTRELLE_AVX2 inline void planColumns(std::uint32_t accX, std::uint32_t stepX, std::int32_t count,
                                       std::int32_t sourceWidth, Avx2ColumnPlan& plan) {
  plan.wholeBlocks = count / 8;
  plan.overlappingLast = count % 8 != 0;
  const __m256i laneOffsets =
      _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(stepX)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (std::int32_t b = 0; b < plan.blocks(); ++b) {
    const std::int32_t first = b < plan.wholeBlocks ? 8 * b : count - 8;
    const __m256i acc =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(accX + static_cast<std::uint32_t>(first) * stepX)), laneOffsets);
    _mm256_store_si256(reinterpret_cast<__m256i*>(plan.picks + 8 * b), _mm256_srli_epi32(acc, 16));
  }
  plan.windowRegisters = 0;
  if (!fitWindows(plan, sourceWidth, 1)) fitWindows(plan, sourceWidth, 2);
}

// The samples of block b from source row `from`, by the plan's windows or, without
// them, by one load per sample.
template <int kRegisters>
VANTRELLE_AVX2 inline __m256i samplesOfBlock(const std::uint32_t* from, const Avx2ColumnPlan& plan, std::int32_t b) {
  if constexpr (kRegisters == 0) {
    const std::int32_t* columns = plan.picks + 8 * b;
    return _mm256_setr_epi32(static_cast<int>(from[columns[0]]), static_cast<int>(from[columns[1]]),
                             static_cast<int>(from[columns[2]]), static_cast<int>(from[columns[3]]),
                             static_cast<int>(from[columns[4]]), static_cast<int>(from[columns[5]]),
                             static_cast<int>(from[columns[6]]), static_cast<int>(from[columns[7]]));
  } else {
    const __m256i picks = _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.picks + 8 * b));
    const std::uint32_t* window = from + plan.windowStart[b];
    const __m256i first = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window)), picks);
    if constexpr (kRegisters == 1) {
      return first;
    } else {
      const __m256i second =
          _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 8)), picks);
      return _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), _mm256_castsi256_ps(picks)));
    }
  }
}

// Block b of a target row, whose first column is `first`.
template <bool kThroughTable, int kRegisters>
VANTRELLE_AVX2 inline __m256i combineBlockAvx2(std::uint32_t* to, const std::uint32_t* from, const Avx2ColumnPlan& plan,
                                               std::int32_t b, std::int32_t first, __m256i keep,
                                               const BlendTable& table) {
  const __m256i p = _mm256_and_si256(samplesOfBlock<kRegisters>(from, plan, b), keep);
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + first));
  if constexpr (kThroughTable)
    return blendLanesAvx2(d, p, table);
  else
    return _mm256_adds_epu8(d, p);
}

// One target row of the strip. Every block is computed from the target as it was
// before the row was written: the overlapping last block is read first and stored
// last, so its lanes shared with the block before get the same words twice.
template <bool kThroughTable, int kRegisters>
VANTRELLE_AVX2 inline void combineRowAvx2(std::uint32_t* to, const std::uint32_t* from, const Avx2ColumnPlan& plan,
                                          std::int32_t count, __m256i keep, const BlendTable& table) {
  __m256i last = _mm256_setzero_si256();
  if (plan.overlappingLast)
    last = combineBlockAvx2<kThroughTable, kRegisters>(to, from, plan, plan.wholeBlocks, count - 8, keep, table);
  for (std::int32_t b = 0; b < plan.wholeBlocks; ++b)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8 * b),
                        combineBlockAvx2<kThroughTable, kRegisters>(to, from, plan, b, 8 * b, keep, table));
  if (plan.overlappingLast) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8), last);
}

template <bool kThroughTable, int kRegisters>
VANTRELLE_AVX2 inline void stripRowsAvx2(const SpriteSpan& span, std::int32_t c0, std::int32_t count,
                                         const Avx2ColumnPlan& plan, __m256i keep, const BlendTable& table) {
  std::uint32_t accY = span.srcY0;
  for (std::int32_t r = 0; r < span.rows; ++r) {
    combineRowAvx2<kThroughTable, kRegisters>(targetRow(span, r) + c0, sourceRow(span, accY), plan, count, keep, table);
    accY += span.stepY;
  }
}

// Spans under eight columns, one pixel at a time.
template <bool kThroughTable>
VANTRELLE_AVX2 inline void narrowSpanAvx2(const SpriteSpan& span, const BlendTable& table) {
  std::uint32_t accY = span.srcY0;
  for (std::int32_t r = 0; r < span.rows; ++r) {
    const std::uint32_t* from = sourceRow(span, accY);
    std::uint32_t* to = targetRow(span, r);
    std::uint32_t accX = span.srcX0;
    for (std::int32_t c = 0; c < span.cols; ++c) {
      if constexpr (kThroughTable)
        to[c] = blendThroughTable(to[c], from[accX >> 16], table.entries);
      else
        to[c] = addSaturated(to[c], from[accX >> 16] & kColourBytes);
      accX += span.stepX;
    }
    accY += span.stepY;
  }
}

template <bool kThroughTable>
VANTRELLE_AVX2 __attribute__((flatten)) void spanAvx2(const SpriteSpan& span, const BlendTable& table) {
  if (span.cols < 8) return narrowSpanAvx2<kThroughTable>(span, table);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(kThroughTable ? kWholeWord : kColourBytes));
  Avx2ColumnPlan plan;
  for (std::int32_t c0 = 0; c0 < span.cols;) {
    // A strip is cut eight columns short when that leaves the next one a whole block.
    std::int32_t count = std::min(kStripPixels, span.cols - c0);
    if (const std::int32_t rest = span.cols - c0 - count; rest > 0 && rest < 8) count -= 8;
    planColumns(span.srcX0 + static_cast<std::uint32_t>(c0) * span.stepX, span.stepX, count, span.sourceWidth, plan);
    switch (plan.windowRegisters) {
      case 1: stripRowsAvx2<kThroughTable, 1>(span, c0, count, plan, keep, table); break;
      case 2: stripRowsAvx2<kThroughTable, 2>(span, c0, count, plan, keep, table); break;
      default: stripRowsAvx2<kThroughTable, 0>(span, c0, count, plan, keep, table); break;
    }
    c0 += count;
  }
}

// ---- AVX-512: sixteen pixels a vector ---------------------------------------------

constexpr __mmask16 kAllLanes = 0xFFFFu;

// Source rows up to this many pixels are held in four registers and sampled by
// permutes instead of one load per sample.
constexpr std::int32_t kRegisterRowPixels = 64;

VANTRELLE_AVX512 inline __mmask16 firstLanes(std::int32_t count) {
  return count >= 16 ? kAllLanes : static_cast<__mmask16>((1u << count) - 1u);
}

// A source row of up to 64 pixels in four registers, zero past its end.
struct RegisterRow {
  __m512i quarter0, quarter1, quarter2, quarter3;
};

VANTRELLE_AVX512 inline __m512i loadQuarter(const std::uint32_t* from, std::int32_t width, int q) {
  if (width >= 16 * (q + 1)) return _mm512_loadu_si512(from + 16 * q);
  if (width > 16 * q) return _mm512_maskz_loadu_epi32(firstLanes(width - 16 * q), from + 16 * q);
  return _mm512_setzero_si512();
}

VANTRELLE_AVX512 inline RegisterRow loadRegisterRow(const std::uint32_t* from, std::int32_t width) {
  return RegisterRow{loadQuarter(from, width, 0), loadQuarter(from, width, 1), loadQuarter(from, width, 2),
                     loadQuarter(from, width, 3)};
}

// The sixteen samples at the given columns (each below 64).
VANTRELLE_AVX512 inline __m512i samplesAt(const RegisterRow& row, __m512i columns) {
  const __m512i low = _mm512_permutex2var_epi32(row.quarter0, columns, row.quarter1);
  const __m512i high = _mm512_permutex2var_epi32(row.quarter2, columns, row.quarter3);
  return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(columns, _mm512_set1_epi32(32)), low, high);
}

// The source column of each of count target columns, written in whole vectors up
// to count rounded up to 16; the lanes past count are never used.
VANTRELLE_AVX512 inline void columnsOfStrip(std::uint32_t accX, std::uint32_t stepX, std::int32_t count,
                                            std::uint32_t* columns) {
  const __m512i laneOffsets = _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(stepX)),
                                                 _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m512i advance = _mm512_set1_epi32(static_cast<int>(stepX * 16u));
  __m512i acc = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(accX)), laneOffsets);
  for (std::int32_t i = 0; i < count; i += 16) {
    // The zero-masking form with every lane kept is the plain shift; GCC 12 warns
    // about the undefined filler of the unmasked form.
    _mm512_store_si512(columns + i, _mm512_maskz_srli_epi32(kAllLanes, acc, 16));
    acc = _mm512_add_epi32(acc, advance);
  }
}

// The table entries of the lanes in `lanes`, picture byte times 256 plus target byte
// for each colour byte, fourth byte 0. Each entry is gathered as the word that starts
// at it, or for the last three entries as the word that ends the table, so no read
// passes the table's 65 536 bytes.
VANTRELLE_AVX512 inline __m512i tableEntriesAvx512(__m512i d, __m512i p, __mmask16 lanes,
                                                   const std::uint8_t* table) {
  const __m512i byteMask = _mm512_set1_epi32(0xFF);
  const __m512i lastWordStart = _mm512_set1_epi32(65532);
  const __m512i three = _mm512_set1_epi32(3);
  __m512i entries = _mm512_setzero_si512();
  for (unsigned shift = 0; shift <= 16; shift += 8) {
    const __m512i pictureByte = _mm512_and_si512(_mm512_maskz_srli_epi32(kAllLanes, p, shift), byteMask);
    const __m512i targetByte = _mm512_and_si512(_mm512_maskz_srli_epi32(kAllLanes, d, shift), byteMask);
    const __m512i index = _mm512_or_si512(_mm512_maskz_slli_epi32(kAllLanes, pictureByte, 8), targetByte);
    const __m512i backOff = _mm512_maskz_mov_epi32(_mm512_cmpgt_epu32_mask(index, lastWordStart), three);
    const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, _mm512_sub_epi32(index, backOff),
                                                     table, 1);
    const __m512i entry = _mm512_and_si512(
        _mm512_maskz_srlv_epi32(kAllLanes, word, _mm512_maskz_slli_epi32(kAllLanes, backOff, 3)), byteMask);
    entries = _mm512_or_si512(entries, _mm512_maskz_slli_epi32(kAllLanes, entry, shift));
  }
  return entries;
}

VANTRELLE_AVX512 bool tableSaturatesAvx512(const std::uint8_t* table) {
  const __m512i ramp = _mm512_load_si512(kByteRamp);
  for (int a = 0; a < 256; ++a) {
    const __m512i rowValue = _mm512_set1_epi8(static_cast<char>(a));
    __mmask64 differs = 0;
    for (int b = 0; b < 256; b += 64) {
      const __m512i expected = _mm512_adds_epu8(rowValue, _mm512_add_epi8(ramp, _mm512_set1_epi8(static_cast<char>(b))));
      differs |= _mm512_cmpneq_epu8_mask(expected, _mm512_loadu_si512(table + a * 256 + b));
    }
    if (differs != 0) return false;
  }
  return true;
}

// The trimmed rules for sixteen pixels; only the lanes in `lanes` are kept.
VANTRELLE_AVX512 inline __m512i blendLanesAvx512(__m512i d, __m512i p, __mmask16 lanes, const BlendTable& table) {
  const __m512i white = _mm512_set1_epi32(static_cast<int>(kWhite));
  const __mmask16 isWhite = _mm512_cmpeq_epi32_mask(p, white) | _mm512_cmpeq_epi32_mask(d, white);
  const __mmask16 pictureBlack = _mm512_testn_epi32_mask(p, p);
  const __mmask16 targetBlack = _mm512_testn_epi32_mask(d, d);
  __m512i result = _mm512_maskz_mov_epi32(targetBlack, p);
  result = _mm512_mask_mov_epi32(result, pictureBlack, d);
  result = _mm512_mask_mov_epi32(result, isWhite, white);
  const __mmask16 tableLanes = static_cast<__mmask16>(lanes & ~(isWhite | pictureBlack | targetBlack));
  if (tableLanes != 0) {
    const __m512i entries = table.saturating ? _mm512_and_si512(_mm512_adds_epu8(d, p), white)
                                             : tableEntriesAvx512(d, p, tableLanes, table.entries);
    result = _mm512_mask_mov_epi32(result, tableLanes, entries);
  }
  return result;
}

// One target row of count pixels with the picture words picture.at(c) gives for
// columns c to c + 15: whole vectors, then the last partial one with masked loads and
// stores, which touch no memory in the lanes left out. The table is read only when
// blending.
template <bool kThroughTable, class Picture>
VANTRELLE_AVX512 inline void combineRowAvx512(std::uint32_t* to, std::int32_t count, const Picture& picture,
                                              const BlendTable& table) {
  std::int32_t c = 0;
  for (; c + 16 <= count; c += 16) {
    const __m512i p = picture.at(c);
    const __m512i d = _mm512_loadu_si512(to + c);
    if constexpr (kThroughTable)
      _mm512_storeu_si512(to + c, blendLanesAvx512(d, p, kAllLanes, table));
    else
      _mm512_storeu_si512(to + c, _mm512_adds_epu8(d, p));
  }
  if (c < count) {
    const __mmask16 lanes = firstLanes(count - c);
    const __m512i p = picture.at(c);
    const __m512i d = _mm512_maskz_loadu_epi32(lanes, to + c);
    if constexpr (kThroughTable)
      _mm512_mask_storeu_epi32(to + c, lanes, blendLanesAvx512(d, p, lanes, table));
    else
      _mm512_mask_storeu_epi32(to + c, lanes, _mm512_adds_epu8(d, p));
  }
}

// Picture words from a stretched row, which is written in whole vectors.
struct StretchedPicture {
  const std::uint32_t* stretched;
  VANTRELLE_AVX512 __m512i at(std::int32_t c) const { return _mm512_load_si512(stretched + c); }
};

// Picture words sampled from a source row held in registers, at the strip's columns.
struct RegisterPicture {
  const RegisterRow& row;
  const std::uint32_t* columns;
  __m512i keep;
  VANTRELLE_AVX512 __m512i at(std::int32_t c) const {
    return _mm512_and_si512(samplesAt(row, _mm512_load_si512(columns + c)), keep);
  }
};

struct Avx512Rows {
  // Each source row is stretched by loads, then padded to whole vectors, which the
  // rows read.
  VANTRELLE_AVX512 static void stretch(const std::uint32_t* from, std::uint32_t accX, std::uint32_t stepX,
                                       std::int32_t count, std::uint32_t keep, std::uint32_t* stretched) {
    stretchRow(from, accX, stepX, count, keep, stretched);
    std::fill(stretched + count, stretched + ((count + 15) & ~15), 0u);
  }

  VANTRELLE_AVX512 static void add(std::uint32_t* to, const std::uint32_t* stretched, std::int32_t count) {
    combineRowAvx512<false>(to, count, StretchedPicture{stretched}, BlendTable{});
  }

  VANTRELLE_AVX512 static void blend(std::uint32_t* to, const std::uint32_t* stretched, std::int32_t count,
                                     const BlendTable& table) {
    combineRowAvx512<true>(to, count, StretchedPicture{stretched}, table);
  }
};

// Pictures up to 64 pixels wide: each target row takes its samples straight from the
// source row held in registers, so no stretched row is stored and read back.
template <bool kThroughTable>
VANTRELLE_AVX512 inline void spanFromRegistersAvx512(const SpriteSpan& span, const BlendTable& table) {
  alignas(64) std::uint32_t columns[kStripPixels];
  const __m512i keep = _mm512_set1_epi32(static_cast<int>(kThroughTable ? kWholeWord : kColourBytes));
  for (std::int32_t c0 = 0; c0 < span.cols; c0 += kStripPixels) {
    const std::int32_t count = std::min(kStripPixels, span.cols - c0);
    columnsOfStrip(span.srcX0 + static_cast<std::uint32_t>(c0) * span.stepX, span.stepX, count, columns);
    std::uint32_t accY = span.srcY0;
    std::uint32_t loadedRow = ~0u;
    RegisterRow row{};
    for (std::int32_t r = 0; r < span.rows; ++r) {
      if ((accY >> 16) != loadedRow) {
        loadedRow = accY >> 16;
        row = loadRegisterRow(sourceRow(span, accY), span.sourceWidth);
      }
      combineRowAvx512<kThroughTable>(targetRow(span, r) + c0, count, RegisterPicture{row, columns, keep}, table);
      accY += span.stepY;
    }
  }
}

template <bool kThroughTable>
VANTRELLE_AVX512 __attribute__((flatten)) void spanAvx512(const SpriteSpan& span, const BlendTable& table) {
  if (span.sourceWidth <= kRegisterRowPixels) return spanFromRegistersAvx512<kThroughTable>(span, table);
  spanInStrips<Avx512Rows, kThroughTable>(span, table);
}

#endif  // VANTRELLE_WIDE_VECTORS()

}  // namespace

bool tableSaturates(const std::uint8_t* table) {
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) return tableSaturatesAvx512(table);
  if (processor::hasAvx2()) return tableSaturatesAvx2(table);
#endif
  return tableSaturatesBaseline(table);
}

void addSpanSaturated(const SpriteSpan& span) {
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) return spanAvx512<false>(span, BlendTable{});
  if (processor::hasAvx2()) return spanAvx2<false>(span, BlendTable{});
#endif
  spanBaseline<false>(span, BlendTable{});
}

void blendSpanThroughTable(const SpriteSpan& span, const std::uint8_t* table, bool saturating) {
  const BlendTable blend{table, saturating};
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) return spanAvx512<true>(span, blend);
  if (processor::hasAvx2()) return spanAvx2<true>(span, blend);
#endif
  spanBaseline<true>(span, blend);
}

void addSpanSaturatedInOrder(const SpriteSpan& span) {
  // The column advances by the step's whole part plus the carry out of its 16-bit
  // fraction, so the inner loop needs no shift or multiply.
  const std::uint32_t wholeStep = span.stepX >> 16;
  const std::uint32_t fractionStep = span.stepX & 0xFFFFu;
  std::uint32_t accY = span.srcY0;
  for (std::int32_t r = 0; r < span.rows; ++r) {
    const std::uint32_t* from = sourceRow(span, accY);
    std::uint32_t* to = targetRow(span, r);
    std::uint32_t column = span.srcX0 >> 16;
    std::uint32_t fraction = span.srcX0 & 0xFFFFu;
    const auto nextSample = [&] {
      const std::uint32_t sample = from[column];
      fraction += fractionStep;
      column += wholeStep + (fraction >> 16);
      fraction &= 0xFFFFu;
      return sample;
    };
    std::int32_t c = 0;
#if VANTRELLE_SSE2_VECTORS()
    // Four pixels at a time: the processor's saturating byte add does the three
    // colour bytes of each, and the picture's fourth byte is masked to 0 so the
    // target's is kept.
    const __m128i colourBytes = _mm_set1_epi32(static_cast<int>(kColourBytes));
    for (; c + 4 <= span.cols; c += 4) {
      const std::uint32_t s0 = nextSample();
      const std::uint32_t s1 = nextSample();
      const std::uint32_t s2 = nextSample();
      const std::uint32_t s3 = nextSample();
      const __m128i picturePixels =
          _mm_and_si128(_mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1), static_cast<int>(s0)),
                        colourBytes);
      __m128i* destination = reinterpret_cast<__m128i*>(to + c);
      _mm_storeu_si128(destination, _mm_adds_epu8(_mm_loadu_si128(destination), picturePixels));
    }
#endif
    for (; c < span.cols; ++c) to[c] = addSaturated(to[c], nextSample());
    accY += span.stepY;
  }
}

void blendSpanThroughTableInOrder(const SpriteSpan& span, const std::uint8_t* table) {
  // The accumulators stay below 2^31 while they are read; the last advance of a
  // span may pass it, so they are unsigned.
  std::uint32_t accY = span.srcY0;
  for (std::int32_t r = 0; r < span.rows; ++r) {
    const std::uint32_t* from = sourceRow(span, accY);
    std::uint32_t* to = targetRow(span, r);
    std::uint32_t accX = span.srcX0;
    for (std::int32_t c = 0; c < span.cols; ++c) {
      to[c] = blendThroughTable(to[c], from[accX >> 16], table);
      accX += span.stepX;
    }
    accY += span.stepY;
  }
}
