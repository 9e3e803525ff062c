// Fingerprints of whole frames and grids from fixed pseudo-random inputs: any change
// to the mapper's or the caster's arithmetic, however small, changes a fingerprint.
// The recorded values were taken from the plain per-pixel and per-ray code before it
// was tuned for speed; every faster version must reproduce them bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel.hpp"
#include "effects/tunnel/tunnel_caster.hpp"
#include "platform/surface.hpp"

namespace {

// A small fixed generator (xorshift32), so the inputs are the same on every run.
struct Scrambler {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// FNV-1a over the bytes of the words, lowest byte first.
std::uint32_t fingerprint(const std::uint32_t* words, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (words[i] >> shift) & 0xFFu;
      hash *= 16777619u;
    }
  return hash;
}

std::uint32_t fingerprint(const TunnelGrid& grid) {
  std::vector<std::uint32_t> words;
  for (const TunnelPoint& point : grid.point) {
    words.push_back(static_cast<std::uint32_t>(point.u));
    words.push_back(static_cast<std::uint32_t>(point.v));
    words.push_back(static_cast<std::uint32_t>(point.shade));
  }
  return fingerprint(words.data(), words.size());
}

void fillScrambled(std::uint32_t* words, std::size_t count, std::uint32_t seed) {
  Scrambler scrambler{seed};
  for (std::size_t i = 0; i < count; ++i) words[i] = scrambler.next();
}

TEST(FrameFingerprintTest, WholeFramesAtFixedTimes) {
  Surface target;
  Surface map;
  ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
  ASSERT_TRUE(map.createBlank(nullptr, 256, 256, Format::ARGB8888, kConsoleLayout));
  fillScrambled(static_cast<std::uint32_t*>(map.lock()), 256 * 256, 0x1234567u);

  struct Case {
    double seconds;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0.0, 0x01A1EC07u},
      {1.3, 0x85A2EF7Du},
      {17.25, 0xA35FAEC6u},
      {61.0, 0xAA573163u},
      {150.7, 0x61A01171u},
      {3000.0, 0x8225AD72u},
      {250000.0, 0x4C7DE2A0u},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(drawTunnelAt(target, map, c.seconds), 0) << c.seconds;
    EXPECT_EQ(fingerprint(static_cast<const std::uint32_t*>(target.lock()), 320 * 200), c.expected) << c.seconds;
  }
}

// Poses drawTunnel never uses: an eye off the axis, one outside the tube (misses),
// all three angles turned and other ripples.
TEST(FrameFingerprintTest, GridsForGeneralPoses) {
  struct Case {
    const char* name;
    Vector3 eye;
    Vector3 angles;
    float phaseArg, lobes, amplitude;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"on the axis", {0.0f, 0.0f, -7000.0f}, {0.4f, 0.4f, 0.0f}, 0.8f, 5.0f, 7788.0f, 0x8096CC21u},
      {"off the axis", {1000.0f, -2000.0f, 5000.0f}, {0.3f, -1.1f, 0.7f}, 0.4f, 3.0f, 15000.0f, 0xF38A2A9Eu},
      {"outside the tube", {52000.0f, 3000.0f, 0.0f}, {1.9f, 0.2f, -2.5f}, -1.2f, 7.0f, 9000.0f, 0x6D5F4599u},
  };
  auto grid = std::make_unique<TunnelGrid>();
  for (const Case& c : cases) {
    castTunnelGrid(*grid, 40000.0f, c.eye, c.angles, c.phaseArg, c.lobes, c.amplitude);
    EXPECT_EQ(fingerprint(*grid), c.expected) << c.name;
  }
}

// Corner values over the whole 32-bit range, so every step, wrap and shade occurs.
TEST(FrameFingerprintTest, MapperOverScrambledGrids) {
  std::vector<std::uint32_t> map(256 * 256);
  fillScrambled(map.data(), map.size(), 0xBADC0DEu);
  std::vector<std::uint32_t> frame(320 * 200);
  auto grid = std::make_unique<TunnelGrid>();

  struct Case {
    std::uint32_t seed;
    std::uint32_t mask;  // narrows the corners: non-negative, smaller steps
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x51u, 0xFFFFFFFFu, 0x0B290D15u},
      {0x52u, 0x00FFFFFFu, 0x6923CA8Cu},
      {0x53u, 0x0003FFFFu, 0x0A3B054Cu},
  };
  for (const Case& c : cases) {
    Scrambler scrambler{c.seed};
    for (TunnelPoint& point : grid->point) {
      point.u = static_cast<std::int32_t>(scrambler.next() & c.mask);
      point.v = static_cast<std::int32_t>(scrambler.next() & c.mask);
      point.shade = static_cast<std::int32_t>(scrambler.next() & c.mask);
    }
    mapShadedGrid(*grid, frame.data(), map.data());
    EXPECT_EQ(fingerprint(frame.data(), frame.size()), c.expected) << c.seed;
    mapShadedGridOnePixelAtATime(*grid, frame.data(), map.data());
    EXPECT_EQ(fingerprint(frame.data(), frame.size()), c.expected) << c.seed << " one pixel at a time";
  }
}

}  // namespace
