// Every row of the scene table drawn as the presentation draws it, from the real data
// set, at each vector level, in frame copies. The offline back-end's simulated clock
// moves on by one show frame between frames, so the effects take a new pose every time
// as they do in the show; the feedback canvas and the flare swarm carry on from frame to
// frame as well.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/frame_baseline.hpp"
#include "compose/compose.hpp"
#include "driver/cycle_clock.hpp"
#include "driver/scene_table.hpp"
#include "driver/show_manifest.hpp"
#include "effects/flares/flares.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"
#include "platform/timing.hpp"

namespace {

// The show's surfaces and pictures, loaded once.
struct Show {
  Surface logoScreen, scratchScreen, effectScreen;
  Surface pictures[kPictureCount];
  std::uint8_t* saturationTable = nullptr;
  SceneSurfaces scene{};
  bool ready = false;

  Show() {
    calibrateCycleClock();  // a simulated second: no waiting
    saturationTable = createSaturationTable();
    if (saturationTable == nullptr) return;
    logoScreen.createBlank(nullptr, show::kScreenWidth, show::kScreenHeight, Format::ARGB8888, kFreeLayout);
    scratchScreen.createBlank(nullptr, show::kScreenWidth, show::kScreenHeight, Format::ARGB8888, kFreeLayout);
    effectScreen.createBlank(nullptr, show::kScreenWidth, show::kScreenHeight, Format::ARGB8888, kConsoleLayout);
    for (int i = 0; i < kPictureCount; ++i) {
      const show::PictureFile& file = show::kPictures[i];
      const std::string path = std::string(SHOW_DATA_DIR) + "/" + file.file;
      pictures[i].loadPicture(nullptr, path.c_str(),
                              file.form == show::PictureForm::Console ? kConsoleLayout : kFreeLayout);
      if (pictures[i].convert(Format::ARGB8888) == 0) return;
    }
    createFlareSwarm();
    scene = {&logoScreen, &scratchScreen, &effectScreen, {}, saturationTable};
    for (int i = 0; i < kPictureCount; ++i) scene.pictures[i] = &pictures[i];
    ready = true;
  }
  ~Show() { freeSaturationTable(saturationTable); }
};

Show& show() {
  static Show loaded;
  return loaded;
}

// Arguments: the scene code, and the vector level (0 baseline, 1 AVX2, 2 AVX-512); a
// level the processor lacks runs the widest it has.
void Scene(benchmark::State& state) {
  Show& loaded = show();
  if (!loaded.ready) return state.SkipWithError("the data set could not be loaded from " SHOW_DATA_DIR);
  processor::capVectorLevel(static_cast<processor::VectorLevel>(state.range(1)));
  const auto code = static_cast<std::int32_t>(state.range(0));
  bool endRequested = false;
  bench::runTimed(state, [&] {
    drawScene(code, loaded.scene, endRequested);
    benchmark::ClobberMemory();
    sleepMilliseconds(14);  // the simulated clock: about one frame at 70 a second
  });
  processor::capVectorLevel(processor::VectorLevel::Avx512);
}

// The first code of every row that draws something (codes 8 to 14 present nothing).
void everyScene(benchmark::internal::Benchmark* benchmark) {
  const int codes[] = {1,  2,  3,  4,  5,  6,  7,  15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 32,
                       33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 48, 49, 50, 51, 52, 53, 54, 55, 56, 64};
  for (const int code : codes)
    for (int level = 0; level <= 2; ++level) benchmark->Args({code, level});
  benchmark->ArgNames({"code", "level"});
}

}  // namespace

BENCHMARK(Scene)->Apply(everyScene);

BENCHMARK_MAIN();
