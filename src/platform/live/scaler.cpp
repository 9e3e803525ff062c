// The window scaler: the plan of which source lines each output line shows, and the
// plain, AVX2 and AVX-512 versions that draw by it. A picture row is widened once per
// run of identical output rows and copied down the rest of the run, so the cost is
// mostly that of writing the window's pixels once.
// Depends on: the C++ library only; platform/processor_features.hpp.
#include "platform/live/scaler.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/processor_features.hpp"

namespace {

constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
constexpr std::uint32_t kOpaque = 0xFF000000u;
// The working row starts on a 64-byte line, so that whole-vector stores into it never
// straddle two lines.
constexpr std::size_t kRowAlignmentSlack = 16;

std::uint32_t* lineAligned(std::vector<std::uint32_t>& row) {
  const auto address = reinterpret_cast<std::uintptr_t>(row.data());
  return row.data() + ((64 - address % 64) % 64) / 4;
}

// Output line i of m showing n source lines (see the header for the rule).
ScaleStep stepFor(std::int64_t i, std::int64_t n, std::int64_t m) {
  if (m < n) {
    const auto nearest = static_cast<std::int32_t>((2 * i + 1) * n / (2 * m));
    return {nearest, nearest, 0};
  }
  // In units of 1/m of a source line: the output line covers [low, high), source
  // line j covers [j m, (j + 1) m).
  const std::int64_t low = i * n;
  const std::int64_t high = (i + 1) * n;
  const auto j = static_cast<std::int32_t>(low / m);
  const std::int64_t boundary = (static_cast<std::int64_t>(j) + 1) * m;
  if (high <= boundary) return {j, j, 0};
  const auto weight = static_cast<std::uint32_t>(((high - boundary) * 256 + n / 2) / n);
  if (weight == 0) return {j, j, 0};
  if (weight >= 256) return {j + 1, j + 1, 0};
  return {j, j + 1, weight};
}

const std::uint32_t* rowAt(const std::uint32_t* top, int pitch, int row) {
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(top) +
                                                static_cast<std::ptrdiff_t>(row) * pitch);
}

std::uint32_t* rowAt(std::uint32_t* top, int pitch, int row) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + static_cast<std::ptrdiff_t>(row) * pitch);
}

std::uint32_t blendPixel(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  std::uint32_t blended = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t ca = (a >> shift) & 0xFFu;
    const std::uint32_t cb = (b >> shift) & 0xFFu;
    blended |= ((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
  }
  return blended | kOpaque;
}

// One version of the row operations: blending two source rows with one weight,
// widening a source row to a picture row by the column plan, and storing a widened
// row. The plain version widens straight into the output and copies that row down.
struct PlainRows {
  static constexpr bool kStoresFromWorkingRow = false;
  static void store(const std::uint32_t* row, std::uint32_t* out, std::size_t bytes) { std::memcpy(out, row, bytes); }
  static void finish() {}
  static void blendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out,
                        int width) {
    for (int x = 0; x < width; ++x) out[x] = blendPixel(a[x], b[x], weight);
  }
  static void widen(const ScalePlan& plan, const std::uint32_t* source, std::uint32_t* out) {
    for (int x = 0; x < plan.pictureWidth; ++x) {
      const std::uint32_t weight = plan.columnWeights[x] & 0xFFFFu;
      const std::uint32_t pixel = source[plan.columnSource[x]];
      out[x] = weight == 0 ? pixel | kOpaque : blendPixel(pixel, source[plan.columnNext[x]], weight);
    }
  }
};

#if VANTRELLE_WIDE_VECTORS()

// Blends eight pixels: channels widened to 16 bits, a x (256 - w) + b x w + 128, the
// high byte kept. Every partial sum stays below 65 536, so 16-bit products are exact.
// `weights` holds each pixel's weight in both 16-bit halves of its lane.
VANTRELLE_AVX2 inline __m256i blendWidened(__m256i a, __m256i b, __m256i weight) {
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, keep), _mm256_mullo_epi16(b, weight));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

VANTRELLE_AVX2 inline __m256i blendEight(__m256i a, __m256i b, __m256i weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = blendWidened(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                   _mm256_unpacklo_epi32(weights, weights));
  const __m256i high = blendWidened(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                    _mm256_unpackhi_epi32(weights, weights));
  return _mm256_or_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(static_cast<int>(kOpaque)));
}

