// End-to-end runs on a small data set: the capture tool's outputs, timing and errors,
// and the live program playing a quick script to its end under SDL's dummy drivers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_run.hpp"
#include "tests/tools/capture/quick_data.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kLeadRows = 2;
constexpr int kFps = 70;
// A decoded frame of the quick show against its own PNG, in dB; the 4:2:0 colour alone
// costs its sharp edges about this much, a frame of another scene far more.
constexpr double kLeastFramePsnr = 20.0;
const std::vector<quick::Cue> kCaptureScript = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4},
                                                {8, 4}, {15, 6}, {32, 6}, {38, 6}, {64, 6}, {65, 4}};

// "frame-000042.png" for frame 42.
std::string frameName(std::size_t k) {
  char name[48];
  std::snprintf(name, sizeof name, "frame-%06zu.png", k);
  return name;
}

std::string capture() { return std::string("'") + CAPTURE_BINARY + "'"; }

class QuickCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string error;
    ASSERT_TRUE(quick::writeDataSet(dir_, kCaptureScript, kLeadRows, error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }

  e2e::RunResult runCapture(const std::string& arguments, const std::string& environment = "") {
    return e2e::run(dir_, environment, capture() + " --quiet " + arguments);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The sample at which the cue with this index starts.
std::uint64_t cueSample(std::size_t index) {
  int row = kLeadRows;
  for (std::size_t i = 0; i < index; ++i) row += kCaptureScript[i].rows;
  return static_cast<std::uint64_t>(row) * quick::kSamplesPerRow;
}

TEST_F(QuickCapture, TimelineFramesAndSoundFollowTheScriptToTheSample) {
  const e2e::RunResult result = runCapture("--output out");
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  const auto timeline = e2e::readCsv(path("out/timeline.csv"));
  ASSERT_EQ(timeline.size(), kCaptureScript.size());
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(timeline[i].size(), 4u);
    const std::uint64_t sample = cueSample(i);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(sample) / 48000.0);
    EXPECT_EQ(timeline[i][0], seconds);
    const std::uint64_t row = sample / quick::kSamplesPerRow;
    EXPECT_EQ(timeline[i][1], std::to_string(row / 64));
    EXPECT_EQ(timeline[i][2], std::to_string(row % 64));
    EXPECT_EQ(timeline[i][3], std::to_string(kCaptureScript[i].code));
  }

  // Frame k is drawn at show time k / fps, which both tables count from the start of
  // the music, and shows every command whose row starts at or before it.
  const auto frames = e2e::readCsv(path("out/frames.csv"));
  const std::uint64_t endSample = cueSample(kCaptureScript.size() - 1);
  const std::uint64_t firstFrameAtEnd = (endSample * kFps + 47999) / 48000;
  // The pass that reads 65 draws nothing and ends the show: it is not a frame.
  ASSERT_EQ(frames.size(), firstFrameAtEnd);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(frames[k].size(), 3u);
    EXPECT_EQ(frames[k][0], std::to_string(k));
    EXPECT_NEAR(std::stod(frames[k][1]), static_cast<double>(k) / kFps, 1e-9);
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < kCaptureScript.size(); ++i) {
      if (cueSample(i) * kFps <= k * 48000) expected = kCaptureScript[i].code;
    }
    EXPECT_EQ(frames[k][2], std::to_string(expected));
    EXPECT_TRUE(fs::exists(path("out/" + frameName(k))));
  }
  EXPECT_FALSE(fs::exists(path("out/" + frameName(frames.size()))));

  const e2e::Wav wav = e2e::readWav(path("out/audio.wav"));
  EXPECT_EQ(wav.sampleRate, 48000);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.samples.size(), 2 * (frames.size() * 48000 / kFps)) << "as long as the frames";
  int loudest = 0;
  for (std::int16_t s : wav.samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  EXPECT_GT(loudest, 500) << "the tone is heard";

  const e2e::Image sheet = e2e::readPng(path("out/contact-sheet.png"));
  std::size_t changes = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) changes += (k == 0 || frames[k][2] != frames[k - 1][2]) ? 1 : 0;
  const std::size_t columns = std::min<std::size_t>(changes, 6);
  const std::size_t rows = (changes + 5) / 6;
  EXPECT_EQ(sheet.width, static_cast<int>(columns * 164 + 4));
  EXPECT_EQ(sheet.height, static_cast<int>(rows * 138 + 4)) << "4:3 thumbnails, 160 x 120";
}

