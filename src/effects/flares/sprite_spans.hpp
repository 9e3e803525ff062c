// The row loops of the additive sprite scaler: each source row the box shows is
// stretched once into a row of picture words, which is then added into every target
// row that shows it, with the widest vectors the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>

// One rectangle of target pixels and the picture samples that land on it. Target
// column c of row r takes source column (srcX0 + c * stepX) >> 16 of source row
// (srcY0 + r * stepY) >> 16, in unsigned 32-bit arithmetic; every such sample lies
// inside the picture.
struct SpriteSpan {
  const std::uint32_t* sourceTop = nullptr;  // first pixel of the picture's top row
  std::ptrdiff_t sourceRowStep = 0;          // signed, in pixels
  std::int32_t sourceWidth = 0;
  std::uint32_t* targetFirst = nullptr;  // the span's top-left target pixel
  std::ptrdiff_t targetRowStep = 0;      // signed, in pixels
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::uint32_t srcX0 = 0;
  std::uint32_t srcY0 = 0;
  std::uint32_t stepX = 0;
  std::uint32_t stepY = 0;
};

// min(target + picture, 255) in each colour byte; the target's fourth byte is kept.
void addSpanSaturated(const SpriteSpan& span);

// Whether every entry a * 256 + b of the 65 536-byte table is min(a + b, 255), so that
// blending through it may use the processor's saturating byte add. Reads the whole
// table: asked once per table, not once per span.
bool tableSaturates(const std::uint8_t* table);

// The trimmed rules for each pixel: white (0x00FFFFFF) on either side gives white, a
// black picture word leaves the target, onto a black target the picture word is
// copied whole, and otherwise each colour byte is table[picture * 256 + target] with
// the fourth byte cleared. `saturating` is tableSaturates(table), found by the caller.
void blendSpanThroughTable(const SpriteSpan& span, const std::uint8_t* table, bool saturating);

// The same two operations reading each sample at most four pixels before the target
// pixels it lands on are written: for a picture that shares memory with the target,
// where the order of reads and writes shows in the result.
void addSpanSaturatedInOrder(const SpriteSpan& span);
void blendSpanThroughTableInOrder(const SpriteSpan& span, const std::uint8_t* table);
