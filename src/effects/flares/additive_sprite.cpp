// The additive sprite scaler: a fast loop for boxes wholly inside the target and a
// trimmed, table-blended loop for boxes on or across an edge.
#include "effects/flares/additive_sprite.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/common/float_convert.hpp"
#include "platform/surface.hpp"

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFFu;

// Sides up to this keep every 16.16 source coordinate, side x 65 536, inside 31 bits.
constexpr int kMaxPictureSide = 32767;

// A surface seen as rows of 32-bit words: the top row's first pixel and the signed
// number of pixels from one row to the next.
struct PixelRows {
  std::uint32_t* first = nullptr;
  std::ptrdiff_t rowStep = 0;
  int width = 0;
  int height = 0;

  std::uint32_t* row(std::int32_t index) const { return first + static_cast<std::ptrdiff_t>(index) * rowStep; }
};

// Only surfaces of whole 32-bit pixels, with rows a whole number of pixels apart,
// can be addressed as words.
bool openRows(Surface& surface, PixelRows& rows) {
  if (surface.format() != Format::ARGB8888 || surface.pitch() % 4 != 0) return false;
  if (surface.width() <= 0 || surface.height() <= 0) return false;
  void* pixels = surface.lock();
  if (pixels == nullptr) return false;
  rows.first = static_cast<std::uint32_t*>(pixels);
  rows.rowStep = surface.pitch() >> 2;
  rows.width = surface.width();
  rows.height = surface.height();
  return true;
}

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

// How many of count samples, starting at the 16.16 coordinate start and advancing by
// step, fall inside a source side of `side` pixels. Float rounding in the trim can
// push the last sample of a span past the picture's end; this keeps every read inside.
std::int32_t samplesInside(std::int32_t start, std::int32_t step, std::int32_t count, int side) {
  const std::int64_t end = static_cast<std::int64_t>(side) << 16;
  if (start < 0 || start >= end) return 0;
  if (step == 0) return count;
  const std::int64_t fitting = (end - 1 - start) / step + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, fitting));
}

void drawWhole(const PixelRows& source, const PixelRows& target, std::int32_t column0, std::int32_t row0,
               std::int32_t boxW, std::int32_t boxH, std::int32_t stepX, std::int32_t stepY) {
  // The column advances by the step's whole part plus the carry out of its 16-bit
  // fraction, so the inner loop needs no shift or multiply.
  const std::uint32_t wholeStep = static_cast<std::uint32_t>(stepX) >> 16;
  const std::uint32_t fractionStep = static_cast<std::uint32_t>(stepX) & 0xFFFFu;
  std::uint32_t accY = 0;
  for (std::int32_t r = 0; r < boxH; ++r) {
    const std::uint32_t* from = source.row(static_cast<std::int32_t>(accY >> 16));
    std::uint32_t* to = target.row(row0 + r) + column0;
    std::uint32_t column = 0;
    std::uint32_t fraction = 0;
    const auto nextSample = [&] {
      const std::uint32_t sample = from[column];
      fraction += fractionStep;
      column += wholeStep + (fraction >> 16);
      fraction &= 0xFFFFu;
      return sample;
    };
    std::int32_t c = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the processor's saturating byte add does the three
    // colour bytes of each, and the picture's fourth byte is masked to 0 so the
    // target's is kept.
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    for (; c + 4 <= boxW; c += 4) {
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
    for (; c < boxW; ++c) to[c] = addSaturated(to[c], nextSample());
    accY += static_cast<std::uint32_t>(stepY);
  }
}

void drawTrimmed(const PixelRows& source, const PixelRows& target, const std::uint8_t* table, std::int32_t column0,
                 std::int32_t row0, std::int32_t cols, std::int32_t rows, std::int32_t srcX0, std::int32_t srcY0,
                 std::int32_t stepX, std::int32_t stepY) {
  // The accumulators stay below 2^31 while they are read; the last advance of a
  // span may pass it, so they are unsigned.
  std::uint32_t accY = static_cast<std::uint32_t>(srcY0);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::uint32_t* from = source.row(static_cast<std::int32_t>(accY >> 16));
    std::uint32_t* to = target.row(row0 + r) + column0;
    std::uint32_t accX = static_cast<std::uint32_t>(srcX0);
    for (std::int32_t c = 0; c < cols; ++c) {
      to[c] = blendThroughTable(to[c], from[accX >> 16], table);
      accX += static_cast<std::uint32_t>(stepX);
    }
    accY += static_cast<std::uint32_t>(stepY);
  }
}

}  // namespace

