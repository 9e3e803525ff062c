// End-to-end captures of the whole show on the real data set: the timeline is the
// module's script, every scene's frames show what its row draws, and the capture ends
// with code 65 after show length x fps frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "platform/surface.hpp"
#include "tests/tools/capture/capture_run.hpp"

namespace fs = std::filesystem;

namespace {

// The presentation's script: every synchronisation command of the module, in order.
const std::vector<std::uint32_t> kScript = {1,  2,  3,  4,  5,  6,  7,  8,  15, 16, 17, 18, 19, 20,
                                            21, 22, 23, 24, 25, 9,  32, 33, 34, 35, 36, 37, 38, 39,
                                            40, 41, 48, 49, 50, 51, 52, 53, 54, 55, 56, 64, 65};

// Frame size assumed by the pixel loops below. Image::at does no bounds check, so captured frames
// must be at least this large.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Frame 7 becomes frame-000007.png; the padding has to match the names the capture program writes.
std::string frameName(std::size_t k) {
  char name[48];
  std::snprintf(name, sizeof name, "frame-%06zu.png", k);
  return name;
}

// One row of timeline.csv: the time comes from column 0 and the command code from column 3.
struct Cue {
  double seconds;
  std::uint32_t code;
};

// Each test owns one scratch directory, named after the test, and may run several captures into
// subdirectories of it. The readers take the same name that was given to capture().
class ShowCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so no capture is tried
    // without the data set.
    ASSERT_TRUE(fs::is_regular_file(fs::path(SHOW_DATA_DIR) / show::kDataDirectory / show::kModuleFile))
        << "no data set in " SHOW_DATA_DIR;
    out_ = e2e::scratchDirectory(std::string("show-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(out_); }

  // Captures into out_/name; the data set is read where the build generated it.
  e2e::RunResult capture(const std::string& name, const std::string& arguments) {
    // The program runs inside the data directory but writes to the scratch directory. Only the two
    // paths are quoted; the arguments are left bare so that the shell splits them into separate
    // options.
    return e2e::run(SHOW_DATA_DIR, "",
                    std::string("'") + CAPTURE_BINARY + "' --quiet --output '" + out_ + "/" + name + "' " + arguments);
  }

  // A missing file gives an empty list, while a short row or a field that is not a number throws
  // and so fails the test.
  std::vector<Cue> timeline(const std::string& name) {
    std::vector<Cue> cues;
    for (const auto& row : e2e::readCsv(out_ + "/" + name + "/timeline.csv")) {
      cues.push_back(Cue{std::stod(row.at(0)), static_cast<std::uint32_t>(std::stoul(row.at(3)))});
    }
    return cues;
  }

  // Returns the first match. A missing code is recorded as a non-fatal failure, so the calling
  // test carries on with time 0.
  double cueTime(const std::vector<Cue>& cues, std::uint32_t code) {
    for (const Cue& cue : cues) {
      if (cue.code == code) return cue.seconds;
    }
    ADD_FAILURE() << "no command " << code;
    return 0.0;
  }

  e2e::Image frame(const std::string& name, std::size_t index) {
    return e2e::readPng(out_ + "/" + name + "/" + frameName(index));
  }

  std::string out_;
};

// A picture of the data set in ARGB8888, read by the program's own reader.
struct Card {
  Surface surface;
  bool load(const std::string& name) {
    surface.loadPicture(nullptr, (std::string(SHOW_DATA_DIR) + "/data/" + name + ".tga").c_str(), kFreeLayout);
    // Success rests on the conversion alone, and at() depends on it because it steps four bytes
    // per pixel.
    return surface.convert(Format::ARGB8888) == 1;
  }
  std::uint32_t at(int x, int y) const {
    const auto* top = static_cast<const std::uint8_t*>(surface.lock());
    std::uint32_t word;
    // Rows are pitch() bytes apart, which need not be four times the width. The signed row offset
    // also allows a negative pitch, and memcpy reads the word without any alignment demand.
    std::memcpy(&word, top + static_cast<std::ptrdiff_t>(y) * surface.pitch() + 4 * x, 4);
    return word;
  }
};

// Share of the card's drawn (non-key) pixels that the frame shows at (x, y); the key is
// the first row's first pixel.
double cardCoverage(const e2e::Image& image, const Card& card, int x, int y) {
  const std::uint32_t key = card.at(0, 0);
  std::size_t drawn = 0;
  std::size_t shown = 0;
  for (int j = 0; j < card.surface.height(); ++j) {
    for (int i = 0; i < card.surface.width(); ++i) {
      const int fx = x + i;
      const int fy = y + j;
      // Card pixels that fall outside the frame count neither as drawn nor as shown, so a card
      // partly off screen can still reach full coverage.
      if (fx < 0 || fy < 0 || fx >= image.width || fy >= image.height) continue;
      const std::uint32_t pixel = card.at(i, j);
      if (pixel == key) continue;
      ++drawn;
      // The frame's pixels have a zero top byte, so the card's alpha is masked off first:
      // 0xFF102030 compares as 0x00102030.
      shown += (image.at(fx, fy) == (pixel & 0x00FFFFFFu)) ? 1 : 0;
    }
  }
  // With nothing to compare, such as an empty image from an unreadable frame, the result is 0,
  // which fails the tests that expect coverage.
  return drawn == 0 ? 0.0 : static_cast<double>(shown) / static_cast<double>(drawn);
}

// Right and bottom are exclusive. Both images must cover the rectangle, and it must not be empty,
// since its area is the divisor.
double changedShare(const e2e::Image& a, const e2e::Image& b, int left, int top, int right, int bottom) {
  std::size_t changed = 0;
  std::size_t all = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x, ++all) changed += a.at(x, y) != b.at(x, y) ? 1 : 0;
  }
  return static_cast<double>(changed) / static_cast<double>(all);
}