// The sixteen-pixel form of the same.
VANTRELLE_AVX512 inline __m512i blendWidened(__m512i a, __m512i b, __m512i weight) {
  const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(256), weight);
  const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(a, keep), _mm512_mullo_epi16(b, weight));
  return _mm512_srli_epi16(_mm512_add_epi16(sum, _mm512_set1_epi16(128)), 8);
}

VANTRELLE_AVX512 inline __m512i blendSixteen(__m512i a, __m512i b, __m512i weights) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low = blendWidened(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero),
                                   _mm512_unpacklo_epi32(weights, weights));
  const __m512i high = blendWidened(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero),
                                    _mm512_unpackhi_epi32(weights, weights));
  return _mm512_or_si512(_mm512_packus_epi16(low, high), _mm512_set1_epi32(static_cast<int>(kOpaque)));
}

// How many bytes at the start of `to` come before the next multiple of `line`, at
// most `bytes`.
inline std::size_t bytesToAlignment(const void* to, std::size_t line, std::size_t bytes) {
  const std::size_t head = (line - reinterpret_cast<std::uintptr_t>(to) % line) % line;
  return head < bytes ? head : bytes;
}

// Rows shorter than one vector go the plain way; longer ones end with a vector that
// overlaps the one before, which writes the same pixels again. Both wide versions
// widen into the plan's working row and store it to every output row of its run with
// stores that bypass the cache: the window's pixels are read next by the display
// server, on another core, so ordinary stores would first fetch every line of the
// window only to overwrite it.
//
// Widening: a vector of output columns takes its pixels from at most one vector's
// worth of source columns plus one (the picture is at least as wide as the source),
// so those are loaded once and the columns picked from them by permutes rather than
// gathered; a picture narrower than its source gathers.
struct Avx2Rows {
  static constexpr bool kStoresFromWorkingRow = true;
  VANTRELLE_AVX2 static void store(const std::uint32_t* row, std::uint32_t* out, std::size_t bytes) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(row);
    auto* to = reinterpret_cast<std::uint8_t*>(out);
    std::size_t done = bytesToAlignment(to, 32, bytes);
    std::memcpy(to, in, done);
    for (; done + 32 <= bytes; done += 32) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(to + done), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done)));
    }
    std::memcpy(to + done, in + done, bytes - done);
  }
  static void finish() { _mm_sfence(); }

  VANTRELLE_AVX2 static void blendRows(const std::uint32_t* a, const std::uint32_t* b,
                                                        std::uint32_t weight, std::uint32_t* out, int width) {
    if (width < 8) {
      PlainRows::blendRows(a, b, weight, out, width);
      return;
    }
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(weight * 0x00010001u));
    for (int x = 0;; x += 8) {
      if (x > width - 8) x = width - 8;
      const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
      const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), blendEight(pa, pb, weights));
      if (x == width - 8) break;
    }
  }

  // The source pixels of eight output columns, first and next, from the sixteen
  // source columns at `base`; lanes past the row's end are not read.
  VANTRELLE_AVX2 static void pickEight(const std::uint32_t* source, int sourceWidth, int base,
                                                        __m256i first, __m256i next, __m256i& a, __m256i& b) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto* from = reinterpret_cast<const int*>(source + base);
    const __m256i left = _mm256_set1_epi32(sourceWidth - base);
    const __m256i low = _mm256_maskload_epi32(from, _mm256_cmpgt_epi32(left, lanes));
    const __m256i high = _mm256_maskload_epi32(from + 8, _mm256_cmpgt_epi32(_mm256_sub_epi32(left, _mm256_set1_epi32(8)), lanes));
    const __m256i start = _mm256_set1_epi32(base);
    a = pickFrom(low, high, _mm256_sub_epi32(first, start));
    b = pickFrom(low, high, _mm256_sub_epi32(next, start));
  }

  // Lane i of the result is lane offset[i] (0..15) of low and high taken together.
  VANTRELLE_AVX2 static __m256i pickFrom(__m256i low, __m256i high, __m256i offset) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, offset),
                              _mm256_permutevar8x32_epi32(high, _mm256_sub_epi32(offset, _mm256_set1_epi32(8))),
                              _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(7)));
  }

  VANTRELLE_AVX2 static void widen(const ScalePlan& plan, const std::uint32_t* source,
                                                    std::uint32_t* out) {
    const int width = plan.pictureWidth;
    if (width < 8) {
      PlainRows::widen(plan, source, out);
      return;
    }
    const bool picks = width >= plan.sourceWidth;
    const auto* pixels = reinterpret_cast<const int*>(source);
    for (int x = 0;; x += 8) {
      if (x > width - 8) x = width - 8;
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.columnSource.data() + x));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.columnNext.data() + x));
      const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.columnWeights.data() + x));
      __m256i a, b;
      if (picks) {
        pickEight(source, plan.sourceWidth, plan.columnSource[static_cast<std::size_t>(x)], first, next, a, b);
      } else {
        a = _mm256_i32gather_epi32(pixels, first, 4);
        b = _mm256_i32gather_epi32(pixels, next, 4);
      }
      // Where no column of the eight blends (all of them in a whole-factor window),
      // the first pixels are the result.
      const __m256i pixels = _mm256_testz_si256(weights, weights) != 0
                                 ? _mm256_or_si256(a, _mm256_set1_epi32(static_cast<int>(kOpaque)))
                                 : blendEight(a, b, weights);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), pixels);
      if (x == width - 8) break;
    }
  }
};

