// The contact sheet shows each frame as the show is seen, at 4:3: a shape that is round
// on the screen is round on the sheet, and flat colour stays its colour.
#include "tools/capture/contact_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kGap = 4;  // the sheet's margin around each thumbnail

TEST(ContactSheet, ThumbnailsAreShapedAsTheScreen) {
  // A disc that is round on a 4:3 screen: 60 pixels across, 50 rows down from its centre.
  std::vector<std::uint32_t> frame(kWidth * kHeight, 0u);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x + 0.5 - 160.0) / 60.0, dy = (y + 0.5 - 100.0) / 50.0;
      if (dx * dx + dy * dy <= 1.0) frame[static_cast<std::size_t>(y) * kWidth + x] = 0xFFFFFFu;
    }
  capture::ContactSheet sheet(kWidth, kHeight);
  sheet.add(frame.data(), 16, 1.0);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = sheet.render(width, height);
  EXPECT_EQ(sheet.thumbnailWidth(), 160);
  EXPECT_EQ(sheet.thumbnailHeight(), 120);
  ASSERT_EQ(width, 160 + 2 * kGap);
  ASSERT_GT(height, 120 + kGap);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = kGap; y < kGap + 120; ++y)
    for (int x = kGap; x < kGap + 160; ++x)
      if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFu) >= 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_LE(left, right);
  EXPECT_NEAR(right - left, bottom - top, 1) << "the disc is round on the sheet";
  EXPECT_NEAR(right - left + 1, 60, 1);
}

TEST(ContactSheet, FlatColourKeepsItsValue) {
  const std::vector<std::uint32_t> frame(kWidth * kHeight, 0x336699u);
  capture::ContactSheet sheet(kWidth, kHeight);
  sheet.add(frame.data(), 20, 2.5);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = sheet.render(width, height);
  int differing = 0;
  for (int y = kGap; y < kGap + 120; ++y)
    for (int x = kGap; x < kGap + 160; ++x) differing += pixels[static_cast<std::size_t>(y) * width + x] != 0x336699u ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

// Places reserved one after another and drawn later, in another order (as the PNG
// workers draw them), each show their own frame.
TEST(ContactSheet, ReservedThumbnailsDrawnLaterKeepTheirPlaces) {
  constexpr int kEntries = 40;
  capture::ContactSheet sheet(kWidth, kHeight);
  std::vector<capture::ContactSheet::Entry*> places;
  for (int i = 0; i < kEntries; ++i) places.push_back(sheet.reserve(static_cast<std::uint32_t>(i), i * 0.5));
  auto colour = [](int i) { return static_cast<std::uint32_t>(0x010203u * (i + 1)); };
  for (int i = kEntries - 1; i >= 0; --i) {
    const std::vector<std::uint32_t> frame(kWidth * kHeight, colour(i));
    capture::ContactSheet::drawThumbnail(places[static_cast<std::size_t>(i)], frame.data());
  }
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = sheet.render(width, height);
  // Six thumbnails a row, each followed by its label's rows.
  const int cellWidth = 160 + kGap;
  const int cellHeight = (height - kGap) / ((kEntries + 5) / 6);
  for (int i = 0; i < kEntries; ++i) {
    const int x = kGap + (i % 6) * cellWidth + 80, y = kGap + (i / 6) * cellHeight + 60;
    EXPECT_EQ(pixels[static_cast<std::size_t>(y) * width + x], colour(i)) << "entry " << i;
  }
}

}  // namespace