TEST_F(QuickCapture, APassThatPresentsNothingHoldsTheLastFrame) {
  ASSERT_EQ(runCapture("--output out").exitCode, 0);
  const auto frames = e2e::readCsv(path("out/frames.csv"));
  auto name = [&](std::size_t k) { return path("out/" + frameName(k)); };
  std::size_t held = 0;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (frames[k][2] != "8") continue;
    EXPECT_EQ(e2e::readFile(name(k)), e2e::readFile(name(k - 1))) << "frame " << k;
    ++held;
  }
  EXPECT_GE(held, 10u);
}

TEST_F(QuickCapture, TwoCapturesOfTheSameDataAreByteIdentical) {
  ASSERT_EQ(runCapture("--output first").exitCode, 0);
  ASSERT_EQ(runCapture("--output second").exitCode, 0);
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(path("first"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(e2e::readFile(entry.path().string()), e2e::readFile(path("second/" + name))) << name;
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<std::size_t>(std::distance(fs::directory_iterator(path("second")), {})));
  EXPECT_GT(compared, 100u);
}

TEST_F(QuickCapture, StartAndDurationCaptureTheSamePartOfTheShow) {
  ASSERT_EQ(runCapture("--output whole").exitCode, 0);
  ASSERT_EQ(runCapture("--output part --start 0.5 --duration 0.4").exitCode, 0);
  const auto frames = e2e::readCsv(path("part/frames.csv"));
  ASSERT_EQ(frames.size(), 28u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(e2e::readFile(path("part/" + frameName(k))), e2e::readFile(path("whole/" + frameName(k + 35)))) << k;
    EXPECT_NEAR(std::stod(frames[k][1]), (35.0 + static_cast<double>(k)) / kFps, 1e-9);
  }
  const e2e::Wav wavWhole = e2e::readWav(path("whole/audio.wav"));
  const e2e::Wav wavPart = e2e::readWav(path("part/audio.wav"));
  const std::size_t first = 35 * 48000 / kFps;
  const std::size_t end = (35 + 28) * 48000 / kFps;
  ASSERT_EQ(wavPart.samples.size(), 2 * (end - first));
  EXPECT_TRUE(std::equal(wavPart.samples.begin(), wavPart.samples.end(), wavWhole.samples.begin() + 2 * first));
}

TEST_F(QuickCapture, BadArgumentsAreNamedAndExitWithTwo) {
  const struct {
    const char* arguments;
    const char* named;
  } cases[] = {
      {"--fps 0", "--fps"},           {"--fps ten", "--fps"},          {"--fps", "--fps"},
      {"--duration 0", "--duration"}, {"--start -1", "--start"},       {"--start nan", "--start"},
      {"--scale 2", "--scale"},       {"--output x.mp4 --scale 0", "--scale"},
      {"--frobnicate", "--frobnicate"}, {"--quiet=yes", "--quiet"},    {"--output=", "--output"},
      // Numbers are written plainly; the next option is no value; a video is a kind
      // the capture writes, in any case, or a refused one; --start lies within the show.
      {"--fps ' 70'", "--fps"},       {"--fps +70", "--fps"},          {"--fps 0x46", "--fps"},
      {"--start ' 1'", "--start"},    {"--start 1e1", "--start"},      {"--output --duration 0.5", "--output"},
      {"--output x.avi", ".avi"},     {"--output X.MOV", ".mov"},      {"--start 100", "--start"},
      {"--data=", "--data"},          {"--data --quiet", "--data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const e2e::RunResult result = runCapture(c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find(c.named), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(path("capture")));
  }
  // The value of an option may start with -- when it is written with =.
  const e2e::RunResult dashed = runCapture("--output=--dashed --duration 0.1");
  EXPECT_EQ(dashed.exitCode, 0) << dashed.errors;
  EXPECT_TRUE(fs::exists(path("--dashed/frames.csv")));
  const e2e::RunResult help = runCapture("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--output"), std::string::npos);
  const e2e::RunResult version = runCapture("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "vantrelle-capture " PROJECT_VERSION "\n");
  // It says where the tables' seconds count from, and what another --fps does.
  EXPECT_NE(help.output.find("Show time counts from the start of the music"), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("any --fps other than 70"), std::string::npos) << help.output;
}

TEST_F(QuickCapture, MissingDataOrUnwritableOutputExitsWithOneAndLeavesNothing) {
  // An output under a regular file cannot be made.
  { std::FILE* file = std::fopen(path("plain").c_str(), "w"); std::fclose(file); }
  e2e::RunResult result = runCapture("--output plain/capture");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("cannot write"), std::string::npos) << result.errors;

  // A directory that holds something other than a capture is not replaced.
  fs::create_directories(path("keep"));
  { std::FILE* file = std::fopen(path("keep/notes.txt").c_str(), "w"); std::fclose(file); }
  result = runCapture("--output keep");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(fs::exists(path("keep/notes.txt")));
  EXPECT_FALSE(fs::exists(path("keep/frames.csv")));

  // A broken module: the presentation cannot start its music.
  { std::FILE* file = std::fopen(path("data/tqx_.xm").c_str(), "w"); std::fputs("not a module", file); std::fclose(file); }
  result = runCapture("--output out");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("music"), std::string::npos) << result.errors;

  // The module in place of the file is a directory.
  fs::remove(path("data/tqx_.xm"));
  fs::create_directories(path("data/tqx_.xm"));
  result = runCapture("--output out");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("tqx_.xm is a directory"), std::string::npos) << result.errors;

  fs::remove_all(path("data"));
  result = runCapture("--output out");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("data"), std::string::npos) << result.errors;

  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "plain" || name == "keep") << "left behind: " << name;
  }
}

