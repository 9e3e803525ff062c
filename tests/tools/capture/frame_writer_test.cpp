// The PNG worker pool: every frame handed over in batches is written with its own
// pixels (the unused top byte ignored) and its pixels are given back exactly once,
// also when writing fails.
#include "tools/capture/frame_writer.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "tests/tools/capture/capture_run.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 8;
constexpr int kHeight = 4;

struct Released {
  std::vector<std::atomic<int>> counts;
  explicit Released(std::size_t frames) : counts(frames) {}
};
Released* released = nullptr;

void countRelease(void* token) { released->counts[reinterpret_cast<std::uintptr_t>(token)].fetch_add(1); }

// The extra work of every third frame: it must see the frame's own pixels, once, while
// they are not yet given back, on a worker that does not preempt the render thread.
struct ExtraSeen {
  std::size_t frame;
  std::uint32_t pixel;
  int policy = -1;
  std::atomic<int> runs{0};
  std::atomic<int> releasedBefore{0};
  static void run(void* context, const std::uint32_t* pixels) {
    auto& self = *static_cast<ExtraSeen*>(context);
    self.pixel = pixels[0];
    self.policy = sched_getscheduler(0);
    self.releasedBefore += released->counts[self.frame].load();
    ++self.runs;
  }
};

fs::path freshDirectory(const std::string& tag) {
  const fs::path directory = fs::temp_directory_path() / ("vantrelle-writer-" + tag + "-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

struct WriterCase {
  const char* name;
  unsigned workers;
  unsigned batch;
  std::size_t frames;
};

class FrameWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(FrameWriterTest, WritesEveryFrameAndGivesEachBackOnce) {
  const WriterCase& c = GetParam();
  const fs::path directory = freshDirectory(c.name);
  Released counts(c.frames);
  released = &counts;
  std::vector<std::vector<std::uint32_t>> frames(c.frames);
  std::vector<ExtraSeen> extras(c.frames);
  {
    capture::FrameWriter writer;
    writer.start(directory.string(), kWidth, kHeight, c.workers, countRelease, c.batch);
    for (std::size_t i = 0; i < c.frames; ++i) {
      // The top byte is noise the writer must not use.
      frames[i].assign(kWidth * kHeight, 0xA5000000u | static_cast<std::uint32_t>(i * 0x010203u));
      extras[i].frame = i;
      capture::FrameWriter::Extra extra{};
      if (i % 3 == 0) extra = {ExtraSeen::run, &extras[i]};
      writer.add(i, frames[i].data(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)), extra);
    }
    ASSERT_TRUE(writer.finish()) << writer.error();
  }
  for (std::size_t i = 0; i < c.frames; ++i) {
    EXPECT_EQ(counts.counts[i].load(), 1) << "frame " << i;
    EXPECT_EQ(extras[i].runs.load(), i % 3 == 0 ? 1 : 0) << "frame " << i;
    EXPECT_EQ(extras[i].releasedBefore.load(), 0) << "frame " << i;
    if (i % 3 == 0) {
      EXPECT_EQ(extras[i].pixel, frames[i][0]) << "frame " << i;
      EXPECT_EQ(extras[i].policy, SCHED_BATCH) << "frame " << i;
    }
    const e2e::Image image = e2e::readPng((directory / capture::frameFileName(i)).string());
    ASSERT_EQ(image.width, kWidth) << "frame " << i;
    EXPECT_EQ(image.at(3, 2), static_cast<std::uint32_t>(i * 0x010203u) & 0x00FFFFFFu) << "frame " << i;
  }
  EXPECT_FALSE(fs::exists(directory / capture::frameFileName(c.frames)));
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Batches, FrameWriterTest,
                         testing::Values(WriterCase{"one_by_one", 1, 1, 5}, WriterCase{"partial_batch", 3, 8, 13},
                                         WriterCase{"many_workers", 6, 4, 200},
                                         // Waits for the queue to drain half, many times over.
                                         WriterCase{"one_worker_long", 1, 8, 300}),
                         [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

TEST(FrameWriter, FailureIsReportedAndEveryFrameStillGivenBack) {
  const fs::path directory = fs::temp_directory_path() / ("vantrelle-writer-missing-" + std::to_string(getpid()));
  fs::remove_all(directory);
  constexpr std::size_t kFrames = 20;
  Released counts(kFrames);
  released = &counts;
  std::vector<std::uint32_t> pixels(kWidth * kHeight, 0u);
  capture::FrameWriter writer;
  writer.start(directory.string(), kWidth, kHeight, 2, countRelease, 3);
  for (std::size_t i = 0; i < kFrames; ++i) writer.add(i, pixels.data(), reinterpret_cast<void*>(i));
  EXPECT_FALSE(writer.finish());
  EXPECT_NE(writer.error().find("cannot create"), std::string::npos) << writer.error();
  for (std::size_t i = 0; i < kFrames; ++i) EXPECT_EQ(counts.counts[i].load(), 1) << "frame " << i;
}

}  // namespace