TEST_F(ShowCapture, TimelineIsTheScriptAndTheCaptureEndsAtSixtyFive) {
  constexpr int kFps = 10;
  const e2e::RunResult result = capture("whole", "--fps 10");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const std::vector<Cue> cues = timeline("whole");
  std::vector<std::uint32_t> codes;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    codes.push_back(cues[i].code);
    if (i > 0) {
      // Strictly greater: two commands at the same time would fail too.
      EXPECT_GT(cues[i].seconds, cues[i - 1].seconds) << "command " << i;
    }
  }
  EXPECT_EQ(codes, kScript);

  const auto frames = e2e::readCsv(out_ + "/whole/frames.csv");
  const double showLength = cues.back().seconds;
  // One frame of slack allows for rounding when the show length is not a whole number of frame
  // intervals.
  EXPECT_NEAR(static_cast<double>(frames.size()), showLength * kFps, 1.0);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().at(2), "64") << "the last frame drawn is the end scene";
  // Code 65 ends the capture at its own time, so it appears in the timeline but must not own a
  // frame.
  for (const auto& row : frames) EXPECT_NE(row.at(2), "65");
  const e2e::Wav wav = e2e::readWav(out_ + "/whole/audio.wav");
  // At 10 fps each frame carries 4800 sample pairs at 48000 Hz, so 100 frames need 960000
  // interleaved stereo samples.
  EXPECT_EQ(wav.samples.size(), 2 * (frames.size() * 48000 / kFps));
}

// The first frame of each scene shows the card its row keys last, where the row puts it.
TEST_F(ShowCapture, CardsStandWhereTheirScenesPutThem) {
  constexpr int kFps = 10;
  ASSERT_EQ(capture("whole", "--fps 10").exitCode, 0);
  const auto frames = e2e::readCsv(out_ + "/whole/frames.csv");
  std::map<std::uint32_t, std::size_t> firstFrame;
  // emplace leaves an existing entry alone, so each code keeps the index of its earliest frame.
  for (std::size_t k = 0; k < frames.size(); ++k) firstFrame.emplace(std::stoul(frames[k].at(2)), k);

  // A code may be listed twice with different positions: scenes 21 and 23 must each show the same
  // picture at two heights in one frame.
  const struct {
    std::uint32_t code;
    const char* card;
    int x;
    int y;
  } cases[] = {
      {16, "vemlor", 0, 0},    {17, "zq", 120, 155},    {18, "zq", 120, 155},      {20, "tonk", 0, 0},
      {21, "tonk", 0, 0},      {21, "tonk", 0, 40},     {22, "tonk", 0, 80},       {23, "tonk", 0, 120},
      {23, "tonk", 0, 0},      {24, "tonkvale", 0, 30}, {25, "tonkvale", 0, 30},   {33, "vindrel", 0, 0},
      {34, "murrik", 19, 155}, {35, "pessin", 0, 0},    {36, "yarth", 0, 0},       {37, "yarth", 0, 0},
      {38, "cadrip", 0, 0},    {39, "lumbo", 200, 20},  {40, "lumbo", 200, 60},    {41, "lumbo", 200, 100},
      {48, "lumbo", 200, 140}, {50, "skarrow", 0, 0},   {51, "ninquo", 0, 60},     {52, "ninquo", 0, 60},
      {53, "wembil", 0, 130},  {54, "wembil", 0, 130},  {55, "taf", 0, 60},        {64, "orlimet", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.card);
    // Frames are 0.1 s apart, so a scene shorter than that could fall between two of them; this
    // check reports it before the lookup below would insert index 0.
    ASSERT_TRUE(firstFrame.count(c.code) == 1) << "scene never drawn at " << kFps << " fps";
    Card card;
    ASSERT_TRUE(card.load(c.card));
    // Of 10000 drawn pixels, fewer than 10 may differ.
    EXPECT_GT(cardCoverage(frame("whole", firstFrame[c.code]), card, c.x, c.y), 0.999);
  }
}

