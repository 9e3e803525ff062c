// The frame entry point: refusals that leave the target alone, a full frame, the
// pose taken from the time, and the time taken from the clock.
#include "effects/tunnel/tunnel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/tunnel/tunnel_caster.hpp"
#include "platform/clock.hpp"
#include "platform/surface.hpp"

namespace {

// Draws into in-memory surfaces and compares pixel words exactly. The fixture supplies a patterned
// 256 by 256 map and a 320 by 200 target filled with a marker word. Accepted draws must return 0
// and are checked by their top byte, against a frame rebuilt through the caster and mapper, or
// against another draw. Refused draws must return 1 and leave the marker in place.
constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

void paint(Surface& surface, std::uint32_t word) {
  auto* bytes = static_cast<std::uint8_t*>(surface.lock());
  for (int row = 0; row < surface.height(); ++row) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row) * surface.pitch());
    for (int x = 0; x < surface.width(); ++x) pixels[x] = word;
  }
}

// Steps by the pitch in signed bytes, as paint does, so rows need not be adjacent; bytes between
// rows are not looked at.
bool paintedWith(const Surface& surface, std::uint32_t word) {
  const auto* bytes = static_cast<const std::uint8_t*>(surface.lock());
  for (int row = 0; row < surface.height(); ++row) {
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row) * surface.pitch());
    for (int x = 0; x < surface.width(); ++x)
      if (pixels[x] != word) return false;
  }
  return true;
}

// Reads width times height words in one run and ignores the pitch, so it needs rows that lie back
// to back.
std::vector<std::uint32_t> pixelsOf(const Surface& frame) {
  const auto* words = static_cast<const std::uint32_t*>(frame.lock());
  return std::vector<std::uint32_t>(words, words + frame.width() * frame.height());
}

class DrawTunnelTest : public ::testing::Test {
 protected:
  DrawTunnelTest() {
    EXPECT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
    EXPECT_TRUE(map.createBlank(nullptr, 256, 256, Format::ARGB8888, kConsoleLayout));
    auto* texels = static_cast<std::uint32_t*>(map.lock());
    // The product wraps at 32 bits and the shift keeps its upper 24, so the top byte stays 0x5A:
    // texel 1 is 0x5A9E3779. Neighbouring texels differ.
    for (std::uint32_t i = 0; i < 256u * 256u; ++i) texels[i] = 0x5A000000u | (i * 2654435761u >> 8);
    paint(target, kUntouched);
  }

  // The frame the mapper makes from a grid cast with the given pose.
  std::vector<std::uint32_t> expectedFrame(const Vector3& eye, float turn, float amplitude) {
    auto grid = std::make_unique<TunnelGrid>();
    castTunnelGrid(*grid, 40000.0f, eye, {turn, turn, 0.0f}, 2.0f * turn, 5.0f, amplitude);
    std::vector<std::uint32_t> frame(320 * 200);
    mapShadedGrid(*grid, frame.data(), static_cast<const std::uint32_t*>(map.lock()));
    return frame;
  }

  Surface target;
  Surface map;
};

TEST_F(DrawTunnelTest, DrawsEveryPixelAndCarriesTheTopByte) {
  ASSERT_EQ(drawTunnelAt(target, map, 0.0), 0);
  // A pixel left undrawn would still have the marker's top byte, 0xDE.
  for (std::uint32_t pixel : pixelsOf(target)) ASSERT_EQ(pixel >> 24, 0x5Au);
}

TEST_F(DrawTunnelTest, PoseFollowsTheTime) {
  ASSERT_EQ(drawTunnelAt(target, map, 0.0), 0);
  EXPECT_EQ(pixelsOf(target), expectedFrame({0, 0, -256.0f}, 0.0f, 0.0f));

  // One second: 35 time units, a turn of 0.35 rad, the eye 140 000 units on.
  ASSERT_EQ(drawTunnelAt(target, map, 1.0), 0);
  const float turn = 0.35f;
  // The sine is taken in double from the float turn and narrowed last; frames are compared
  // exactly, so the rounding order matters. 20000 * sin(0.35) is about 6857.96.
  const auto amplitude = static_cast<float>(20000.0 * std::sin(static_cast<double>(turn)));
  EXPECT_NEAR(amplitude, 6858.0f, 1.0f);
  EXPECT_EQ(pixelsOf(target), expectedFrame({0, 0, -140256.0f}, turn, amplitude));
}

TEST_F(DrawTunnelTest, TimeComesFromTheClock) {
  setClockSource([] { return 2.5; });
  ASSERT_EQ(drawTunnel(target, map), 0);
  setClockSource(nullptr);
  // A copy, since the next draws overwrite the target.
  const std::vector<std::uint32_t> fromClock = pixelsOf(target);
  ASSERT_EQ(drawTunnelAt(target, map, 2.5), 0);
  EXPECT_EQ(fromClock, pixelsOf(target));
  ASSERT_EQ(drawTunnelAt(target, map, 2.0), 0);
  // Without this, a frame that ignored the time would pass the comparison above.
  EXPECT_NE(fromClock, pixelsOf(target));
}

TEST_F(DrawTunnelTest, RefusedSurfacesAreLeftUntouched) {
  struct Case {
    const char* name;
    int width, height;
    SurfaceLayout layout;
    bool isTarget;
  };
  // The 1280 bytes named for the 319-wide target are also 320 * 4, so a check of the pitch alone
  // would accept it.
  const Case cases[] = {
      {"target with a row gap", 320, 200, {30, 20, 4, 10}, true},
      {"bottom-up target", 320, 200, {30, 21, 0, 10}, true},
      {"target too short", 320, 199, kConsoleLayout, true},
      {"target narrower with pitch 1280", 319, 200, {30, 20, 4, 10}, true},
      {"map too small", 255, 256, kConsoleLayout, false},
      {"map with a row gap", 256, 256, {30, 20, 4, 10}, false},
      {"bottom-up map", 256, 256, {30, 21, 0, 10}, false},
  };
  for (const Case& c : cases) {
    Surface odd;
    ASSERT_TRUE(odd.createBlank(nullptr, c.width, c.height, Format::ARGB8888, c.layout)) << c.name;
    paint(odd, kUntouched);
    paint(target, kUntouched);
    // The odd surface takes one role and the fixture's own surface the other, so the refusal is
    // down to the odd one.
    Surface& drawTarget = c.isTarget ? odd : target;
    Surface& drawMap = c.isTarget ? map : odd;
    EXPECT_EQ(drawTunnelAt(drawTarget, drawMap, 1.0), 1) << c.name;
    EXPECT_TRUE(paintedWith(odd, kUntouched)) << c.name;
    EXPECT_TRUE(paintedWith(target, kUntouched)) << c.name;
  }
}

TEST_F(DrawTunnelTest, SurfacesWithoutPixelsAreRefused) {
  Surface empty;
  EXPECT_EQ(drawTunnelAt(empty, map, 1.0), 1);
  EXPECT_EQ(drawTunnelAt(target, empty, 1.0), 1);
  EXPECT_TRUE(paintedWith(target, kUntouched));
}

}  // namespace
