// Four-neighbour blur with the channel mask that keeps the three channel sums apart,
// in the baseline build's vectors and, where the processor has them, 8 or 16 pixels a
// step. Every version computes the same integer sum per pixel.
#include "effects/feedback/blur.hpp"

#include <cstddef>
#include <utility>

#include "platform/processor_features.hpp"

namespace {
// Clearing the low two bits of each channel makes four channel values sum below 1024
// and shift right by 2 without carries into the next channel.
constexpr std::uint32_t kChannelMask = 0x00FCFCFCu;

// One surface's rows, stepped by its signed pitch in bytes.
struct RowWalk {
  const std::uint8_t* sourceRow;
  std::uint8_t* destinationRow;
  std::ptrdiff_t sourceStep;
  std::ptrdiff_t destinationStep;
};

RowWalk firstInnerRow(std::uint32_t* destination, const std::uint32_t* source, std::int32_t destinationPitch,
                      std::int32_t sourcePitch) {
  const std::ptrdiff_t sourceStep = sourcePitch;
  const std::ptrdiff_t destinationStep = destinationPitch;
  return {reinterpret_cast<const std::uint8_t*>(source) + sourceStep,
          reinterpret_cast<std::uint8_t*>(destination) + destinationStep, sourceStep, destinationStep};
}

inline std::uint32_t blurredPixel(const std::uint32_t* above, const std::uint32_t* here, const std::uint32_t* below,
                                  int x) {
  return ((here[x - 1] & kChannelMask) + (here[x + 1] & kChannelMask) + (above[x] & kChannelMask) +
          (below[x] & kChannelMask)) >>
         2;
}

// Blurs every inner row with Row::blur(above, here, below, out, width), which writes
// pixels 1 to width - 2 of out. Inlined into each vector width's entry point, so the
// row is inlined with that entry point's instruction set.
template <class Row>
[[gnu::always_inline]] inline void blurInnerRows(std::uint32_t* destination, const std::uint32_t* source,
                                                 std::int32_t destinationPitch, std::int32_t sourcePitch, int width,
                                                 int height) {
  RowWalk walk = firstInnerRow(destination, source, destinationPitch, sourcePitch);
  for (int y = 1; y < height - 1; ++y) {
    const auto* above = reinterpret_cast<const std::uint32_t*>(walk.sourceRow - walk.sourceStep);
    const auto* here = reinterpret_cast<const std::uint32_t*>(walk.sourceRow);
    const auto* below = reinterpret_cast<const std::uint32_t*>(walk.sourceRow + walk.sourceStep);
    Row::blur(above, here, below, reinterpret_cast<std::uint32_t*>(walk.destinationRow), width);
    walk.sourceRow += walk.sourceStep;
    walk.destinationRow += walk.destinationStep;
  }
}

struct BaselineRow {
  static void blur(const std::uint32_t* above, const std::uint32_t* here, const std::uint32_t* below,
                   std::uint32_t* out, int width) {
    for (int x = 1; x < width - 1; ++x) out[x] = blurredPixel(above, here, below, x);
  }
};

void blurBaseline(std::uint32_t* destination, const std::uint32_t* source, std::int32_t destinationPitch,
                  std::int32_t sourcePitch, int width, int height) {
  blurInnerRows<BaselineRow>(destination, source, destinationPitch, sourcePitch, width, height);
}

#if VANTRELLE_WIDE_VECTORS()

struct Avx2Row {
  VANTRELLE_AVX2 static void blur(const std::uint32_t* above, const std::uint32_t* here, const std::uint32_t* below,
                                  std::uint32_t* out, int width) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(kChannelMask));
    int x = 1;
    for (; x + 8 <= width - 1; x += 8) {
      const __m256i left = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + x - 1)), mask);
      const __m256i right = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + x + 1)), mask);
      const __m256i up = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x)), mask);
      const __m256i down = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x)), mask);
      const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(left, right), up), down);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_srli_epi32(sum, 2));
    }
    for (; x < width - 1; ++x) out[x] = blurredPixel(above, here, below, x);
  }
};

VANTRELLE_AVX2 __attribute__((flatten)) void blurAvx2(std::uint32_t* destination, const std::uint32_t* source,
                                                      std::int32_t destinationPitch, std::int32_t sourcePitch,
                                                      int width, int height) {
  blurInnerRows<Avx2Row>(destination, source, destinationPitch, sourcePitch, width, height);
}

