// Keyed blits, keyed copies and clears of 32-bit surfaces, and the additive saturation
// table the flares read.
#include "compose/compose.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

// Rows may start at any byte offset (a surface's row gap need not be a multiple of
// four), so pixels are moved through memcpy, which compiles to one plain load or store.
inline std::uint32_t loadPixel(const std::uint8_t* at) {
  std::uint32_t pixel;
  std::memcpy(&pixel, at, sizeof pixel);
  return pixel;
}

inline void storePixel(std::uint8_t* at, std::uint32_t pixel) { std::memcpy(at, &pixel, sizeof pixel); }

// The first pixel of the top row, or null when the surface has no 32-bit pixels to
// offer; every operation then leaves everything as it is.
std::uint8_t* pixelsOf(Surface& surface) {
  if (surface.format() != Format::ARGB8888) return nullptr;
  return static_cast<std::uint8_t*>(surface.lock());
}

inline std::uint8_t* rowAt(std::uint8_t* top, int pitch, int row) {
  return top + static_cast<std::ptrdiff_t>(pitch) * row;
}

// The pixels of one row from `offset` on, one at a time: the tail of the wider loops.
inline void copyPixelsKeyed(const std::uint8_t* sourceRow, std::uint8_t* targetRow, std::size_t offset,
                            std::size_t rowBytes, std::uint32_t key) {
  for (; offset < rowBytes; offset += 4) {
    const std::uint32_t pixel = loadPixel(sourceRow + offset);
    if (pixel != key) storePixel(targetRow + offset, pixel);
  }
}

// Four pixels at a time from `offset` while four remain; returns where it stopped.
// Cards are mostly key, so a group that is all key costs one compare; a mixed group
// keeps the target's pixels where the source holds the key.
#if VANTRELLE_SSE2_VECTORS()
inline std::size_t copyFoursKeyed(const std::uint8_t* sourceRow, std::uint8_t* targetRow, std::size_t offset,
                                  std::size_t rowBytes, std::uint32_t key) {
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  for (; offset + 16 <= rowBytes; offset += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + offset));
    const __m128i keyed = _mm_cmpeq_epi32(pixels, keys);
    const int keyedBytes = _mm_movemask_epi8(keyed);
    if (keyedBytes == 0xFFFF) continue;
    auto* target = reinterpret_cast<__m128i*>(targetRow + offset);
    if (keyedBytes == 0) {
      _mm_storeu_si128(target, pixels);
      continue;
    }
    const __m128i kept = _mm_and_si128(keyed, _mm_loadu_si128(target));
    _mm_storeu_si128(target, _mm_or_si128(kept, _mm_andnot_si128(keyed, pixels)));
  }
  return offset;
}
#endif

#if VANTRELLE_WIDE_VECTORS()

// Eight pixels at a time, then the four-pixel groups and single pixels that remain.
VANTRELLE_AVX2 void copyRowsKeyedAvx2(const std::uint8_t* sourceRow, int sourcePitch, std::uint8_t* targetRow,
                                      int targetPitch, std::size_t rowBytes, int rows, std::uint32_t key) {
  const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
  for (int r = 0; r < rows; ++r) {
    if (r > 0) {
      sourceRow += sourcePitch;
      targetRow += targetPitch;
    }
    std::size_t offset = 0;
    for (; offset + 32 <= rowBytes; offset += 32) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sourceRow + offset));
      const __m256i keyed = _mm256_cmpeq_epi32(pixels, keys);
      const int keyedLanes = _mm256_movemask_ps(_mm256_castsi256_ps(keyed));
      if (keyedLanes == 0xFF) continue;
      auto* target = reinterpret_cast<__m256i*>(targetRow + offset);
      if (keyedLanes == 0) {
        _mm256_storeu_si256(target, pixels);
        continue;
      }
      _mm256_storeu_si256(target, _mm256_blendv_epi8(pixels, _mm256_loadu_si256(target), keyed));
    }
    offset = copyFoursKeyed(sourceRow, targetRow, offset, rowBytes, key);
    copyPixelsKeyed(sourceRow, targetRow, offset, rowBytes, key);
  }
}

// Sixteen pixels at a time: the lanes that differ from the key are the mask of one
// masked store, and the row's last, shorter group is read and written under a mask
// too (masked-off lanes are neither read nor written, so nothing past the row is
// touched).
VANTRELLE_AVX512 void copyRowsKeyedAvx512(const std::uint8_t* sourceRow, int sourcePitch, std::uint8_t* targetRow,
                                          int targetPitch, std::size_t rowBytes, int rows, std::uint32_t key) {
  const __m512i keys = _mm512_set1_epi32(static_cast<int>(key));
  const std::size_t lastPixels = (rowBytes / 4) % 16;
  const auto lastGroup = static_cast<__mmask16>((1u << lastPixels) - 1u);
  for (int r = 0; r < rows; ++r) {
    if (r > 0) {
      sourceRow += sourcePitch;
      targetRow += targetPitch;
    }
    std::size_t offset = 0;
    for (; offset + 64 <= rowBytes; offset += 64) {
      const __m512i pixels = _mm512_loadu_si512(sourceRow + offset);
      const __mmask16 drawn = _mm512_cmpneq_epi32_mask(pixels, keys);
      if (drawn != 0) _mm512_mask_storeu_epi32(targetRow + offset, drawn, pixels);
    }
    if (lastGroup != 0) {
      const __m512i pixels = _mm512_maskz_loadu_epi32(lastGroup, sourceRow + offset);
      const __mmask16 drawn = _mm512_mask_cmpneq_epi32_mask(lastGroup, pixels, keys);
      if (drawn != 0) _mm512_mask_storeu_epi32(targetRow + offset, drawn, pixels);
    }
  }
}

