// The yardstick of every benchmark: copying one 320 x 200 frame of 32-bit pixels,
// measured in the same run, so that results read as "frame copies" and stay
// comparable on a shared, noisy machine.
//
// Use: bench::runTimed(state, [&] { work(); }) in place of the benchmark's loop; it
// adds the counter "frame_copies", the time per iteration divided by the time of one
// frame copy. Work whose output is of another size (the window scaler) measures
// copySeconds of that size and reports through runTimedAgainst.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// Seconds to copy `pixels` 32-bit pixels from one buffer to another: the best of
// several timed batches of about the same amount of memory whatever the size.
inline double copySeconds(std::size_t pixels) {
  std::vector<std::uint32_t> from(pixels, 0x00123456u);
  std::vector<std::uint32_t> to(pixels);
  const std::size_t frame = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;
  const int batch = static_cast<int>(std::max<std::size_t>(20, 2000 * frame / std::max<std::size_t>(1, pixels)));
  double best = 1e9;
  for (int round = 0; round < 15; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) {
      from[static_cast<std::size_t>(i) % from.size()] ^= 1u;
      std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / batch);
  }
  return best;
}

// Seconds to copy one frame.
inline double frameCopySeconds() {
  static const double seconds = copySeconds(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
  return seconds;
}

// Runs the benchmark's loop over body and reports it in copies of a buffer that takes
// `baselineSeconds` to copy.
template <typename Body>
void runTimedAgainst(benchmark::State& state, double baselineSeconds, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double perIteration = spent.count() / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["frame_copies"] = perIteration / baselineSeconds;
}

// Runs the benchmark's loop over body and reports it in frame copies.
template <typename Body>
void runTimed(benchmark::State& state, Body&& body) {
  runTimedAgainst(state, frameCopySeconds(), body);
}

}  // namespace bench
