// The music as heard: composed in memory, rendered with libopenmpt and measured. Every
// section is stereo, each part sits where it belongs, held chords are held, one-shot
// samples end in silence, the low end leaves room for the rest, and the melody and the
// arpeggio change with the sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/datagen/instruments.hpp"
#include "tools/datagen/mix_analysis.hpp"
#include "tools/datagen/song.hpp"

namespace {

constexpr int kRate = 48000;

const datagen::SongPart& part(const std::string& name) {
  static const std::vector<datagen::SongPart> parts = datagen::songParts();
  for (const datagen::SongPart& p : parts)
    if (name == p.name) return p;
  static const datagen::SongPart none{"none", {}};
  ADD_FAILURE() << "no part " << name;
  return none;
}

class Mix : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new xm::Module(datagen::composeModule());
    bytes_ = new std::vector<std::uint8_t>();
    std::string error;
    ASSERT_TRUE(xm::encode(*module_, *bytes_, &error)) << error;
    whole_ = new mixcheck::Rendering();
    ASSERT_TRUE(mixcheck::render(*bytes_, kRate, {}, *whole_, error)) << error;
  }
  static void TearDownTestSuite() {
    delete module_;
    delete bytes_;
    delete whole_;
  }

  static long frameOfBar(const mixcheck::Rendering& r, int bar) { return mixcheck::frameOfRow(r, static_cast<long>(bar) * datagen::kRowsPerBar); }

  static const xm::Cell& cell(int bar, int row, int channel) {
    return module_->patterns[module_->orders[static_cast<std::size_t>(bar)]].at(row, channel);
  }
  static int bars() { return static_cast<int>(module_->orders.size()); }

  static xm::Module* module_;
  static std::vector<std::uint8_t>* bytes_;
  static mixcheck::Rendering* whole_;
};

xm::Module* Mix::module_ = nullptr;
std::vector<std::uint8_t>* Mix::bytes_ = nullptr;
mixcheck::Rendering* Mix::whole_ = nullptr;

TEST_F(Mix, EverySectionIsStereo) {
  for (const datagen::SongSection& s : datagen::songSections()) {
    const double ratio = mixcheck::sideToMid(*whole_, frameOfBar(*whole_, s.firstBar), frameOfBar(*whole_, s.endBar));
    EXPECT_GT(ratio, -16.0) << s.name;
    EXPECT_LT(ratio, -3.0) << s.name << ": too wide to survive a mono speaker";
  }
}

// Each spread part, heard alone, leans to its side through the whole song: the side's
// power over the other's, in dB (positive: right).
TEST_F(Mix, SpreadPartsKeepTheirPlaces) {
  const std::vector<std::pair<const char*, int>> leaning = {{"hats", +1}, {"cymbal", -1}, {"arpeggio", -1}, {"echo", +1}};
  for (const auto& [name, side] : leaning) {
    mixcheck::Rendering alone;
    std::string error;
    ASSERT_TRUE(mixcheck::render(*bytes_, kRate, part(name).channels, alone, error)) << error;
    // Second half only: the fault was panning that held for the first bar alone.
    const long from = frameOfBar(alone, bars() / 2), to = static_cast<long>(alone.left.size());
    double left = 0, right = 0;
    for (long i = from; i < to; ++i) {
      left += alone.left[static_cast<std::size_t>(i)] * alone.left[static_cast<std::size_t>(i)];
      right += alone.right[static_cast<std::size_t>(i)] * alone.right[static_cast<std::size_t>(i)];
    }
    ASSERT_GT(left + right, 0) << name;
    EXPECT_GT(side * 10.0 * std::log10(right / left), 4.0) << name;
  }
  // The chord voices spread across the field: wide alone, in every section they play.
  for (const char* name : {"pad", "stabs"}) {
    mixcheck::Rendering alone;
    std::string error;
    ASSERT_TRUE(mixcheck::render(*bytes_, kRate, part(name).channels, alone, error)) << error;
    const long half = frameOfBar(alone, bars() / 2);
    EXPECT_GT(mixcheck::sideToMid(alone, half, static_cast<long>(alone.left.size())), -12.0) << name;
  }
}

// A pad chord that does not change is struck once and held: between two strikes on the
// pad channels the chord always differs, and the intro's two bars are one chord.
TEST_F(Mix, AHeldChordIsOneNote) {
  const std::vector<int>& pads = part("pad").channels;
  ASSERT_EQ(pads.size(), 3u);
  std::vector<int> previous;
  int introStrikes = 0;
  for (int bar = 0; bar < bars(); ++bar) {
    for (int row = 0; row < datagen::kRowsPerBar; ++row) {
      std::vector<int> chord;
      bool struck = false;
      for (int c : pads) {
        const xm::Cell& x = cell(bar, row, c);
        struck = struck || (x.note != 0 && x.note != xm::kNoteKeyOff);
        chord.push_back(x.note);
      }
      if (!struck) continue;
      if (bar < 2) ++introStrikes;
      EXPECT_NE(chord, previous) << "bar " << bar << " row " << row << " strikes the chord that already sounds";
      previous = chord;
    }
  }
  EXPECT_EQ(introStrikes, 1);
  // The intro's swell rises all the way: its second bar is louder than its first.
  const double first = mixcheck::activeLevel(*whole_, 0, frameOfBar(*whole_, 1));
  const double second = mixcheck::activeLevel(*whole_, frameOfBar(*whole_, 1), frameOfBar(*whole_, 2));
  EXPECT_GT(second, first + 3.0);
}