TEST_F(QuickCapture, VideoNeedsFfmpegAndShowsFourThree) {
  e2e::RunResult result = runCapture("--output show.mp4", "PATH=/nonexistent");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("ffmpeg"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(path("show.mp4")));

  result = runCapture("--output show.mp4 --scale 2 --duration 1");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const e2e::RunResult probe = e2e::run(
      dir_, "", "ffprobe -v error -show_entries stream=codec_type,width,height,sample_aspect_ratio,sample_rate "
                "-of default=noprint_wrappers=1 show.mp4");
  EXPECT_NE(probe.output.find("width=640"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("height=400"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("sample_aspect_ratio=5:6"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("codec_type=audio"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("sample_rate=48000"), std::string::npos) << probe.output;
  // The container's name in any case.
  result = runCapture("--output SHOW.WEBM --duration 0.3");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const e2e::RunResult webm =
      e2e::run(dir_, "", "ffprobe -v error -show_entries format=format_name:stream=codec_name -of csv=p=0 SHOW.WEBM");
  EXPECT_NE(webm.output.find("webm"), std::string::npos) << webm.output;
  EXPECT_NE(webm.output.find("opus"), std::string::npos) << webm.output;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "data" || name == "show.mp4" || name == "SHOW.WEBM") << "left behind: " << name;
  }
}

// H.264 is encoded in chunks of 2 s side by side and joined when the sound is added:
// every frame of the capture must come out in its place and at its time, and the same
// frames must give the same file.
TEST_F(QuickCapture, VideoChunksJoinIntoEveryFrameInPlace) {
  ASSERT_EQ(runCapture("--output frames").exitCode, 0);
  const e2e::RunResult result = runCapture("--output show.mkv --scale 2");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  std::size_t frames = 0;
  while (fs::exists(path("frames/" + frameName(frames)))) ++frames;
  ASSERT_GT(frames, static_cast<std::size_t>(2 * kFps)) << "too short to need more than one chunk";

  const e2e::RunResult probe = e2e::run(dir_, "",
                                        "ffprobe -v error -count_frames -select_streams v -show_entries "
                                        "stream=nb_read_frames -of default=noprint_wrappers=1:nokey=1 show.mkv");
  EXPECT_EQ(std::stoul(probe.output), frames) << probe.output;

  // Each decoded frame against its PNG, paired by position: a chunk out of place or a
  // frame lost pairs pictures of different scenes, far below the colour subsampling's
  // loss.
  const std::string pairs = "settb=1/" + std::to_string(kFps) + ",setpts=N,format=gbrp";
  const e2e::RunResult psnr =
      e2e::run(dir_, "",
               "ffmpeg -v error -i show.mkv -framerate " + std::to_string(kFps) +
                   " -i frames/frame-%06d.png -lavfi '[0:v]" + pairs + "[a];[1:v]scale=640:400:flags=neighbor," + pairs +
                   "[b];[a][b]psnr=stats_file=psnr.log' -f null -");
  ASSERT_EQ(psnr.exitCode, 0) << psnr.errors;
  std::FILE* log = std::fopen(path("psnr.log").c_str(), "r");
  ASSERT_NE(log, nullptr);
  char line[512];
  std::size_t compared = 0;
  double lowest = 1e9;
  while (std::fgets(line, sizeof line, log) != nullptr) {
    const char* field = std::strstr(line, "psnr_avg:");
    if (field == nullptr) continue;
    const double value = std::strcmp(field + 9, "inf") >= 0 && std::strncmp(field + 9, "inf", 3) == 0
                             ? 1e9
                             : std::atof(field + 9);
    lowest = std::min(lowest, value);
    ++compared;
  }
  std::fclose(log);
  EXPECT_EQ(compared, frames);
  EXPECT_GT(lowest, kLeastFramePsnr);
  RecordProperty("lowest_frame_psnr", std::to_string(lowest));

  ASSERT_EQ(runCapture("--output again.mkv --scale 2").exitCode, 0);
  EXPECT_EQ(e2e::run(dir_, "", "cmp show.mkv again.mkv").exitCode, 0) << "two captures of the same show differ";
}

// Music that never sends the end code ends the capture with the song's first
// play-through, whether it sends other codes, none at all, or has lost them to a cut.
// The timeout bounds what a capture that did not stop would write.
TEST_F(QuickCapture, MusicWithoutAnEndStopsAtTheEndOfTheSong) {
  const struct {
    const char* what;
    std::vector<quick::Cue> script;
    int leadRows;
  } cases[] = {
      {"other codes", {{1, 8}, {2, 8}}, 0},
      {"no synchronisation command", {}, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(quick::writeDataSet(dir_, c.script, c.leadRows, error)) << error;
    const e2e::RunResult result = e2e::run(dir_, "", "timeout 20 " + capture() + " --quiet --output out");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.errors.find("played through without the end code"), std::string::npos) << result.errors;
    // Sixteen rows of 0.06 s: every frame before 0.96 s, none after.
    EXPECT_EQ(e2e::readCsv(path("out/frames.csv")).size(), static_cast<std::size_t>(std::ceil(16 * 0.06 * kFps)));
    const e2e::Wav wav = e2e::readWav(path("out/audio.wav"));
    EXPECT_LE(wav.samples.size(), 2u * 48000u);
  }

  // The module cut short, its synchronisation commands with it.
  std::string error;
  ASSERT_TRUE(quick::writeDataSet(dir_, kCaptureScript, kLeadRows, error)) << error;
  fs::resize_file(path("data/tqx_.xm"), fs::file_size(path("data/tqx_.xm")) / 2);
  const e2e::RunResult result = e2e::run(dir_, "", "timeout 20 " + capture() + " --quiet --output cut");
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode << " " << result.errors;
  if (result.exitCode == 0) {
    EXPECT_NE(result.errors.find("played through without the end code"), std::string::npos) << result.errors;
  }
}

// The data set comes from --data, else from ./data, else from the installed tree the
// program is part of (../share/vantrelle/data from its own directory), wherever that
// tree was moved; each gives the same capture.
TEST_F(QuickCapture, TheDataSetIsFoundWhereverItIs) {
  ASSERT_EQ(runCapture("--output here --duration 0.5").exitCode, 0);
  const std::string here = e2e::readFile(path("here/frames.csv"));

  fs::create_directories(path("elsewhere"));
  fs::rename(path("data"), path("elsewhere/set"));
  e2e::RunResult result = runCapture("--data elsewhere/set --output given --duration 0.5");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(e2e::readFile(path("given/frames.csv")), here);

  // An installed tree, moved away from where it was built.
  fs::create_directories(path("tree/bin"));
  fs::create_directories(path("tree/share/vantrelle"));
  fs::copy_file(CAPTURE_BINARY, path("tree/bin/vantrelle-capture"));
  fs::rename(path("elsewhere/set"), path("tree/share/vantrelle/data"));
  result = e2e::run(dir_, "", "'" + path("tree/bin/vantrelle-capture") + "' --quiet --output installed --duration 0.5");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(e2e::readFile(path("installed/frames.csv")), here);

  // Neither here nor installed: the message says where it looked.
  result = runCapture("--output none");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("--data"), std::string::npos) << result.errors;
  result = runCapture("--data elsewhere/missing --output none");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("elsewhere/missing"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(path("none")));
}

// The capture's directory is an output like any other: its permissions follow the umask.
TEST_F(QuickCapture, TheCaptureDirectoryFollowsTheUmask) {
  for (const auto& [umask, permissions] :
       {std::pair{"022", fs::perms(0755)}, std::pair{"027", fs::perms(0750)}, std::pair{"002", fs::perms(0775)}}) {
    SCOPED_TRACE(umask);
    const e2e::RunResult result = e2e::run(
        dir_, "",
        std::string("sh -c \"umask ") + umask + " && exec " + capture() + " --quiet --duration 0.1 --output out\"");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(fs::status(path("out")).permissions(), permissions);
  }
}

// A capture killed outright leaves its staging directory behind. The next capture into
// the same place clears away what captures that no longer run left there, and nothing
// of one that still runs (here, a directory this test holds locked).
TEST_F(QuickCapture, StagingLeftByKilledCapturesIsClearedAway) {
  std::string error;
  ASSERT_TRUE(quick::writeDataSet(dir_, {{1, 400}}, 0, error)) << error;
  const std::string pidFile = path("capture.pid");
  const std::string launch = "cd '" + dir_ + "' && { " + capture() +
                             " --quiet --fps 1000 --output out > /dev/null 2>&1 < /dev/null & echo $! > '" + pidFile +
                             "'; }";
  ASSERT_EQ(std::system(launch.c_str()), 0);
  const pid_t pid = static_cast<pid_t>(std::stol(e2e::readFile(pidFile)));
  fs::path killed;
  for (int wait = 0; wait < 3000 && killed.empty(); ++wait) {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind(".out.partial-", 0) == 0 && fs::exists(entry.path() / "audio.wav"))
        killed = entry.path();
    }
    if (killed.empty()) usleep(10000);
  }
  ASSERT_FALSE(killed.empty()) << "the capture made no staging directory";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Gone once its lock is free: the system drops it with the process.
  bool released = false;
  for (int wait = 0; wait < 1000 && !released; ++wait) {
    const int fd = open(killed.c_str(), O_RDONLY | O_DIRECTORY);
    released = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    if (!released) usleep(10000);
  }
  ASSERT_TRUE(released);
  ASSERT_TRUE(fs::exists(killed));

  // A staging directory nobody holds, one that a running capture holds, and an earlier
  // capture that a killed commit moved aside after the new one took its place.
  fs::create_directories(path(".out.partial-dead00"));
  fs::create_directories(path(".out.partial-live00"));
  const int held = open(path(".out.partial-live00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  fs::create_directories(path(".out.partial-gone00.old"));
  fs::create_directories(path("out"));
  {
    std::FILE* file = std::fopen(path("out/frames.csv").c_str(), "w");
    std::fclose(file);
  }

  ASSERT_TRUE(quick::writeDataSet(dir_, kCaptureScript, kLeadRows, error)) << error;
  const e2e::RunResult result = runCapture("--output out");
  close(held);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(path(".out.partial-dead00")));
  EXPECT_FALSE(fs::exists(path(".out.partial-gone00.old")));
  EXPECT_TRUE(fs::exists(path(".out.partial-live00")));
  EXPECT_GT(fs::file_size(path("out/frames.csv")), 0u);
}