TEST_F(ShowCapture, LettersPileUpOneSceneAfterAnother) {
  // A cheap pass at 1 fps serves only to learn the cue times; the second capture then covers just
  // the wanted stretch at 35 fps.
  ASSERT_EQ(capture("cues", "--fps 1").exitCode, 0);
  const std::vector<Cue> cues = timeline("cues");
  const double start = cueTime(cues, 1);
  const double end = cueTime(cues, 8);
  // The extra half second gives scene 8 about 17 frames, since the window would otherwise end
  // where that scene begins.
  ASSERT_EQ(capture("logo", "--fps 35 --start " + std::to_string(start) + " --duration " +
                                std::to_string(end - start + 0.5)).exitCode, 0);
  const auto frames = e2e::readCsv(out_ + "/logo/frames.csv");
  const char* letters[] = {"g", "l", "i", "m", "t", "a", "x"};
  // Left edges are 42 pixels apart up to 224, but the last step is only 30, which is why the
  // seventh letter covers part of the sixth.
  const int xs[] = {14, 56, 98, 140, 182, 224, 254};
  Card cards[7];
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(cards[i].load(letters[i]));
  for (std::uint32_t code = 1; code <= 8; ++code) {
    // The frame count stands for "not found", which the assertion after the search relies on.
    std::size_t first = frames.size();
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (std::stoul(frames[k].at(2)) == code) {
        first = k;
        break;
      }
    }
    ASSERT_LT(first, frames.size()) << "code " << code;
    const e2e::Image image = frame("logo", first);
    // Letters arrive left to right; the seventh overlaps the sixth's right side, so
    // the earlier ones are checked only before the next lands on them.
    for (std::uint32_t i = 0; i < 7; ++i) {
      SCOPED_TRACE("code " + std::to_string(code) + " letter " + letters[i]);
      const double coverage = cardCoverage(image, cards[i], xs[i], 78);
      // At code 3, letters 0 to 2 must be present and 3 to 6 absent. From code 7 on, letter 5
      // matches neither branch and goes unchecked.
      if (i < code && !(i == 5 && code >= 7)) {
        EXPECT_GT(coverage, 0.999);
      } else if (i >= code) {
        // Not zero, because background pixels may happen to have the letter's colour.
        EXPECT_LT(coverage, 0.05);
      }
    }
  }
}

TEST_F(ShowCapture, TheTunnelMovesFromFrameToFrame) {
  ASSERT_EQ(capture("cues", "--fps 1").exitCode, 0);
  const double start = cueTime(timeline("cues"), 15);
  // Starting 0.1 s after the cue keeps the earlier scene out; 0.3 s at 35 fps gives about ten
  // frames, and the loop reads indexes 0 to 9.
  ASSERT_EQ(capture("tunnel", "--fps 35 --start " + std::to_string(start + 0.1) + " --duration 0.3").exitCode, 0);
  for (std::size_t k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    const e2e::Image before = frame("tunnel", k - 1);
    const e2e::Image after = frame("tunnel", k);
    // A fifth of the 320x200 frame is 12800 pixels that must change at every step.
    EXPECT_GT(changedShare(before, after, 0, 0, kWidth, kHeight), 0.2);
    std::size_t lit = 0;
    for (std::uint32_t pixel : after.pixels) lit += pixel != 0 ? 1 : 0;
    EXPECT_GT(lit, after.pixels.size() / 2) << "the tube fills the screen";
  }
}