// The row's last partial step is done with masked loads and stores, which touch no
// memory in the lanes left out.
struct Avx512Row {
  // The blurred pixels from the four neighbours of sixteen pixels. The shift is the
  // zero-masked form with every lane kept, since GCC 12 warns about the undefined
  // vector inside the plain one.
  VANTRELLE_AVX512 static __m512i blurred(__m512i left, __m512i right, __m512i up, __m512i down) {
    const __m512i mask = _mm512_set1_epi32(static_cast<int>(kChannelMask));
    const __m512i sum = _mm512_add_epi32(
        _mm512_add_epi32(_mm512_add_epi32(_mm512_and_si512(left, mask), _mm512_and_si512(right, mask)),
                         _mm512_and_si512(up, mask)),
        _mm512_and_si512(down, mask));
    return _mm512_maskz_srli_epi32(static_cast<__mmask16>(0xFFFF), sum, 2);
  }

  VANTRELLE_AVX512 static void blur(const std::uint32_t* above, const std::uint32_t* here, const std::uint32_t* below,
                                    std::uint32_t* out, int width) {
    int x = 1;
    for (; x + 16 <= width - 1; x += 16)
      _mm512_storeu_si512(out + x, blurred(_mm512_loadu_si512(here + x - 1), _mm512_loadu_si512(here + x + 1),
                                           _mm512_loadu_si512(above + x), _mm512_loadu_si512(below + x)));
    if (x < width - 1) {
      const auto lanes = static_cast<__mmask16>((1u << (width - 1 - x)) - 1u);
      _mm512_mask_storeu_epi32(out + x, lanes,
                               blurred(_mm512_maskz_loadu_epi32(lanes, here + x - 1),
                                       _mm512_maskz_loadu_epi32(lanes, here + x + 1),
                                       _mm512_maskz_loadu_epi32(lanes, above + x),
                                       _mm512_maskz_loadu_epi32(lanes, below + x)));
    }
  }
};

VANTRELLE_AVX512 __attribute__((flatten)) void blurAvx512(std::uint32_t* destination, const std::uint32_t* source,
                                                          std::int32_t destinationPitch, std::int32_t sourcePitch,
                                                          int width, int height) {
  blurInnerRows<Avx512Row>(destination, source, destinationPitch, sourcePitch, width, height);
}

#endif

// Whether the bytes the blur writes could meet the bytes it reads; then only the
// pixel-by-pixel order of the baseline loop defines the result. Only the wider loops ask.
[[maybe_unused]] bool surfacesMayOverlap(const std::uint32_t* destination, const std::uint32_t* source,
                                         std::int32_t destinationPitch, std::int32_t sourcePitch, int width,
                                         int height) {
  auto span = [&](const void* top, std::int32_t pitch) {
    const auto start = reinterpret_cast<std::uintptr_t>(top);
    const std::uintptr_t reach = static_cast<std::uintptr_t>(pitch < 0 ? -static_cast<std::int64_t>(pitch) : pitch) *
                                 static_cast<std::uintptr_t>(height - 1);
    const std::uintptr_t rowBytes = static_cast<std::uintptr_t>(width) * sizeof(std::uint32_t);
    const std::uintptr_t first = pitch < 0 ? start - reach : start;
    return std::pair<std::uintptr_t, std::uintptr_t>{first, first + reach + rowBytes};
  };
  const auto [destinationFirst, destinationEnd] = span(destination, destinationPitch);
  const auto [sourceFirst, sourceEnd] = span(source, sourcePitch);
  return destinationFirst < sourceEnd && sourceFirst < destinationEnd;
}

}  // namespace

void blurNeighbours(std::uint32_t* destination, const std::uint32_t* source, std::int32_t destinationPitch,
                    std::int32_t sourcePitch, int width, int height) {
  if (width < 3 || height < 3) return;
#if VANTRELLE_WIDE_VECTORS()
  if (!surfacesMayOverlap(destination, source, destinationPitch, sourcePitch, width, height)) {
    if (processor::hasAvx512()) return blurAvx512(destination, source, destinationPitch, sourcePitch, width, height);
    if (processor::hasAvx2()) return blurAvx2(destination, source, destinationPitch, sourcePitch, width, height);
  }
#endif
  blurBaseline(destination, source, destinationPitch, sourcePitch, width, height);
}
