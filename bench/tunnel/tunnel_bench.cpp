// Times one tunnel frame, the block mapper alone and the ray caster alone (all three
// also at each vector level), each in frame copies. The frame moves on by 1/70 s of
// show time every time, as in the running show.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/frame_baseline.hpp"
#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel.hpp"
#include "effects/tunnel/tunnel_caster.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

// A map of varied texels, so the shade subtraction sees every kind of channel.
void fillMap(Surface& map) {
  auto* texels = static_cast<std::uint32_t*>(map.lock());
  for (std::uint32_t i = 0; i < 256u * 256u; ++i) texels[i] = i * 2654435761u;
}

// The caster's arguments at a given second, as the frame entry point derives them.
void castAt(TunnelGrid& grid, double seconds) {
  const auto turn = static_cast<float>(0.35 * seconds);
  castTunnelGrid(grid, 40000.0f, {0.0f, 0.0f, static_cast<float>(-256.0 - 140000.0 * seconds)}, {turn, turn, 0.0f},
                 2.0f * turn, 5.0f, static_cast<float>(20000.0 * std::sin(static_cast<double>(turn))));
}

void BM_DrawTunnelFrame(benchmark::State& state) {
  Surface target;
  Surface map;
  if (!target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout) ||
      !map.createBlank(nullptr, 256, 256, Format::ARGB8888, kConsoleLayout)) {
    state.SkipWithError("no surfaces");
    return;
  }
  fillMap(map);
  double seconds = 30.0;
  bench::runTimed(state, [&] {
    benchmark::DoNotOptimize(drawTunnelAt(target, map, seconds));
    seconds += 1.0 / 70.0;
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_DrawTunnelFrame);

// The frame with the vector level capped at the argument (0 baseline, 1 AVX2,
// 2 AVX-512); a level the processor lacks runs the widest it has.
void BM_DrawTunnelFrameAtLevel(benchmark::State& state) {
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  BM_DrawTunnelFrame(state);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK(BM_DrawTunnelFrameAtLevel)->DenseRange(0, 2);

void BM_MapShadedGrid(benchmark::State& state) {
  auto grid = std::make_unique<TunnelGrid>();
  castAt(*grid, 3.0);
  std::vector<std::uint32_t> frame(320 * 200);
  std::vector<std::uint32_t> map(256 * 256);
  for (std::uint32_t i = 0; i < map.size(); ++i) map[i] = i * 2654435761u;
  bench::runTimed(state, [&] {
    mapShadedGrid(*grid, frame.data(), map.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_MapShadedGrid);

// The mapper with the vector level capped at the argument (0 baseline, 1 AVX2,
// 2 AVX-512), to compare its versions on one machine; a level the processor lacks
// runs the widest it has.
void BM_MapShadedGridAtLevel(benchmark::State& state) {
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  BM_MapShadedGrid(state);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK(BM_MapShadedGridAtLevel)->DenseRange(0, 2);

void BM_CastTunnelGrid(benchmark::State& state) {
  auto grid = std::make_unique<TunnelGrid>();
  double seconds = 0.0;
  bench::runTimed(state, [&] {
    castAt(*grid, seconds);
    seconds += 1.0 / 70.0;
    benchmark::DoNotOptimize(grid->point);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_CastTunnelGrid);

// The caster at each vector level up to the processor's: 0 baseline, 1 AVX2, 2 AVX-512.
void BM_CastTunnelGridAtLevel(benchmark::State& state) {
  const auto level = static_cast<processor::VectorLevel>(state.range(0));
  if (static_cast<int>(level) > static_cast<int>(processor::detectedVectorLevel())) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  processor::capVectorLevel(level);
  BM_CastTunnelGrid(state);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK(BM_CastTunnelGridAtLevel)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
