// Thumbnails by area averaging to a 4:3 shape, the sheet's grid layout and its label
// font.
#include "tools/capture/contact_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {
namespace {

constexpr int kColumns = 6;
constexpr int kGap = 4;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = 5 * kLabelScale + 4;
constexpr std::uint32_t kBackground = 0x202020;
constexpr std::uint32_t kLabelColour = 0xF0F0F0;

// Rows of three bits, the top row first, bit 2 the leftmost pixel.
struct Glyph {
  char character;
  std::uint8_t rows[5];
};
constexpr Glyph kFont[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {':', {0, 2, 0, 2, 0}},
    {'s', {0, 3, 6, 1, 6}},
};

const Glyph* findGlyph(char c) {
  for (const Glyph& glyph : kFont) {
    if (glyph.character == c) return &glyph;
  }
  return nullptr;
}

}  // namespace

void drawLabel(std::uint32_t* pixels, int width, int height, int x, int y, const char* text, int scale,
               std::uint32_t colour) {
  for (; *text != '\0'; ++text, x += 4 * scale) {
    const Glyph* glyph = findGlyph(*text);
    if (glyph == nullptr) continue;
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        if ((glyph->rows[row] & (4 >> column)) == 0) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            const int px = x + column * scale + dx;
            const int py = y + row * scale + dy;
            if (px >= 0 && px < width && py >= 0 && py < height) pixels[py * width + px] = colour;
          }
        }
      }
    }
  }
}

void ContactSheet::add(const std::uint32_t* pixels, std::uint32_t code, double seconds) {
  drawThumbnail(reserve(code, seconds), pixels);
}

ContactSheet::Entry* ContactSheet::reserve(std::uint32_t code, double seconds) {
  entries_.push_back(Entry{this, code, seconds, {}});
  return &entries_.back();
}

void ContactSheet::drawThumbnail(void* place, const std::uint32_t* pixels) {
  Entry& entry = *static_cast<Entry*>(place);
  const ContactSheet& sheet = *entry.sheet;
  const int width = sheet.width_;
  const int height = sheet.height_;
  const int tw = sheet.thumbnailWidth();
  const int th = sheet.thumbnailHeight();
  entry.thumbnail.assign(static_cast<std::size_t>(tw) * th, 0u);
  // Each thumbnail pixel averages two frame columns and the frame rows it covers, the
  // rows at its ends weighted by the part of them that falls inside it.
  const double rowsPerPixel = static_cast<double>(height) / th;
  for (int y = 0; y < th; ++y) {
    const double top = y * rowsPerPixel, bottom = (y + 1) * rowsPerPixel;
    for (int x = 0; x < tw; ++x) {
      double sums[3] = {0, 0, 0};
      for (int row = static_cast<int>(top); row < height && row < bottom; ++row) {
        const double weight = std::min<double>(row + 1, bottom) - std::max<double>(row, top);
        const std::uint32_t* at = pixels + static_cast<std::size_t>(row) * width + 2 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) sums[c] += weight * (((at[0] >> (8 * c)) & 255u) + ((at[1] >> (8 * c)) & 255u));
      }
      std::uint32_t value = 0;
      for (int c = 0; c < 3; ++c) value |= static_cast<std::uint32_t>(std::lround(sums[c] / (2.0 * rowsPerPixel))) << (8 * c);
      entry.thumbnail[static_cast<std::size_t>(y) * tw + x] = value;
    }
  }
}

std::vector<std::uint32_t> ContactSheet::render(int& sheetWidth, int& sheetHeight) const {
  const int tw = thumbnailWidth();
  const int th = thumbnailHeight();
  const int count = static_cast<int>(entries_.size());
  const int columns = count < kColumns ? (count == 0 ? 1 : count) : kColumns;
  const int rows = count == 0 ? 1 : (count + columns - 1) / columns;
  const int cellWidth = tw + kGap;
  const int cellHeight = th + kLabelHeight + kGap;
  sheetWidth = columns * cellWidth + kGap;
  sheetHeight = rows * cellHeight + kGap;
  std::vector<std::uint32_t> sheet(static_cast<std::size_t>(sheetWidth) * sheetHeight, kBackground);
  for (int i = 0; i < count; ++i) {
    const Entry& entry = entries_[static_cast<std::size_t>(i)];
    const int left = kGap + (i % columns) * cellWidth;
    const int top = kGap + (i / columns) * cellHeight;
    if (entry.thumbnail.size() == static_cast<std::size_t>(tw) * th) {
      for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
          sheet[static_cast<std::size_t>(top + y) * sheetWidth + left + x] =
              entry.thumbnail[static_cast<std::size_t>(y) * tw + x];
        }
      }
    }
    char code[16];
    char time[32];
    std::snprintf(code, sizeof code, "%u", entry.code);
    std::snprintf(time, sizeof time, "%.2fs", entry.seconds);
    const int labelTop = top + th + 2;
    drawLabel(sheet.data(), sheetWidth, sheetHeight, left, labelTop, code, kLabelScale, kLabelColour);
    // The time stands at the cell's right edge.
    int length = 0;
    while (time[length] != '\0') ++length;
    const int timeLeft = left + tw - (4 * length - 1) * kLabelScale;
    drawLabel(sheet.data(), sheetWidth, sheetHeight, timeLeft, labelTop, time, kLabelScale, kLabelColour);
  }
  return sheet;
}

}  // namespace capture