// A commit killed between its two renames leaves the earlier capture moved aside and the
// new, complete one in its staging directory: the next capture puts the new one in place.
TEST_F(QuickCapture, AKilledCommitIsFinishedByTheNextCapture) {
  fs::create_directories(path(".out.partial-abc123"));
  {
    std::FILE* file = std::fopen(path(".out.partial-abc123/frames.csv").c_str(), "w");
    std::fputs("new", file);
    std::fclose(file);
  }
  fs::create_directories(path(".out.partial-abc123.old"));
  {
    std::FILE* file = std::fopen(path(".out.partial-abc123.old/frames.csv").c_str(), "w");
    std::fputs("old", file);
    std::fclose(file);
  }
  const e2e::RunResult other = runCapture("--output other");
  EXPECT_EQ(other.exitCode, 0) << other.errors;
  // Only a capture into "out" clears away what captures into "out" left.
  EXPECT_TRUE(fs::exists(path(".out.partial-abc123")));

  // This capture fails (its music cannot play) after it has cleared up.
  {
    std::FILE* file = std::fopen(path("data/tqx_.xm").c_str(), "w");
    std::fputs("not a module", file);
    std::fclose(file);
  }
  EXPECT_EQ(runCapture("--output out").exitCode, 1);
  EXPECT_FALSE(fs::exists(path(".out.partial-abc123")));
  EXPECT_FALSE(fs::exists(path(".out.partial-abc123.old")));
  EXPECT_EQ(e2e::readFile(path("out/frames.csv")), "new");
}

// The live program, headless: SDL's dummy video and audio drivers, the sound played at
// real-time speed on the silent device, the script ending with 65.
TEST(LiveProgram, RunsAQuickScriptToItsEndHeadless) {
  const std::string dir = e2e::scratchDirectory("live");
  std::string error;
  ASSERT_TRUE(quick::writeDataSet(dir,
                                  {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2},
                                   {15, 4}, {32, 4}, {38, 4}, {64, 4}, {65, 4}},
                                  0, error))
      << error;
  const e2e::RunResult result =
      e2e::run(dir, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", std::string("timeout 50 '") + LIVE_BINARY + "'");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.output, "");
  fs::remove_all(dir);
}

}  // namespace
