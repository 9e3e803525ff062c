// The show's own module through the module engine: every sample and every
// synchronisation position, rendered in the offline back-end's clock-sized slices and in
// a live device's fixed buffers, against values recorded from the frame-exact engine.
// The recorded values belong to the generated module and the engine's mixing: a change to
// either (the song generator, the interpolation) changes them, and they are recorded
// again from a render that is known to be right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "platform/module_engine.hpp"

namespace {

// The offline back-end's clock runs at 70 frames a second and renders one sample beyond
// it, so its slices are 685 or 686 frames with a first slice of one frame.
constexpr std::uint64_t kVideoRate = 70;
// Past the song's end, so the first rows after the loop back to the restart are included.
constexpr std::uint64_t kShowFrames = 190ull * ModuleEngine::kSampleRate;

struct ShowRender {
  std::uint64_t checksum = 14695981039346656037ull;  // FNV-1a over the samples' bytes
  std::uint64_t frames = 0;
  std::vector<SyncEvent> events;

  void add(const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto bits = static_cast<std::uint16_t>(samples[i]);
      checksum = (checksum ^ (bits & 0xffu)) * 1099511628211ull;
      checksum = (checksum ^ (bits >> 8)) * 1099511628211ull;
    }
  }
};

bool loadShow(ModuleEngine& engine) {
  const std::string path = std::string(SHOW_DATA_DIR) + "/" + show::kDataDirectory + "/" + show::kModuleFile;
  if (!engine.loadFile(path.c_str())) {
    ADD_FAILURE() << engine.error();
    return false;
  }
  return engine.start(true);
}

ShowRender renderInClockSlices() {
  ShowRender result;
  ModuleEngine engine;
  if (!loadShow(engine)) return result;
  std::vector<std::int16_t> slice(2 * 4096);
  for (std::uint64_t videoFrame = 0; result.frames < kShowFrames; ++videoFrame) {
    const std::uint64_t target = std::min(videoFrame * ModuleEngine::kSampleRate / kVideoRate + 1, kShowFrames);
    while (result.frames < target) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(target - result.frames, 4096));
      EXPECT_EQ(engine.render(slice.data(), count, result.events), count);
      result.add(slice.data(), 2 * count);
      result.frames += count;
    }
  }
  return result;
}

ShowRender renderInBuffers(std::size_t buffer) {
  ShowRender result;
  ModuleEngine engine;
  if (!loadShow(engine)) return result;
  std::vector<std::int16_t> out(2 * buffer);
  while (result.frames < kShowFrames) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kShowFrames - result.frames, buffer));
    EXPECT_EQ(engine.render(out.data(), count, result.events), count);
    result.add(out.data(), 2 * count);
    result.frames += count;
  }
  return result;
}

struct Recorded {
  std::uint32_t value;
  std::uint32_t order;
  std::uint32_t row;
  std::uint64_t frame;
};

// Recorded from the engine that searched each row's first frame one frame at a time.
// libopenmpt's samples depend by a unit here and there on where its reads are cut, so
// each slicing has a checksum of its own; the positions are the same for both.
constexpr std::uint64_t kClockSlicesChecksum = 1053654228383489593ull;
constexpr std::uint64_t kDeviceBuffersChecksum = 15514053353236539597ull;
const Recorded kRecordedEvents[] = {
    {1, 2, 0, 184320},
    {2, 2, 8, 230400},
    {3, 3, 0, 276480},
    {4, 3, 8, 322560},
    {5, 4, 0, 368640},
    {6, 4, 8, 414720},
    {7, 5, 0, 460800},
    {8, 6, 0, 552960},
    {15, 8, 0, 737280},
    {16, 12, 0, 1105920},
    {17, 16, 0, 1474560},
    {18, 20, 0, 1843200},
    {19, 24, 0, 2211840},
    {20, 28, 0, 2580480},
    {21, 29, 0, 2672640},
    {22, 30, 0, 2764800},
    {23, 31, 0, 2856960},
    {24, 32, 0, 2949120},
    {25, 34, 0, 3133440},
    {9, 38, 0, 3502080},
    {32, 39, 0, 3594240},
    {33, 43, 0, 3962880},
    {34, 47, 0, 4331520},
    {35, 49, 0, 4515840},
    {36, 53, 0, 4884480},
    {37, 55, 0, 5068800},
    {38, 57, 0, 5253120},
    {39, 61, 0, 5621760},
    {40, 63, 0, 5806080},
    {41, 65, 0, 5990400},
    {48, 67, 0, 6174720},
    {49, 71, 0, 6543360},
    {50, 73, 0, 6727680},
    {51, 75, 0, 6912000},
    {52, 77, 0, 7096320},
    {53, 79, 0, 7280640},
    {54, 81, 0, 7464960},
    {55, 83, 0, 7649280},
    {56, 87, 0, 8017920},
    {64, 88, 0, 8110080},
    {65, 95, 15, 8841600},
    {1, 2, 0, 9031680},
    {2, 2, 8, 9077760},
};

void expectRecorded(const ShowRender& show) {
  const std::size_t recorded = std::size(kRecordedEvents);
  std::string actual;
  for (const SyncEvent& e : show.events) {
    actual += "    {" + std::to_string(e.value) + ", " + std::to_string(e.order) + ", " + std::to_string(e.row) + ", " +
              std::to_string(e.frame) + "},\n";
  }
  ASSERT_EQ(show.events.size(), recorded) << actual;
  for (std::size_t i = 0; i < recorded; ++i) {
    EXPECT_EQ(show.events[i].value, kRecordedEvents[i].value) << "event " << i;
    EXPECT_EQ(show.events[i].order, kRecordedEvents[i].order) << "event " << i;
    EXPECT_EQ(show.events[i].row, kRecordedEvents[i].row) << "event " << i;
    EXPECT_EQ(show.events[i].frame, kRecordedEvents[i].frame) << "event " << i;
  }
}

TEST(ModuleEngineShow, ClockSlicesGiveTheRecordedSamplesAndPositions) {
  const ShowRender show = renderInClockSlices();
  EXPECT_EQ(show.frames, kShowFrames);
  EXPECT_EQ(show.checksum, kClockSlicesChecksum);
  expectRecorded(show);
}

// A live device's buffers cut the stream elsewhere; nothing may move.
TEST(ModuleEngineShow, DeviceBuffersGiveTheRecordedSamplesAndPositions) {
  const ShowRender show = renderInBuffers(1024);
  EXPECT_EQ(show.frames, kShowFrames);
  EXPECT_EQ(show.checksum, kDeviceBuffersChecksum);
  expectRecorded(show);
}

}  // namespace