#endif

// Copies `rows` rows of `columns` pixels, leaving the target alone wherever the
// source holds the key. `samePixels` marks a surface copied onto itself, where only
// the pixel-by-pixel order gives the result of a shifted, overlapping copy.
void copyRowsKeyed(const std::uint8_t* sourceRow, int sourcePitch, std::uint8_t* targetRow, int targetPitch,
                   int columns, int rows, std::uint32_t key, [[maybe_unused]] bool samePixels) {
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * 4;
#if VANTRELLE_WIDE_VECTORS()
  if (!samePixels && processor::hasAvx512()) {
    copyRowsKeyedAvx512(sourceRow, sourcePitch, targetRow, targetPitch, rowBytes, rows, key);
    return;
  }
  if (!samePixels && processor::hasAvx2()) {
    copyRowsKeyedAvx2(sourceRow, sourcePitch, targetRow, targetPitch, rowBytes, rows, key);
    return;
  }
#endif
  for (int r = 0; r < rows; ++r) {
    if (r > 0) {
      sourceRow += sourcePitch;
      targetRow += targetPitch;
    }
    std::size_t offset = 0;
#if VANTRELLE_SSE2_VECTORS()
    if (!samePixels) offset = copyFoursKeyed(sourceRow, targetRow, offset, rowBytes, key);
#endif
    copyPixelsKeyed(sourceRow, targetRow, offset, rowBytes, key);
  }
}

}  // namespace

void blitKeyed(Surface& source, Surface& target, std::int32_t x, std::int32_t y) {
  const std::int64_t sourceWidth = source.width();
  const std::int64_t sourceHeight = source.height();
  const std::int64_t targetWidth = target.width();
  const std::int64_t targetHeight = target.height();
  if (x > targetWidth || y > targetHeight || x + sourceWidth < 0 || y + sourceHeight < 0) return;

  // The visible part is the overlap of the placed source with the target: it starts
  // at the later of the two left (top) edges and ends at the earlier of the two right
  // (bottom) edges, which also holds for a source cut on both sides at once.
  const std::int64_t firstColumn = std::max<std::int64_t>(x, 0);
  const std::int64_t firstRow = std::max<std::int64_t>(y, 0);
  const std::int64_t columns = std::min(x + sourceWidth, targetWidth) - firstColumn;
  const std::int64_t rows = std::min(y + sourceHeight, targetHeight) - firstRow;
  const std::int64_t skipX = firstColumn - x;
  const std::int64_t skipY = firstRow - y;
  if (columns <= 0 || rows <= 0) return;

  std::uint8_t* sourceTop = pixelsOf(source);
  std::uint8_t* targetTop = pixelsOf(target);
  if (sourceTop == nullptr || targetTop == nullptr) return;

  const std::uint8_t* sourceRow = rowAt(sourceTop, source.pitch(), static_cast<int>(skipY));
  // A picture cut at the top is keyed by the first row it shows, still at column 0.
  const std::uint32_t key = loadPixel(sourceRow);
  sourceRow += skipX * 4;
  std::uint8_t* targetRow = rowAt(targetTop, target.pitch(), static_cast<int>(firstRow)) + firstColumn * 4;
  copyRowsKeyed(sourceRow, source.pitch(), targetRow, target.pitch(), static_cast<int>(columns),
                static_cast<int>(rows), key, sourceTop == targetTop);
}

void copyKeyed(Surface& source, Surface& target) {
  if (source.width() != target.width() || source.pitch() != target.pitch()) return;
  // A shorter target takes only the rows it has, rather than being written past its end.
  const int rows = std::min(source.height(), target.height());
  // Without a pixel there is no key to read either.
  if (source.width() <= 0 || rows <= 0) return;
  std::uint8_t* sourceTop = pixelsOf(source);
  std::uint8_t* targetTop = pixelsOf(target);
  if (sourceTop == nullptr || targetTop == nullptr) return;
  copyRowsKeyed(sourceTop, source.pitch(), targetTop, target.pitch(), source.width(), rows,
                loadPixel(sourceTop), sourceTop == targetTop);
}

void clearSurface(Surface& surface, int value) {
  std::uint8_t* top = pixelsOf(surface);
  if (top == nullptr) return;
  const auto fill = static_cast<unsigned char>(value & 0xFF);
  const std::size_t rowBytes = static_cast<std::size_t>(surface.width()) * 4;
  for (int row = 0; row < surface.height(); ++row) {
    std::memset(rowAt(top, surface.pitch(), row), fill, rowBytes);
  }
}

std::uint8_t* createSaturationTable() {
  auto* table = new (std::nothrow) std::uint8_t[kSaturationTableSize];
  if (table == nullptr) return nullptr;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      table[a * 256 + b] = static_cast<std::uint8_t>(a + b < 256 ? a + b : 255);
    }
  }
  return table;
}

void freeSaturationTable(std::uint8_t* table) { delete[] table; }
