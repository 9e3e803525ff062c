// Pins the exact pixels of whole feedback frames: runs of frames from a fixed noisy
// picture, fingerprinted at chosen frames, so any change to the trees, the warp or the
// blur that alters a single bit of a single frame fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "effects/feedback/feedback.hpp"
#include "platform/surface.hpp"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kFramesPerRun = 30;
constexpr int kFingerprintedFrames[] = {0, 4, 14, 29};

std::uint32_t* rowOf(Surface& surface, int y) {
  auto* top = static_cast<std::uint8_t*>(surface.lock());
  return reinterpret_cast<std::uint32_t*>(top + static_cast<std::ptrdiff_t>(y) * surface.pitch());
}

// xorshift32: every pixel, border included, gets a different 32-bit word.
void paintNoise(Surface& canvas, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (int y = 0; y < kHeight; ++y) {
    std::uint32_t* row = rowOf(canvas, y);
    for (int x = 0; x < kWidth; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = state;
    }
  }
}

// FNV-1a over the picture's words, row by row from the top, whatever the row layout.
std::uint32_t fingerprint(Surface& surface) {
  std::uint32_t hash = 2166136261u;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint32_t* row = rowOf(surface, y);
    for (int x = 0; x < kWidth; ++x) {
      hash ^= row[x];
      hash *= 16777619u;
    }
  }
  return hash;
}

struct FrameRun {
  const char* what;
  std::uint32_t seed;
  double firstSecond;
  double secondsPerFrame;
  std::uint32_t expected[std::size(kFingerprintedFrames)];
};

const FrameRun kRuns[] = {
    {"from the start at 70 frames a second", 0x1234567u, 0.0, 1.0 / 70.0,
     {0x7857F0D8u, 0x8CE1D81Fu, 0xC99A5C20u, 0x2A907454u}},
    {"mid-show at 48 frames a second", 0x9E3779B9u, 41.3, 0.021,
     {0xA33BF4DEu, 0xCE00F872u, 0x04CB829Bu, 0x414F3035u}},
    {"an hour in, large angles", 0x2545F491u, 3600.25, 0.0167,
     {0xFB9ACA88u, 0x798AFC5Eu, 0x41B646E6u, 0xB49008C8u}},
    {"uneven steps through a full sway", 0xDEADBEEFu, 7.0, 0.0877,
     {0xD578F798u, 0xC8491672u, 0x99DE2F40u, 0xD82B546Fu}},
};

constexpr SurfaceLayout kTopDown{30, 20, 0, 10};
constexpr SurfaceLayout kBottomUp{30, 21, 0, 10};
constexpr SurfaceLayout kTopDownWithGap{30, 20, 24, 10};

TEST(FeedbackFrameChecksumTest, FramesMatchTheirRecordedFingerprints) {
  struct Layouts {
    SurfaceLayout canvas, scratch;
  };
  const Layouts layouts[] = {{kTopDown, kTopDown}, {kBottomUp, kTopDownWithGap}};
  for (const Layouts& layout : layouts) {
    for (const FrameRun& run : kRuns) {
      auto canvas = std::make_unique<Surface>();
      auto scratch = std::make_unique<Surface>();
      ASSERT_TRUE(canvas->createBlank(nullptr, kWidth, kHeight, Format::ARGB8888, layout.canvas));
      ASSERT_TRUE(scratch->createBlank(nullptr, kWidth, kHeight, Format::ARGB8888, layout.scratch));
      paintNoise(*canvas, run.seed);
      std::size_t next = 0;
      for (int frame = 0; frame < kFramesPerRun; ++frame) {
        ASSERT_EQ(drawFeedbackFrameAt(*canvas, *scratch, run.firstSecond + frame * run.secondsPerFrame), 0);
        if (next < std::size(kFingerprintedFrames) && frame == kFingerprintedFrames[next]) {
          EXPECT_EQ(fingerprint(*canvas), run.expected[next])
              << run.what << ", frame " << frame << ", canvas pitch " << canvas->pitch() << std::hex
              << ", got 0x" << fingerprint(*canvas);
          ++next;
        }
      }
    }
  }
}

}  // namespace
