// The feedback frame on real surfaces: the same picture for every row layout, the
// border kept through many frames, refusal without a change, and the clock read once.
#include "effects/feedback/feedback.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/clock.hpp"
#include "platform/surface.hpp"

namespace {

// The three layouts differ from one another in a single value each: the gap layout in the third,
// the bottom-up one in the second. A picture that changes with the layout therefore points to row
// addressing.
constexpr SurfaceLayout kTopDown{30, 20, 0, 10};
constexpr SurfaceLayout kTopDownWithGap{30, 20, 24, 10};
constexpr SurfaceLayout kBottomUp{30, 21, 0, 10};
constexpr std::uint32_t kBorderMark = 0x00ABCDEFu;

// Pitch counts bytes and may be negative, so the step to row y is made on a byte pointer, in
// ptrdiff_t, before the cast to 32-bit pixels. Row 0 is the top of the picture in each layout.
std::uint32_t& pixelAt(Surface& surface, int x, int y) {
  auto* row = static_cast<std::uint8_t*>(surface.lock()) + static_cast<std::ptrdiff_t>(y) * surface.pitch();
  return reinterpret_cast<std::uint32_t*>(row)[x];
}

// Only the visible pixels are collected, from the top row down. Surfaces with different pitches
// can then be compared with plain vector equality, and bytes in a row gap never count.
std::vector<std::uint32_t> picture(Surface& surface) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) pixels.push_back(pixelAt(surface, x, y));
  return pixels;
}

std::unique_ptr<Surface> makeSurface(SurfaceLayout layout, int width = 320, int height = 200) {
  auto surface = std::make_unique<Surface>();
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function has
  // to return the surface.
  EXPECT_TRUE(surface->createBlank(nullptr, width, height, Format::ARGB8888, layout));
  return surface;
}

// A picture with detail everywhere and a marked border.
void paintCanvas(Surface& canvas) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const bool border = x == 0 || y == 0 || x == canvas.width() - 1 || y == canvas.height() - 1;
      // The products wrap modulo 2^32, which is well defined for unsigned values. Pixel (1,1)
      // becomes 0x9E3779B1 ^ 0x9E37 = 0x9E37E786, so the top byte holds data too.
      pixelAt(canvas, x, y) =
          border ? kBorderMark : (static_cast<std::uint32_t>(x * 2654435761u) ^ static_cast<std::uint32_t>(y * 40503u));
    }
  }
}

const double kFrameTimes[] = {0.0, 0.016, 0.5, 1.234, 2.0, 3.3, 7.77, 60.0, 600.5};

TEST(FeedbackFrameTest, EveryRowLayoutGivesTheSamePicture) {
  struct Pair {
    SurfaceLayout canvas, scratch;
  };
  // The first pair is the reference. The last two mix pitches of different size and direction, so
  // code that used one surface's pitch for the other would give a different picture.
  const Pair layouts[] = {{kTopDown, kTopDown}, {kBottomUp, kBottomUp}, {kBottomUp, kTopDownWithGap},
                          {kTopDownWithGap, kBottomUp}};
  std::vector<std::vector<std::uint32_t>> results;
  for (const Pair& pair : layouts) {
    auto canvas = makeSurface(pair.canvas);
    auto scratch = makeSurface(pair.scratch);
    paintCanvas(*canvas);
    // All nine frames are drawn on the same canvas, each over the result of the one before, and
    // only the last picture is compared.
    for (double seconds : kFrameTimes) ASSERT_EQ(drawFeedbackFrameAt(*canvas, *scratch, seconds), 0);
    results.push_back(picture(*canvas));
  }
  for (std::size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << "layout pair " << i;
}

TEST(FeedbackFrameTest, FramesDrawTheTreesAndKeepTheBorder) {
  auto canvas = makeSurface(kTopDown);
  auto scratch = makeSurface(kTopDown);
  paintCanvas(*canvas);
  // A black inside, so everything left after the frames came from the trees.
  for (int y = 1; y < 199; ++y)
    for (int x = 1; x < 319; ++x) pixelAt(*canvas, x, y) = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double seconds : kFrameTimes) ASSERT_EQ(drawFeedbackFrameAt(*canvas, *scratch, seconds), 0);
  // A time that is not finite must still be accepted and return 0. The pixel checks below run
  // after these two frames, so they cover them as well.
  ASSERT_EQ(drawFeedbackFrameAt(*canvas, *scratch, nan), 0);
  ASSERT_EQ(drawFeedbackFrameAt(*canvas, *scratch, std::numeric_limits<double>::infinity()), 0);

  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint32_t pixel = pixelAt(*canvas, x, y);
      if (x == 0 || y == 0 || x == 319 || y == 199) {
        // ASSERT ends the test at the first wrong pixel instead of reporting up to 64,000 of them.
        ASSERT_EQ(pixel, kBorderMark) << x << "," << y;
      } else {
        ASSERT_EQ(pixel >> 24, 0u) << x << "," << y;  // the blur's result
        lit += pixel != 0 ? 1 : 0;
      }
    }
  }
  // A low bar on purpose: the inside has 318 x 198 = 62,964 pixels, and the exact count depends on
  // the trees.
  EXPECT_GT(lit, 1000);
}