// One-shot samples end at silence, so a player that stops at the end does not click;
// the kick's tone has died away before the next beat.
TEST(Instruments, OneShotsEndInSilenceAndTheKickIsShort) {
  const std::vector<xm::Instrument> instruments = datagen::synthesiseInstruments();
  int oneShots = 0;
  for (const xm::Instrument& instrument : instruments) {
    for (const xm::Sample& sample : instrument.samples) {
      if (sample.loopMode != xm::LoopMode::None || !sample.sixteenBit()) continue;
      ++oneShots;
      SCOPED_TRACE(instrument.name);
      ASSERT_GT(sample.data16.size(), 100u);
      EXPECT_EQ(sample.data16.back(), 0);
      int tail = 0;
      for (std::size_t i = sample.data16.size() - 40; i < sample.data16.size(); ++i) tail = std::max(tail, std::abs(static_cast<int>(sample.data16[i])));
      EXPECT_LE(tail, 100) << "the last frames still sound";
    }
  }
  EXPECT_GE(oneShots, 6);
  const xm::Sample& kick = instruments[datagen::kKick - 1].samples.at(0);
  // Drum samples play at 44.1 kHz; a beat lasts four rows of 0.12 s.
  EXPECT_LT(static_cast<double>(kick.data16.size()) / 44100.0, 0.46);
  auto rms = [&kick](std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < kick.data16.size(); ++i) sum += static_cast<double>(kick.data16[i]) * kick.data16[i];
    return std::sqrt(sum / static_cast<double>(count));
  };
  double loudest = 0;
  for (std::size_t from = 0; from + 441 < kick.data16.size(); from += 441) loudest = std::max(loudest, rms(from, 441));
  const std::size_t lastTenth = kick.data16.size() - 4410;
  EXPECT_LT(20.0 * std::log10(rms(lastTenth, 4410) / loudest), -26.0);
}

// The low end leaves room: the band under 60 Hz holds well under half of the energy,
// and the top octaves carry enough for the hats and claps to read on small speakers.
TEST_F(Mix, LowEndLeavesRoomForTheRest) {
  const long end = static_cast<long>(whole_->left.size());
  const std::vector<double> shares = mixcheck::bandShares(*whole_, 0, end, {20, 60, 150, 2500, 24000});
  EXPECT_LT(shares[0], 0.30);
  EXPECT_GT(shares[3], 0.07);
  mixcheck::Rendering kick;
  std::string error;
  ASSERT_TRUE(mixcheck::render(*bytes_, kRate, part("kick").channels, kick, error)) << error;
  const double kickLevel = mixcheck::activeLevel(kick, 0, static_cast<long>(kick.left.size()));
  for (const char* name : {"hats", "clap", "cymbal"}) {
    mixcheck::Rendering alone;
    ASSERT_TRUE(mixcheck::render(*bytes_, kRate, part(name).channels, alone, error)) << error;
    const double gap = kickLevel - mixcheck::activeLevel(alone, 0, static_cast<long>(alone.left.size()));
    EXPECT_LT(gap, 12.0) << name << " sits too far under the kick";
  }
}

// The lead sings in the first half of the song too, and the arpeggio's contour (the
// order in which it walks its chord's notes) changes from section to section.
TEST_F(Mix, MelodyAndArpeggioChangeWithTheSections) {
  const int half = bars() / 2;
  int leadBarsFirstHalf = 0;
  for (int bar = 0; bar < half; ++bar) {
    bool plays = false;
    for (int row = 0; row < datagen::kRowsPerBar; ++row) {
      const xm::Cell& x = cell(bar, row, part("lead").channels.at(0));
      plays = plays || (x.note != 0 && x.note != xm::kNoteKeyOff);
    }
    leadBarsFirstHalf += plays ? 1 : 0;
  }
  EXPECT_GE(leadBarsFirstHalf, 16);

  std::map<std::string, std::set<std::vector<int>>> contoursBySection;
  std::set<std::vector<int>> contours;
  const int arp = part("arpeggio").channels.at(0);
  for (const datagen::SongSection& s : datagen::songSections()) {
    for (int bar = s.firstBar; bar < s.endBar; ++bar) {
      std::vector<int> pitches;
      for (int row = 0; row < datagen::kRowsPerBar; ++row) pitches.push_back(cell(bar, row, arp).note);
      std::vector<int> distinct = pitches;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      if (distinct.size() < 2) continue;
      // Contour: each row's rank among the bar's pitches (0 for an empty row).
      std::vector<int> contour;
      for (int p : pitches) contour.push_back(static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), p) - distinct.begin()));
      contours.insert(contour);
      contoursBySection[s.name].insert(contour);
    }
  }
  EXPECT_GE(contours.size(), 6u);
  EXPECT_GE(contoursBySection.size(), 5u) << "sections with an arpeggio";
}

}  // namespace