void AdditiveSprite::init(Surface& flarePicture, const std::uint8_t* saturationTable) {
  picture = &flarePicture;
  table = saturationTable;
  x = 160.0f;
  y = 100.0f;
  scale = 1.0f;
}

void AdditiveSprite::setPosition(float centreX, float centreY) {
  x = centreX;
  y = centreY;
}

AdditiveSprite& AdditiveSprite::setScale(float factor) {
  scale = factor;
  return *this;
}

void AdditiveSprite::draw(Surface& target) const {
  if (picture == nullptr || table == nullptr || std::isnan(x) || std::isnan(y)) return;
  PixelRows source;
  PixelRows destination;
  if (!openRows(*picture, source) || !openRows(target, destination)) return;
  if (source.width > kMaxPictureSide || source.height > kMaxPictureSide) return;

  // The box's width is taken from the picture's height and its height from the
  // picture's width; the whole picture is stretched across it either way.
  const std::int32_t boxW = truncToInt32(static_cast<float>(source.height) * scale);
  const std::int32_t boxH = truncToInt32(static_cast<float>(source.width) * scale);
  // Under one pixel the steps below would divide by zero; such a box shows nothing.
  if (boxW < 1 || boxH < 1) return;
  const std::int32_t halfW = boxW >> 1;
  const std::int32_t halfH = boxH >> 1;
  float left = x - static_cast<float>(halfW);
  const float right = x + static_cast<float>(halfW);
  float top = y - static_cast<float>(halfH);
  const float bottom = y + static_cast<float>(halfH);

  const float width = static_cast<float>(destination.width);
  const float height = static_cast<float>(destination.height);
  const bool cutLeft = left < 0.0f;
  const bool cutRight = right >= width;
  const bool cutTop = top < 0.0f;
  const bool cutBottom = bottom >= height;

  const std::int32_t stepX = (source.width * 65536) / boxW;
  const std::int32_t stepY = (source.height * 65536) / boxH;

  if (!cutLeft && !cutRight && !cutTop && !cutBottom) {
    const std::int32_t column0 = truncToInt32(left);
    const std::int32_t row0 = truncToInt32(top);
    // With no edge flag the box always fits; the check keeps the untrimmed loop
    // inside the target whatever the float arithmetic did.
    if (column0 >= 0 && row0 >= 0 && boxW <= destination.width - column0 && boxH <= destination.height - row0) {
      drawWhole(source, destination, column0, row0, boxW, boxH, stepX, stepY);
      return;
    }
  }

  if (right < 0.0f || bottom < 0.0f || left >= width || top >= height) return;

  std::int32_t srcX0 = 0;
  std::int32_t cols = boxW;
  if (cutLeft) {
    srcX0 = truncToInt32(-static_cast<float>(stepX) * left);
    cols = truncToInt32(static_cast<float>(boxW) + left);
    left = 0.0f;
  } else if (cutRight) {
    cols = truncToInt32(static_cast<float>(boxW) - (right - width));
  }
  // left now lies in [0, width), so the span's first column is on the target.
  const std::int32_t column0 = truncToInt32(left);
  cols = std::min(cols, destination.width - column0);

  std::int32_t srcY0 = 0;
  std::int32_t rows = boxH;
  if (cutTop) {
    srcY0 = truncToInt32(-static_cast<float>(stepY) * top);
    rows = truncToInt32(static_cast<float>(boxH) + top);
    top = 0.0f;
  } else if (cutBottom) {
    rows = truncToInt32(static_cast<float>(boxH) - (bottom - height));
  }
  const std::int32_t row0 = truncToInt32(top);
  rows = std::min(rows, destination.height - row0);

  cols = samplesInside(srcX0, stepX, cols, source.width);
  rows = samplesInside(srcY0, stepY, rows, source.height);
  if (cols <= 0 || rows <= 0) return;
  drawTrimmed(source, destination, table, column0, row0, cols, rows, srcX0, srcY0, stepX, stepY);
}
