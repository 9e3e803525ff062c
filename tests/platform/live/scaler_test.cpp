// The window scaler: the picture it draws follows the scaling rule for windows of every
// shape (whole and broken factors, letterboxed either way, smaller than the frame),
// every vector version draws exactly what the plain one draws, and the bars around
// the picture are never written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/live/scaler.hpp"
#include "platform/processor_features.hpp"
#include "tests/platform/live/scale_reference.hpp"

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr std::uint32_t kUntouched = 0x5A5A5A5Au;

struct WindowSize {
  int width;
  int height;
};

// The default window, the smallest, whole factors, full screens of both shapes, odd
// sizes whose last vector overlaps, and windows narrower than the frame.
const WindowSize kWindows[] = {{1280, 960}, {320, 240}, {640, 480}, {1600, 1200}, {1920, 1080},
                               {1080, 1920}, {1001, 733}, {331, 257}, {200, 150}, {21, 13}, {3, 2}};

// A frame where neighbouring pixels differ in every channel and the top byte varies,
// so that any wrong tap or weight shows.
std::vector<std::uint32_t> testFrame() {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
  std::uint32_t noise = 0x1234567u;
  for (auto& pixel : frame) {
    noise = noise * 1664525u + 1013904223u;
    pixel = noise;
  }
  return frame;
}

struct Window {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Window(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {}
  int pitch() const { return width * 4; }
};

Window drawn(const WindowSize& size, processor::VectorLevel level) {
  const std::vector<std::uint32_t> frame = testFrame();
  ScalePlan plan;
  EXPECT_TRUE(plan.prepare(kFrameWidth, kFrameHeight, size.width, size.height));
  Window window(size.width, size.height);
  processor::capVectorLevel(level);
  scaleFrame(plan, frame.data(), kFrameWidth * 4, window.pixels.data(), window.pitch());
  processor::capVectorLevel(processor::VectorLevel::Avx512);
  return window;
}

TEST(Scaler, DrawsThePictureByTheRuleAndLeavesTheBarsAlone) {
  const std::vector<std::uint32_t> frame = testFrame();
  for (const WindowSize& size : kWindows) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const scale_reference::Picture picture = scale_reference::pictureIn(size.width, size.height);
    const std::vector<std::uint32_t> expected =
        scale_reference::scaledPicture(frame, kFrameWidth, kFrameHeight, picture);
    const Window window = drawn(size, processor::VectorLevel::Baseline);
    std::size_t wrong = 0, barsWritten = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const std::uint32_t got = window.pixels[static_cast<std::size_t>(y) * size.width + x];
        const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                            y < picture.y + picture.height;
        if (!inside) {
          barsWritten += got != kUntouched ? 1 : 0;
          continue;
        }
        wrong += got != expected[static_cast<std::size_t>(y - picture.y) * picture.width + (x - picture.x)] ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(barsWritten, 0u);
  }
}

TEST(Scaler, EveryVectorVersionDrawsWhatThePlainOneDraws) {
  for (const WindowSize& size : kWindows) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const Window plain = drawn(size, processor::VectorLevel::Baseline);
    for (const auto level : {processor::VectorLevel::Avx2, processor::VectorLevel::Avx512}) {
      SCOPED_TRACE(static_cast<int>(level));
      EXPECT_TRUE(drawn(size, level).pixels == plain.pixels);
    }
  }
}

// The default window: four columns to every frame column, 4.8 rows to every frame row,
// so the columns are a plain enlargement and 160 of the 199 row boundaries fall inside
// an output row and give the one blended row there.
TEST(Scaler, TheDefaultWindowIsAWholeEnlargementAcrossAndBlendsOneRowAtBrokenBoundaries) {
  ScalePlan plan;
  ASSERT_TRUE(plan.prepare(kFrameWidth, kFrameHeight, 1280, 960));
  EXPECT_EQ(plan.pictureLeft, 0);
  EXPECT_EQ(plan.pictureTop, 0);
  for (int x = 0; x < 1280; ++x) {
    ASSERT_EQ(plan.columnSource[static_cast<std::size_t>(x)], x / 4) << x;
    ASSERT_EQ(plan.columnWeights[static_cast<std::size_t>(x)], 0u) << x;
  }
  int blended = 0;
  for (int y = 0; y < 960; ++y) {
    const ScaleStep& step = plan.rows[static_cast<std::size_t>(y)];
    if (step.blend == 0) continue;
    ++blended;
    EXPECT_EQ(step.next, step.source + 1);
    if (y > 0) {
      EXPECT_EQ(plan.rows[static_cast<std::size_t>(y - 1)].source, step.source);
    }
    if (y + 1 < 960) {
      EXPECT_EQ(plan.rows[static_cast<std::size_t>(y + 1)].source, step.source + 1);
    }
  }
  EXPECT_EQ(blended, 160);
}

TEST(Scaler, RefusesEmptySizes) {
  ScalePlan plan;
  EXPECT_FALSE(plan.prepare(kFrameWidth, kFrameHeight, 0, 600));
  EXPECT_FALSE(plan.prepare(kFrameWidth, kFrameHeight, 1, 1));  // no 4:3 picture fits
  EXPECT_FALSE(plan.prepare(0, kFrameHeight, 640, 480));
  EXPECT_FALSE(plan.ready());
  std::uint32_t pixel = kUntouched;
  const std::uint32_t source = 0;
  scaleFrame(plan, &source, 4, &pixel, 4);
  EXPECT_EQ(pixel, kUntouched);
}

}  // namespace
