// The window scaler at the default window (1280 x 960), and at a 1920 x 1080 full
// screen, at each vector level, reported in copies of a frame of its own output size:
// 1.0 would mean drawing the window costs no more than copying a finished one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/frame_baseline.hpp"
#include "platform/live/scaler.hpp"
#include "platform/processor_features.hpp"

namespace {

void BM_ScaleFrameAtLevel(benchmark::State& state, int windowWidth, int windowHeight) {
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(bench::kFrameWidth) * bench::kFrameHeight);
  std::uint32_t noise = 12345;
  for (auto& pixel : frame) pixel = noise = noise * 1103515245u + 12345u;
  std::vector<std::uint32_t> window(static_cast<std::size_t>(windowWidth) * windowHeight);
  ScalePlan plan;
  if (!plan.prepare(bench::kFrameWidth, bench::kFrameHeight, windowWidth, windowHeight)) {
    state.SkipWithError("cannot plan the scale");
    return;
  }
  const double windowCopy = bench::copySeconds(window.size());
  bench::runTimedAgainst(state, windowCopy, [&] {
    scaleFrame(plan, frame.data(), bench::kFrameWidth * 4, window.data(), windowWidth * 4);
    benchmark::ClobberMemory();
  });
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}

// Level 0 is the plain version, 1 AVX2, 2 AVX-512; a level the processor lacks runs the
// widest it has.
BENCHMARK_CAPTURE(BM_ScaleFrameAtLevel, default_window_1280x960, 1280, 960)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_ScaleFrameAtLevel, full_screen_1920x1080, 1920, 1080)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
