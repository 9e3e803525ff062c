// The offline console's present: the display holds the surface's top-left 320 x 200
// pixels with black beyond the surface, whether it writes into a free buffer (the sink
// kept the last one) or in place, at every vector width the processor has.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console.hpp"
#include "platform/offline/offline.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"
#include "platform/timing.hpp"

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;

struct Recorder {
  bool keep = false;  // retain each frame, so the next present needs another buffer
  std::vector<std::uint32_t> last;
  std::vector<offline::FrameBuffer*> kept;

  static void take(void* context, const offline::Frame& frame) {
    auto& self = *static_cast<Recorder*>(context);
    if (frame.repeated) return;
    self.last.assign(frame.pixels, frame.pixels + kWidth * kHeight);
    if (self.keep) self.kept.push_back(offline::retainFrame(frame.buffer));
  }

  void releaseAll() {
    for (offline::FrameBuffer* buffer : kept) offline::releaseFrame(buffer);
    kept.clear();
  }
};

std::uint32_t patternPixel(int x, int y) { return 0xA5000000u | static_cast<std::uint32_t>(y * 977 + x * 13 + 1); }

struct Shape {
  int width;
  int height;
  SurfaceLayout layout;
};

TEST(OfflineConsole, PresentShowsTheSurfaceWithBlackBeyondItInEveryWay) {
  const Shape shapes[] = {
      {kWidth, kHeight, kConsoleLayout},        // the whole frame in one copy
      {kWidth, kHeight, {30, 21, 0, 10}},       // bottom-up: row by row
      {kWidth, kHeight, {30, 20, 12, 10}},      // a gap after each row
      {101, 37, kConsoleLayout},                // narrow and short
      {kWidth + 17, kHeight + 3, kConsoleLayout},  // larger: cut to the display
      {3, kHeight, {30, 21, 4, 10}},
  };
  const processor::VectorLevel levels[] = {processor::VectorLevel::Baseline, processor::VectorLevel::Avx2,
                                           processor::VectorLevel::Avx512};
  Recorder recorder;
  offline::Settings settings;
  settings.displayBuffers = 8;
  settings.frameSink = Recorder::take;
  settings.frameContext = &recorder;
  offline::configure(settings);
  Console console;
  ASSERT_TRUE(console.open(kWidth, kHeight, 0, 0, 0, 0));
  for (const processor::VectorLevel level : levels) {
    processor::capVectorLevel(level);
    for (const bool keep : {false, true}) {
      for (const Shape& shape : shapes) {
        Surface surface;
        ASSERT_TRUE(surface.createBlank(&console, shape.width, shape.height, Format::ARGB8888, shape.layout));
        auto* top = static_cast<std::uint8_t*>(surface.lock());
        for (int y = 0; y < shape.height; ++y) {
          for (int x = 0; x < shape.width; ++x) {
            const std::uint32_t pixel = patternPixel(x, y);
            std::memcpy(top + static_cast<std::ptrdiff_t>(y) * surface.pitch() + 4 * x, &pixel, 4);
          }
        }
        recorder.keep = keep;
        // A frame of another picture first, so that stale pixels would show.
        Surface other;
        ASSERT_TRUE(other.createBlank(&console, kWidth, kHeight, Format::ARGB8888, kConsoleLayout));
        std::memset(other.lock(), 0x5A, static_cast<std::size_t>(kWidth) * kHeight * 4);
        other.update();
        surface.update();
        ASSERT_EQ(recorder.last.size(), static_cast<std::size_t>(kWidth) * kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            const bool inside = x < shape.width && y < shape.height;
            const std::uint32_t shown = recorder.last[static_cast<std::size_t>(y) * kWidth + x] & 0x00FFFFFFu;
            if (shown != (inside ? patternPixel(x, y) & 0x00FFFFFFu : 0u)) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0) << "level " << static_cast<int>(level) << " keep " << keep << " size " << shape.width
                            << "x" << shape.height << " gap " << shape.layout.gap;
        recorder.releaseAll();
      }
    }
  }
  processor::capVectorLevel(processor::VectorLevel::Avx512);
  console.close();
}

// As on the live console, a surface that is not ARGB8888 is not shown: the pass counts
// as one that presented nothing, and the display keeps its last frame.
TEST(OfflineConsole, ASurfaceNotInArgb8888IsNotShown) {
  struct Sink {
    std::vector<bool> repeated;
    std::vector<std::vector<std::uint32_t>> pixels;
    static void take(void* context, const offline::Frame& frame) {
      auto& self = *static_cast<Sink*>(context);
      self.repeated.push_back(frame.repeated);
      self.pixels.emplace_back(frame.pixels, frame.pixels + kWidth * kHeight);
    }
  } sink;
  offline::Settings settings;
  settings.frameSink = Sink::take;
  settings.frameContext = &sink;
  offline::configure(settings);
  Console console;
  ASSERT_TRUE(console.open(kWidth, kHeight, 0, 0, 0, 0));
  Surface shown;
  ASSERT_TRUE(shown.createBlank(&console, kWidth, kHeight, Format::ARGB8888, kConsoleLayout));
  std::memset(shown.lock(), 0x21, static_cast<std::size_t>(kWidth) * kHeight * 4);
  shown.update();
  EXPECT_EQ(console.key(), 0);

  for (const Format format : {Format::RGB888, Format::ARGB1555, Format::Indexed8}) {
    Surface other;
    ASSERT_TRUE(other.createBlank(&console, kWidth, kHeight, format, kConsoleLayout));
    std::memset(other.lock(), 0x7E, static_cast<std::size_t>(kWidth) * kHeight * bytesPerPixel(format));
    other.update();
    EXPECT_EQ(console.key(), 0);
  }
  ASSERT_EQ(sink.repeated, (std::vector<bool>{false, true, true, true}));
  for (const auto& frame : sink.pixels) EXPECT_EQ(frame, sink.pixels.front());
  console.close();
}

// With no sink (how the show alone is timed) nothing is copied, but every pass, shown
// or not, is still one frame of the clock.
TEST(OfflineConsole, WithoutASinkEveryPassIsStillCounted) {
  offline::configure(offline::Settings{});
  Console console;
  ASSERT_TRUE(console.open(kWidth, kHeight, 0, 0, 0, 0));
  Surface shown;
  ASSERT_TRUE(shown.createBlank(&console, kWidth, kHeight, Format::ARGB8888, kConsoleLayout));
  const std::uint64_t before = offline::framesEmitted();
  const std::uint64_t cyclesBefore = readCycleCounter();
  shown.update();
  EXPECT_EQ(console.key(), 0);
  EXPECT_EQ(console.key(), 0);  // a pass that presented nothing
  shown.update();
  EXPECT_EQ(console.key(), 0);
  EXPECT_EQ(offline::framesEmitted() - before, 3u);
  EXPECT_EQ(readCycleCounter() - cyclesBefore, 3 * offline::kCyclesPerSecond / 70);
  console.close();
}

}  // namespace
