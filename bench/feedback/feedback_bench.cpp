// Speed of the feedback effect: one whole frame, and the warp, the blur and the four
// trees alone, each next to copying one 320 x 200 frame, at every vector level. The
// frame and the trees take a new pose every time, as in the running show.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/frame_baseline.hpp"
#include "effects/feedback/blur.hpp"
#include "effects/feedback/feedback.hpp"
#include "effects/feedback/polygon_fill.hpp"
#include "effects/feedback/square_tree.hpp"
#include "effects/feedback/warp_grid.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Caps the vector level at the benchmark's argument (0 baseline, 1 AVX2, 2 AVX-512)
// for its run, so each version is measured in the same process.
struct LevelCap {
  explicit LevelCap(const benchmark::State& state) {
    processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  }
  ~LevelCap() { processor::capVectorLevel(processor::VectorLevel::Avx512); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;
};

// Two work surfaces laid out as the presentation makes them, the canvas holding detail.
struct WorkSurfaces {
  Surface canvas;
  Surface scratch;
  bool ready = false;

  WorkSurfaces() {
    ready = canvas.createBlank(nullptr, kWidth, kHeight, Format::ARGB8888, kConsoleLayout) &&
            scratch.createBlank(nullptr, kWidth, kHeight, Format::ARGB8888, kConsoleLayout);
    if (!ready) return;
    auto* pixels = static_cast<std::uint32_t*>(canvas.lock());
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<std::uint32_t>(i) * 2654435761u;
  }
  std::uint32_t* canvasPixels() { return static_cast<std::uint32_t*>(canvas.lock()); }
  std::uint32_t* scratchPixels() { return static_cast<std::uint32_t*>(scratch.lock()); }
};

// The show draws at 70 frames a second of show time, so every frame moves the trees,
// the zoom and the sway on by 1/70 s.
constexpr double kShowFrameSeconds = 1.0 / 70.0;

void FeedbackFrame(benchmark::State& state) {
  const LevelCap cap(state);
  WorkSurfaces surfaces;
  if (!surfaces.ready) return state.SkipWithError("no surfaces");
  double seconds = 60.0;
  bench::runTimed(state, [&] {
    benchmark::DoNotOptimize(drawFeedbackFrameAt(surfaces.canvas, surfaces.scratch, seconds));
    seconds += kShowFrameSeconds;
    benchmark::ClobberMemory();
  });
}

void WarpThroughGrid(benchmark::State& state) {
  const LevelCap cap(state);
  WorkSurfaces surfaces;
  if (!surfaces.ready) return state.SkipWithError("no surfaces");
  WarpGrid grid;
  buildWarpGrid(grid, 0.07f, 0.88f, WarpGrid::kColumns, WarpGrid::kRows, 8.0f, kWidth - 1, kHeight - 1);
  bench::runTimed(state, [&] {
    mapThroughGrid(grid, surfaces.scratchPixels(), surfaces.canvasPixels(), surfaces.scratch.pitch(),
                   surfaces.canvas.pitch());
    benchmark::ClobberMemory();
  });
}

void BlurNeighbours(benchmark::State& state) {
  const LevelCap cap(state);
  WorkSurfaces surfaces;
  if (!surfaces.ready) return state.SkipWithError("no surfaces");
  bench::runTimed(state, [&] {
    blurNeighbours(surfaces.canvasPixels(), surfaces.scratchPixels(), surfaces.canvas.pitch(),
                   surfaces.scratch.pitch(), kWidth, kHeight);
    benchmark::ClobberMemory();
  });
}

void FourSquareTrees(benchmark::State& state) {
  const LevelCap cap(state);
  WorkSurfaces surfaces;
  if (!surfaces.ready) return state.SkipWithError("no surfaces");
  drawTarget = {surfaces.canvasPixels(), surfaces.canvas.pitch(), kWidth, kHeight};
  constexpr std::uint32_t kColours[4] = {0x00381EE4u, 0x001E381Eu, 0x0038E438u, 0x00E4E4E4u};
  float angle = 0.0f;
  bench::runTimed(state, [&] {
    Square central(160.0f, 100.0f, 50.0f, 0);
    central.rotate(angle);
    const auto rootAngle = static_cast<float>(angle * 1.11);
    for (int k = 0; k < 4; ++k) drawSquareTree(central.corners[k].x, central.corners[k].y, 50.0f, rootAngle, kColours[k], k);
    angle += 0.03f;  // a new pose every time, as in the running effect
    benchmark::ClobberMemory();
  });
}

}  // namespace

BENCHMARK(FeedbackFrame)->DenseRange(0, 2);
BENCHMARK(WarpThroughGrid)->DenseRange(0, 2);
BENCHMARK(BlurNeighbours)->DenseRange(0, 2);
BENCHMARK(FourSquareTrees)->DenseRange(0, 2);

BENCHMARK_MAIN();
