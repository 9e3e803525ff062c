// The yardstick of every benchmark: copying one 320 x 200 frame of 32-bit pixels,
// measured in the same run, so that results read as "frame copies" and stay
// comparable on a shared, noisy machine.
//
// Use: bench::runTimed(state, [&] { work(); }) in place of the benchmark's loop; it
// adds the counter "frame_copies", the typical time of one iteration divided by the
// time of one frame copy. Work whose output is of another size (the window scaler)
// measures copySeconds of that size and reports through runTimedAgainst.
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
// `baselineSeconds` to copy: the median of the mean times of batches of iterations, so
// that the moments another process takes the processor (on a shared machine) do not
// count, as they do not for the baseline.
template <typename Body>
void runTimedAgainst(benchmark::State& state, double baselineSeconds, Body&& body) {
  constexpr std::int64_t kBatch = 16;
  std::vector<double> batches;
  std::int64_t inBatch = 0;
  auto batchStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    if (++inBatch == kBatch) {
      const auto now = std::chrono::steady_clock::now();
      batches.push_back(std::chrono::duration<double>(now - batchStart).count() / kBatch);
      batchStart = now;
      inBatch = 0;
    }
  }
  if (batches.empty()) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - batchStart;
    batches.push_back(spent.count() / static_cast<double>(std::max<std::int64_t>(1, inBatch)));
  }
  std::nth_element(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(batches.size() / 2), batches.end());
  state.counters["frame_copies"] = batches[batches.size() / 2] / baselineSeconds;
}

// Runs the benchmark's loop over body and reports it in frame copies.
template <typename Body>
void runTimed(benchmark::State& state, Body&& body) {
  runTimedAgainst(state, frameCopySeconds(), body);
}

}  // namespace bench
