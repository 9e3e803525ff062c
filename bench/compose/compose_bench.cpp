// Keyed blits and copies of a full-screen card whose pixels are mostly its key, as the
// scenes' title cards are, reported in frame copies (also at each vector level).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/frame_baseline.hpp"
#include "compose/compose.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

namespace {

constexpr std::uint32_t kKey = 0x00FF00FFu;

// A 320 x 200 card: the key everywhere but a band of "lettering" in its middle third,
// where drawn and keyed pixels alternate in short, uneven runs.
void paintCard(Surface& card) {
  auto* top = static_cast<std::uint8_t*>(card.lock());
  std::uint32_t noise = 12345;
  for (int y = 0; y < card.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(top + static_cast<std::ptrdiff_t>(y) * card.pitch());
    for (int x = 0; x < card.width(); ++x) {
      noise = noise * 1103515245u + 12345u;
      const bool lettering = y > 66 && y < 133 && ((noise >> 16) & 3u) != 0;
      row[x] = lettering ? 0x00C08040u + (noise >> 24) : kKey;
    }
  }
}

void BM_BlitKeyedCard(benchmark::State& state) {
  Surface card, target;
  card.createBlank(nullptr, bench::kFrameWidth, bench::kFrameHeight, Format::ARGB8888, kFreeLayout);
  target.createBlank(nullptr, bench::kFrameWidth, bench::kFrameHeight, Format::ARGB8888, kConsoleLayout);
  paintCard(card);
  bench::runTimed(state, [&] {
    blitKeyed(card, target, 0, 0);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_BlitKeyedCard);

void BM_CopyKeyedCard(benchmark::State& state) {
  Surface card, target;
  card.createBlank(nullptr, bench::kFrameWidth, bench::kFrameHeight, Format::ARGB8888, kConsoleLayout);
  target.createBlank(nullptr, bench::kFrameWidth, bench::kFrameHeight, Format::ARGB8888, kConsoleLayout);
  paintCard(card);
  bench::runTimed(state, [&] {
    copyKeyed(card, target);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_CopyKeyedCard);

// Both with the vector level capped at the argument (0 baseline, 1 AVX2, 2 AVX-512), to
// compare the versions on one machine; a level the processor lacks runs the widest it has.
void BM_BlitKeyedCardAtLevel(benchmark::State& state) {
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  BM_BlitKeyedCard(state);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK(BM_BlitKeyedCardAtLevel)->DenseRange(0, 2);

void BM_CopyKeyedCardAtLevel(benchmark::State& state) {
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(0)));
  BM_CopyKeyedCard(state);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}
BENCHMARK(BM_CopyKeyedCardAtLevel)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
