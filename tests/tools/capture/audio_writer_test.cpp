// The WAV writing thread: the file holds exactly the pairs appended, in order, however
// the slices fall across its blocks and whatever is cut off at the end; a file that
// cannot be written is reported as failed, never as written.
#include "tools/capture/audio_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/tools/capture/capture_run.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = capture::AudioWriter::kBlockPairs;
constexpr std::size_t kSlice = 686;  // a frame's worth at 70 frames a second
// Slices of a frame each, enough for `pairs` pairs.
std::vector<std::size_t> frameSlices(std::size_t pairs) { return std::vector<std::size_t>(pairs / kSlice + 1, kSlice); }

// A stereo pair that differs from its neighbours in both channels, negative values too.
std::int16_t sampleAt(std::size_t index) { return static_cast<std::int16_t>(index * 7919u - 20000u); }

struct SliceCase {
  const char* name;
  std::vector<std::size_t> slices;  // pairs appended per call
  std::uint64_t keep;               // pairs kept by truncate; all when larger
};

class AudioWriterTest : public testing::TestWithParam<SliceCase> {};

TEST_P(AudioWriterTest, TheFileHoldsEveryPairAppendedInOrder) {
  const SliceCase& c = GetParam();
  const std::string directory = e2e::scratchDirectory(std::string("audio-") + c.name);
  const std::string path = directory + "/audio.wav";
  std::size_t total = 0;
  {
    capture::AudioWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 48000, error)) << error;
    std::vector<std::int16_t> slice;
    for (const std::size_t pairs : c.slices) {
      slice.clear();
      for (std::size_t i = 0; i < 2 * pairs; ++i) slice.push_back(sampleAt(2 * total + i));
      ASSERT_TRUE(writer.write(slice.data(), pairs));
      total += pairs;
    }
    ASSERT_TRUE(writer.truncate(c.keep, error)) << error;
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  const e2e::Wav wav = e2e::readWav(path);
  EXPECT_EQ(wav.sampleRate, 48000);
  EXPECT_EQ(wav.channels, 2);
  const std::size_t kept = c.keep < total ? static_cast<std::size_t>(c.keep) : total;
  ASSERT_EQ(wav.samples.size(), 2 * kept);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < wav.samples.size(); ++i) wrong += wav.samples[i] != sampleAt(i) ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Slices, AudioWriterTest,
    testing::Values(SliceCase{"nothing", {}, ~0ull}, SliceCase{"within_a_block", {kSlice, kSlice, 1}, ~0ull},
                    // More blocks than there may be at once, in slices across their edges.
                    SliceCase{"across_blocks", frameSlices((capture::AudioWriter::kBlocks + 2) * kBlock), ~0ull},
                    SliceCase{"exactly_blocks", {kBlock, kBlock}, ~0ull},
                    SliceCase{"one_slice_of_many_blocks", {6 * kBlock + 5}, ~0ull},
                    SliceCase{"cut_inside_an_early_block", frameSlices(3 * kBlock), kBlock + 3},
                    SliceCase{"cut_to_nothing", {kSlice, kSlice}, 0}),
    [](const testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

// /dev/full takes the file but refuses every byte written to it.
TEST(AudioWriter, AFileThatCannotBeWrittenFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::vector<std::int16_t> slice(2 * kSlice, 1);
  for (const bool cut : {false, true}) {
    capture::AudioWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open("/dev/full", 48000, error)) << error;
    for (std::size_t pairs = 0; pairs < 2 * kBlock; pairs += kSlice) writer.write(slice.data(), kSlice);
    error.clear();
    if (cut) {
      EXPECT_FALSE(writer.truncate(10, error));
      EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(writer.finish(error)) << "cut " << cut;
    EXPECT_FALSE(error.empty()) << "cut " << cut;
    EXPECT_FALSE(writer.write(slice.data(), kSlice)) << "cut " << cut;
  }
}

}  // namespace
