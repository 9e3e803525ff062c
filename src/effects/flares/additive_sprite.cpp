// The additive sprite scaler: the box's placement and trimming; a box wholly inside
// the target is added, one on or across an edge is blended through the table.
#include "effects/flares/additive_sprite.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/common/float_convert.hpp"
#include "effects/flares/sprite_spans.hpp"
#include "platform/surface.hpp"

namespace {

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

// True when the picture's rows and the target's rows share any memory: the drawing
// then has to read each sample just before writing where it lands.
bool overlaps(const PixelRows& source, const PixelRows& target) {
  const auto extent = [](const PixelRows& rows, std::uintptr_t& low, std::uintptr_t& high) {
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(rows.first);
    const std::uintptr_t bottom = reinterpret_cast<std::uintptr_t>(rows.row(rows.height - 1));
    low = std::min(top, bottom);
    high = std::max(top, bottom) + static_cast<std::uintptr_t>(rows.width) * sizeof(std::uint32_t);
  };
  std::uintptr_t sourceLow = 0, sourceHigh = 0, targetLow = 0, targetHigh = 0;
  extent(source, sourceLow, sourceHigh);
  extent(target, targetLow, targetHigh);
  return sourceLow < targetHigh && targetLow < sourceHigh;
}

// The first target column of the row that starts rowBase pixels after the surface's
// first pixel: trunc(rowBase + left), the sum formed in float. Once rowBase is large the
// float sum cannot hold all of left's fraction, and a fraction just under 1 rounds it
// up to the next column (on a 320-wide target from about row 13 down when the fraction
// is within 2^-10 of 1). A bottom-up row is placed as the same row of a top-down target
// would be, so a picture lands on the same columns whichever way the rows are stored.
// left is at least 0; the result is trunc(left) or one more whenever rowBase is exact
// in float (under 2^24), and is kept to those two beyond.
std::int32_t rowStartColumn(std::int64_t rowBase, float left) {
  const std::int64_t distance = rowBase < 0 ? -rowBase : rowBase;
  const float sum = static_cast<float>(distance) + left;
  const std::int64_t whole = checkedTruncate(left);
  const std::int64_t column = std::clamp(checkedTruncate(sum) - distance, whole, whole + 1);
  return static_cast<std::int32_t>(column);
}

// The geometry of a box's visible part before the rows are placed: `rows` target rows
// from row0, each taking `cols` samples from the 16.16 source coordinates (srcX0, srcY0)
// on, and `left`, the float the row starts are formed from.
struct SpanPlan {
  float left = 0.0f;
  std::int32_t row0 = 0;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::int32_t srcX0 = 0;
  std::int32_t srcY0 = 0;
  std::int32_t stepX = 0;
  std::int32_t stepY = 0;
};

// Hands the rows of a plan to `drawSpan` as spans of rows that start on the same
// column. A span whose start was rounded up to the next column is cut where it would
// pass the end of its row.
template <class DrawSpan>
void drawPlan(const PixelRows& source, const PixelRows& target, const SpanPlan& plan, DrawSpan drawSpan) {
  const auto startOf = [&](std::int32_t r) {
    return rowStartColumn(static_cast<std::int64_t>(plan.row0 + r) * target.rowStep, plan.left);
  };
  std::int32_t first = 0;
  while (first < plan.rows) {
    const std::int32_t column0 = startOf(first);
    std::int32_t end = first + 1;
    while (end < plan.rows && startOf(end) == column0) ++end;
    const std::int32_t cols = std::min(plan.cols, target.width - column0);
    if (cols > 0) {
      SpriteSpan span;
      span.sourceTop = source.first;
      span.sourceRowStep = source.rowStep;
      span.sourceWidth = source.width;
      span.targetFirst = target.row(plan.row0 + first) + column0;
      span.targetRowStep = target.rowStep;
      span.cols = cols;
      span.rows = end - first;
      span.srcX0 = static_cast<std::uint32_t>(plan.srcX0);
      span.srcY0 = static_cast<std::uint32_t>(plan.srcY0) +
                   static_cast<std::uint32_t>(first) * static_cast<std::uint32_t>(plan.stepY);
      span.stepX = static_cast<std::uint32_t>(plan.stepX);
      span.stepY = static_cast<std::uint32_t>(plan.stepY);
      drawSpan(span);
    }
    first = end;
  }
}

}  // namespace

void AdditiveSprite::init(Surface& flarePicture, const std::uint8_t* saturationTable) {
  picture = &flarePicture;
  table = saturationTable;
  tableSaturates = table != nullptr && ::tableSaturates(table);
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

  const bool inOrder = overlaps(source, destination);
  if (!cutLeft && !cutRight && !cutTop && !cutBottom) {
    const std::int32_t column0 = truncToInt32(left);
    const std::int32_t row0 = truncToInt32(top);
    // With no edge flag the box always fits; the check keeps the untrimmed loop
    // inside the target whatever the float arithmetic did.
    if (column0 >= 0 && row0 >= 0 && boxW <= destination.width - column0 && boxH <= destination.height - row0) {
      const SpanPlan plan{left, row0, boxW, boxH, 0, 0, stepX, stepY};
      drawPlan(source, destination, plan, [inOrder](const SpriteSpan& span) {
        if (inOrder)
          addSpanSaturatedInOrder(span);
        else
          addSpanSaturated(span);
      });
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
  cols = std::min(cols, destination.width - truncToInt32(left));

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
  const SpanPlan plan{left, row0, cols, rows, srcX0, srcY0, stepX, stepY};
  const std::uint8_t* const entries = table;
  const bool saturates = tableSaturates;
  drawPlan(source, destination, plan, [inOrder, entries, saturates](const SpriteSpan& span) {
    if (inOrder)
      blendSpanThroughTableInOrder(span, entries);
    else
      blendSpanThroughTable(span, entries, saturates);
  });
}