TEST(FeedbackFrameTest, RefusesSurfacesItCannotUseAndChangesNothing) {
  struct Case {
    const char* what;
    bool canvasValid, scratchValid;
    int canvasWidth, canvasHeight, scratchWidth, scratchHeight;
  };
  // The last case shows that the size must match exactly: 640 x 400 is refused although it is
  // larger than needed.
  const Case cases[] = {
      {"no canvas pixels", false, true, 320, 200, 320, 200},
      {"no scratch pixels", true, false, 320, 200, 320, 200},
      {"narrow canvas", true, true, 319, 200, 320, 200},
      {"short scratch", true, true, 320, 200, 320, 199},
      {"large canvas", true, true, 640, 400, 320, 200},
  };
  for (const Case& c : cases) {
    Surface canvas;
    Surface scratch;
    if (c.canvasValid) {
      ASSERT_TRUE(canvas.createBlank(nullptr, c.canvasWidth, c.canvasHeight, Format::ARGB8888, kTopDown));
      paintCanvas(canvas);
    }
    if (c.scratchValid) {
      ASSERT_TRUE(scratch.createBlank(nullptr, c.scratchWidth, c.scratchHeight, Format::ARGB8888, kBottomUp));
      // The scratch is painted too, so that a write to it before the refusal would show.
      paintCanvas(scratch);
    }
    // A surface without pixels is never read; an empty vector stands for its picture on both sides
    // of the comparison.
    const auto canvasBefore = c.canvasValid ? picture(canvas) : std::vector<std::uint32_t>{};
    const auto scratchBefore = c.scratchValid ? picture(scratch) : std::vector<std::uint32_t>{};
    EXPECT_EQ(drawFeedbackFrameAt(canvas, scratch, 1.0), 1) << c.what;
    EXPECT_EQ(c.canvasValid ? picture(canvas) : std::vector<std::uint32_t>{}, canvasBefore) << c.what;
    EXPECT_EQ(c.scratchValid ? picture(scratch) : std::vector<std::uint32_t>{}, scratchBefore) << c.what;
  }

  // One surface as both canvas and scratch: the warp would read what it had just written.
  auto both = makeSurface(kTopDown);
  paintCanvas(*both);
  const auto before = picture(*both);
  EXPECT_EQ(drawFeedbackFrameAt(*both, *both, 1.0), 1);
  EXPECT_EQ(picture(*both), before);

  // Pixels that are not whole 32-bit words.
  auto canvas = makeSurface(kTopDown);
  Surface rgb;
  ASSERT_TRUE(rgb.createBlank(nullptr, 320, 200, Format::RGB888, kTopDown));
  // The format is tried in each argument position, and only the return value is checked, since
  // pixelAt reads whole 32-bit words.
  EXPECT_EQ(drawFeedbackFrameAt(*canvas, rgb, 1.0), 1);
  EXPECT_EQ(drawFeedbackFrameAt(rgb, *canvas, 1.0), 1);
}

TEST(FeedbackFrameTest, EntryPointReadsTheClockOnceAndFollowsIt) {
  // Static, so the lambda can count without capturing anything.
  static int clockReads = 0;
  setClockSource([] {
    ++clockReads;
    return 2.5;
  });

  auto clocked = makeSurface(kTopDown);
  auto timed = makeSurface(kTopDown);
  auto scratch = makeSurface(kTopDown);
  paintCanvas(*clocked);
  paintCanvas(*timed);
  ASSERT_EQ(drawFeedbackFrame(*clocked, *scratch), 0);
  setClockSource(nullptr);
  EXPECT_EQ(clockReads, 1);
  // The scratch still holds what the clocked frame left in it, so equal pictures also show that
  // its old contents do not matter.
  ASSERT_EQ(drawFeedbackFrameAt(*timed, *scratch, 2.5), 0);
  EXPECT_EQ(picture(*clocked), picture(*timed));

  // A different time gives a different picture, so the comparison above means something.
  auto other = makeSurface(kTopDown);
  paintCanvas(*other);
  ASSERT_EQ(drawFeedbackFrameAt(*other, *scratch, 0.7), 0);
  EXPECT_NE(picture(*other), picture(*timed));
}

}  // namespace