struct Avx512Rows {
  static constexpr bool kStoresFromWorkingRow = true;
  VANTRELLE_AVX512 static void store(const std::uint32_t* row, std::uint32_t* out,
                                                       std::size_t bytes) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(row);
    auto* to = reinterpret_cast<std::uint8_t*>(out);
    std::size_t done = bytesToAlignment(to, 64, bytes);
    std::memcpy(to, in, done);
    for (; done + 64 <= bytes; done += 64) {
      _mm512_stream_si512(reinterpret_cast<__m512i*>(to + done), _mm512_loadu_si512(in + done));
    }
    std::memcpy(to + done, in + done, bytes - done);
  }
  static void finish() { _mm_sfence(); }

  VANTRELLE_AVX512 static void blendRows(const std::uint32_t* a, const std::uint32_t* b,
                                                                    std::uint32_t weight, std::uint32_t* out,
                                                                    int width) {
    if (width < 16) {
      Avx2Rows::blendRows(a, b, weight, out, width);
      return;
    }
    const __m512i weights = _mm512_set1_epi32(static_cast<int>(weight * 0x00010001u));
    for (int x = 0;; x += 16) {
      if (x > width - 16) x = width - 16;
      _mm512_storeu_si512(out + x, blendSixteen(_mm512_loadu_si512(a + x), _mm512_loadu_si512(b + x), weights));
      if (x == width - 16) break;
    }
  }

  VANTRELLE_AVX512 static void widen(const ScalePlan& plan, const std::uint32_t* source,
                                                                std::uint32_t* out) {
    const int width = plan.pictureWidth;
    if (width < 16) {
      Avx2Rows::widen(plan, source, out);
      return;
    }
    const bool picks = width >= plan.sourceWidth;
    for (int x = 0;; x += 16) {
      if (x > width - 16) x = width - 16;
      const __m512i first = _mm512_loadu_si512(plan.columnSource.data() + x);
      const __m512i next = _mm512_loadu_si512(plan.columnNext.data() + x);
      const __m512i weights = _mm512_loadu_si512(plan.columnWeights.data() + x);
      __m512i a, b;
      if (picks) {
        // The 32 source columns at the group's first: lanes past the row's end are
        // masked off and not read.
        const int base = plan.columnSource[static_cast<std::size_t>(x)];
        const int left = plan.sourceWidth - base;
        const auto lowLanes = static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1u);
        const auto highLanes = static_cast<__mmask16>(left >= 32 ? 0xFFFFu : left <= 16 ? 0u : (1u << (left - 16)) - 1u);
        const __m512i low = _mm512_maskz_loadu_epi32(lowLanes, source + base);
        const __m512i high = _mm512_maskz_loadu_epi32(highLanes, source + base + 16);
        const __m512i start = _mm512_set1_epi32(base);
        a = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(first, start), high);
        b = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(next, start), high);
      } else {
        a = _mm512_i32gather_epi32(first, source, 4);
        b = _mm512_i32gather_epi32(next, source, 4);
      }
      const __m512i pixels = _mm512_test_epi32_mask(weights, weights) == 0
                                 ? _mm512_or_si512(a, _mm512_set1_epi32(static_cast<int>(kOpaque)))
                                 : blendSixteen(a, b, weights);
      _mm512_storeu_si512(out + x, pixels);
      if (x == width - 16) break;
    }
  }
};

#endif