// Scene 32 keys the frame picture over the swarm: through its clear middle the flares
// glow and move on black.
TEST_F(ShowCapture, FlaresGlowOnBlackThroughTheFrame) {
  ASSERT_EQ(capture("cues", "--fps 1").exitCode, 0);
  const double start = cueTime(timeline("cues"), 32);
  ASSERT_EQ(capture("flares", "--fps 35 --start " + std::to_string(start + 0.2) + " --duration 0.3").exitCode, 0);
  Card frameCard;
  ASSERT_TRUE(frameCard.load("tramnesk"));
  // The picture's first pixel holds its key colour; wherever that colour recurs, the scene behind
  // shows through.
  const std::uint32_t key = frameCard.at(0, 0);
  for (std::size_t k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    const e2e::Image before = frame("flares", k - 1);
    const e2e::Image image = frame("flares", k);
    std::size_t clear = 0;
    std::size_t black = 0;
    std::size_t lit = 0;
    std::size_t moved = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Only see-through pixels are judged, so the opaque picture, which stands still, cannot
        // count as lit or black.
        if (frameCard.at(x, y) != key) continue;
        ++clear;
        black += image.at(x, y) == 0 ? 1 : 0;
        lit += image.at(x, y) != 0 ? 1 : 0;
        moved += image.at(x, y) != before.at(x, y) ? 1 : 0;
      }
    }
    // Without enough clear pixels the shares below would mean little, so the test stops here.
    ASSERT_GT(clear, 1000u) << "the frame picture has a clear middle";
    EXPECT_GT(black, clear / 2) << "mostly black between the flares";
    // Half a percent is enough: with 20000 clear pixels, more than 100 must be lit.
    EXPECT_GT(lit, clear / 200) << "flares are seen";
    EXPECT_GT(moved, 0u) << "and they move";
  }
}

// Scene 38 starts the feedback from whatever the logo surface holds: the letters,
// which stream and blur from frame to frame.
TEST_F(ShowCapture, FeedbackStreamsTheLetters) {
  ASSERT_EQ(capture("cues", "--fps 1").exitCode, 0);
  const std::vector<Cue> cues = timeline("cues");
  const double start = cueTime(cues, 38);
  // Starting 0.2 s early, about seven frames, makes sure the scene's very first frame is captured;
  // the remaining second leaves about 35 frames, more than the 20 steps needed.
  ASSERT_EQ(capture("feedback", "--fps 35 --start " + std::to_string(start - 0.2) + " --duration 1.2").exitCode, 0);
  const auto frames = e2e::readCsv(out_ + "/feedback/frames.csv");
  std::size_t first = 0;
  while (first < frames.size() && frames[first].at(2) != "38") ++first;
  // Guards every index used below, up to first + 20, and also catches a capture in which scene 38
  // never appears.
  ASSERT_LT(first + 20, frames.size());

  // The band of the letters, without the picture keyed over it.
  Card cadrip;
  ASSERT_TRUE(cadrip.load("cadrip"));
  const std::uint32_t key = cadrip.at(0, 0);
  auto letterBandLit = [&](const e2e::Image& image) {
    std::size_t lit = 0;
    // The band spans 280 by 44 pixels, 12320 in all, so the limit of 2000 asks for about a sixth
    // of it to be lit.
    for (int y = 78; y < 122; ++y) {
      for (int x = 14; x < 294; ++x) {
        // The size checks come first because the card may be smaller than the band and at() does
        // not check its arguments.
        const bool underCard = x < cadrip.surface.width() && y < cadrip.surface.height() && cadrip.at(x, y) != key;
        if (!underCard && image.at(x, y) != 0) ++lit;
      }
    }
    return lit;
  };
  const e2e::Image start38 = frame("feedback", first);
  EXPECT_GT(letterBandLit(start38), 2000u) << "the letters are still there when the feedback starts";
  // Each of these 19 steps must change more than 3200 of the 64000 pixels, so a feedback that
  // stalls midway fails.
  for (std::size_t k = first + 1; k < first + 20; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(changedShare(frame("feedback", k - 1), frame("feedback", k), 0, 0, kWidth, kHeight), 0.05);
  }
  // Checked after 20 frames, so letters that are present at the start but fade to black too
  // quickly are caught.
  EXPECT_GT(letterBandLit(frame("feedback", first + 20)), 2000u) << "their trails remain";
}

}  // namespace
