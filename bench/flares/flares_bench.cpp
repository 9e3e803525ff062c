// Speed of the flare swarm against copying one frame: a whole frame pass onto a
// cleared work surface at each vector level, and one flare drawn wholly inside and
// across an edge.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/frame_baseline.hpp"
#include "common/wall_clock.hpp"
#include "effects/flares/additive_sprite.hpp"
#include "effects/flares/flares.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

constexpr int kFlareSide = 64;

std::vector<std::uint8_t> makeSaturationTable() {
  std::vector<std::uint8_t> table(65536);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(a * 256 + b)] = static_cast<std::uint8_t>(a + b > 255 ? 255 : a + b);
  return table;
}

void clearPixels(Surface& surface) {
  auto* row = static_cast<std::uint8_t*>(surface.lock());
  for (int y = 0; y < surface.height(); ++y, row += surface.pitch())
    std::memset(row, 0, static_cast<std::size_t>(surface.width()) * 4);
}

// A round glow fading from white at the centre to black at the rim.
void makeFlare(Surface& flare) {
  flare.createBlank(nullptr, kFlareSide, kFlareSide, Format::ARGB8888, kConsoleLayout);
  auto* row = static_cast<std::uint8_t*>(flare.lock());
  const double centre = (kFlareSide - 1) / 2.0;
  for (int y = 0; y < kFlareSide; ++y, row += flare.pitch()) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(row);
    for (int x = 0; x < kFlareSide; ++x) {
      const double distance = std::hypot(x - centre, y - centre) / centre;
      const double glow = distance >= 1.0 ? 0.0 : (1.0 - distance) * (1.0 - distance);
      pixels[x] = static_cast<std::uint32_t>(glow * 255.0) * 0x010101u;
    }
  }
}

struct Scene {
  Scene() {
    screen.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout);
    makeFlare(flare);
  }
  Surface screen;
  Surface flare;
  std::vector<std::uint8_t> table = makeSaturationTable();
};

// At the widest vector level the processor has, or capped at a narrower one.
void FlareFramePass(benchmark::State& state, processor::VectorLevel level) {
  processor::capVectorLevel(level);
  Scene scene;
  createFlareSwarm();
  bench::useWallClock();
  bench::runTimed(state, [&] {
    clearPixels(scene.screen);
    benchmark::DoNotOptimize(drawFlareFrame(scene.screen, scene.flare, scene.table.data()));
    benchmark::ClobberMemory();
  });
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK_CAPTURE(FlareFramePass, Widest, processor::VectorLevel::Avx512);
BENCHMARK_CAPTURE(FlareFramePass, Avx2, processor::VectorLevel::Avx2);
BENCHMARK_CAPTURE(FlareFramePass, Baseline, processor::VectorLevel::Baseline);

// One flare at twice its size (128 x 128) added onto a cleared 160 x 160 surface, as
// onto the black work surface of a frame: the fast loop wholly inside, the trimmed
// loop over the top-left corner with 124 x 124 pixels visible. The clear is part of
// each iteration in both.
void SpriteDraw(benchmark::State& state, float x, float y) {
  Surface target;
  target.createBlank(nullptr, 160, 160, Format::ARGB8888, kConsoleLayout);
  Surface flare;
  makeFlare(flare);
  const std::vector<std::uint8_t> table = makeSaturationTable();
  AdditiveSprite sprite;
  sprite.init(flare, table.data());
  sprite.setPosition(x, y);
  sprite.setScale(2.0f);
  bench::runTimed(state, [&] {
    clearPixels(target);
    sprite.draw(target);
    benchmark::ClobberMemory();
  });
}
BENCHMARK_CAPTURE(SpriteDraw, FastInside, 80.0f, 80.0f);
BENCHMARK_CAPTURE(SpriteDraw, ClippedAtCorner, 60.0f, 60.0f);

}  // namespace

BENCHMARK_MAIN();