template <typename Rows>
void scaleWith(ScalePlan& plan, const std::uint32_t* source, int sourcePitch, std::uint32_t* output,
               int outputPitch) {
  if (!plan.ready() || source == nullptr || output == nullptr) return;
  std::uint32_t* picture = rowAt(output, outputPitch, plan.pictureTop) + plan.pictureLeft;
  const std::size_t rowBytes = static_cast<std::size_t>(plan.pictureWidth) * 4;
  for (int y = 0; y < plan.pictureHeight;) {
    const ScaleStep step = plan.rows[static_cast<std::size_t>(y)];
    int run = 1;
    while (y + run < plan.pictureHeight && plan.rows[static_cast<std::size_t>(y + run)] == step) ++run;
    const std::uint32_t* sourceRow = rowAt(source, sourcePitch, step.source);
    if (step.blend != 0) {
      Rows::blendRows(sourceRow, rowAt(source, sourcePitch, step.next), step.blend, plan.blendedRow.data(),
                      plan.sourceWidth);
      sourceRow = plan.blendedRow.data();
    }
    std::uint32_t* first = rowAt(picture, outputPitch, y);
    if constexpr (Rows::kStoresFromWorkingRow) {
      std::uint32_t* widened = lineAligned(plan.widenedRow);
      Rows::widen(plan, sourceRow, widened);
      for (int r = 0; r < run; ++r) Rows::store(widened, rowAt(picture, outputPitch, y + r), rowBytes);
    } else {
      Rows::widen(plan, sourceRow, first);
      for (int r = 1; r < run; ++r) Rows::store(first, rowAt(picture, outputPitch, y + r), rowBytes);
    }
    y += run;
  }
  Rows::finish();
}

}  // namespace

PictureRect letterboxPicture(int outputWidth, int outputHeight) {
  PictureRect rect{0, 0, outputWidth, outputHeight};
  if (static_cast<std::int64_t>(outputWidth) * kAspectHeight > static_cast<std::int64_t>(outputHeight) * kAspectWidth) {
    rect.width = outputHeight * kAspectWidth / kAspectHeight;
  } else {
    rect.height = outputWidth * kAspectHeight / kAspectWidth;
  }
  rect.x = (outputWidth - rect.width) / 2;
  rect.y = (outputHeight - rect.height) / 2;
  return rect;
}

bool ScalePlan::prepare(int sourceWidth_, int sourceHeight_, int outputWidth_, int outputHeight_) {
  *this = ScalePlan{};
  if (sourceWidth_ < 1 || sourceHeight_ < 1 || outputWidth_ < 1 || outputHeight_ < 1) return false;
  const PictureRect picture = letterboxPicture(outputWidth_, outputHeight_);
  if (picture.width < 1 || picture.height < 1) return false;
  try {
    columnSource.resize(static_cast<std::size_t>(picture.width));
    columnNext.resize(static_cast<std::size_t>(picture.width));
    columnWeights.resize(static_cast<std::size_t>(picture.width));
    rows.resize(static_cast<std::size_t>(picture.height));
    blendedRow.resize(static_cast<std::size_t>(sourceWidth_));
    widenedRow.resize(static_cast<std::size_t>(picture.width) + kRowAlignmentSlack);
  } catch (const std::bad_alloc&) {
    *this = ScalePlan{};
    return false;
  }
  for (int x = 0; x < picture.width; ++x) {
    const ScaleStep step = stepFor(x, sourceWidth_, picture.width);
    columnSource[static_cast<std::size_t>(x)] = step.source;
    columnNext[static_cast<std::size_t>(x)] = step.next;
    columnWeights[static_cast<std::size_t>(x)] = step.blend * 0x00010001u;
  }
  for (int y = 0; y < picture.height; ++y) rows[static_cast<std::size_t>(y)] = stepFor(y, sourceHeight_, picture.height);
  sourceWidth = sourceWidth_;
  sourceHeight = sourceHeight_;
  outputWidth = outputWidth_;
  outputHeight = outputHeight_;
  pictureLeft = picture.x;
  pictureTop = picture.y;
  pictureWidth = picture.width;
  pictureHeight = picture.height;
  return true;
}

void scaleFramePlain(ScalePlan& plan, const std::uint32_t* source, int sourcePitch, std::uint32_t* output,
                     int outputPitch) {
  scaleWith<PlainRows>(plan, source, sourcePitch, output, outputPitch);
}

void scaleFrame(ScalePlan& plan, const std::uint32_t* source, int sourcePitch, std::uint32_t* output,
                int outputPitch) {
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) {
    scaleWith<Avx512Rows>(plan, source, sourcePitch, output, outputPitch);
    return;
  }
  if (processor::hasAvx2()) {
    scaleWith<Avx2Rows>(plan, source, sourcePitch, output, outputPitch);
    return;
  }
#endif
  scaleFramePlain(plan, source, sourcePitch, output, outputPitch);
}
