// The yardstick of every benchmark: copying one 320 x 200 frame of 32-bit pixels,
// measured in the same run, so that results read as "frame copies" and stay
// comparable on a shared, noisy machine.
//
// Use: bench::runTimed(state, [&] { work(); }) in place of the benchmark's loop; it
// adds the counter "frame_copies", the typical time of one iteration divided by the
// time of one frame copy, and "frame_copy_us", that time. Work whose output is of
// another size (the window scaler) measures copySeconds of that size and reports
// through runTimedAgainst. All times are the calling thread's processor time, which
// another process holding the processor does not add to.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// Processor time of the calling thread, in seconds.
inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// Processor seconds to copy `pixels` 32-bit pixels from one buffer to another: the best
// of several timed batches of about the same amount of memory whatever the size.
inline double copySeconds(std::size_t pixels) {
  std::vector<std::uint32_t> from(pixels, 0x00123456u);
  std::vector<std::uint32_t> to(pixels);
  const std::size_t frame = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;
  const int batch = static_cast<int>(std::max<std::size_t>(20, 2000 * frame / std::max<std::size_t>(1, pixels)));
  double best = 1e9;
  for (int round = 0; round < 8; ++round) {
    const double start = threadSeconds();
    for (int i = 0; i < batch; ++i) {
      from[static_cast<std::size_t>(i) % from.size()] ^= 1u;
      std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    best = std::min(best, (threadSeconds() - start) / batch);
  }
  return best;
}

// Processor seconds to copy one frame, measured anew at each call, so that every
// benchmark compares with the machine as it is while it runs.
inline double frameCopySeconds() { return copySeconds(static_cast<std::size_t>(kFrameWidth) * kFrameHeight); }

// Runs the benchmark's loop over body and reports it in copies of a buffer that takes
// `baselineSeconds` to copy: the median of the mean processor times of batches of
// iterations.
template <typename Body>
void runTimedAgainst(benchmark::State& state, double baselineSeconds, Body&& body) {
  constexpr std::int64_t kBatch = 16;
  std::vector<double> batches;
  std::int64_t inBatch = 0;
  double batchStart = threadSeconds();
  for (auto _ : state) {
    body();
    if (++inBatch == kBatch) {
      const double now = threadSeconds();
      batches.push_back((now - batchStart) / kBatch);
      batchStart = now;
      inBatch = 0;
    }
  }
  if (batches.empty()) {
    batches.push_back((threadSeconds() - batchStart) / static_cast<double>(std::max<std::int64_t>(1, inBatch)));
  }
  std::nth_element(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(batches.size() / 2), batches.end());
  state.counters["frame_copies"] = batches[batches.size() / 2] / baselineSeconds;
  state.counters["frame_copy_us"] = baselineSeconds * 1e6;
}

// Runs the benchmark's loop over body and reports it in frame copies, against the
// baseline measured just before the loop and just after it (the lower of the two).
template <typename Body>
void runTimed(benchmark::State& state, Body&& body) {
  const double before = frameCopySeconds();
  runTimedAgainst(state, before, body);
  const double baseline = std::min(before, frameCopySeconds());
  state.counters["frame_copies"] = state.counters["frame_copies"] * before / baseline;
  state.counters["frame_copy_us"] = baseline * 1e6;
}

}  // namespace bench
