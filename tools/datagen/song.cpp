// Composition of the module, bar by bar: chords, bass line, drums with fills, the
// arpeggio and the lead, and the scene script on the sync channel.
#include "tools/datagen/song.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "tools/datagen/instruments.hpp"

namespace datagen {
namespace {

// Builds the whole XM module in memory, one 16-row pattern for each of 96 bars. composeModule()
// makes the instruments first because Score reads their panning, then compose() goes through the
// song by section, takes each bar's chord from harmony() and calls the part helpers, which write
// cells through Score. A later write to a cell replaces the earlier one, and fills and the intro
// swell depend on that, so call order matters. Bar numbers are repeated by hand in harmony(),
// script(), compose() and songSections(); moving a section means changing them together.
constexpr int kRows = kRowsPerBar;
constexpr int kBars = 96;
constexpr int kEffectPanning = 8;        // '8': set panning
constexpr int kEffectGlobalVolume = 16;  // 'G': set global volume

// Each value is a column of the pattern, and kChannelCount, 18 here, sizes the patterns and the
// panning table. Sync and control have columns of their own because a cell holds a single effect,
// and a note's cell may need it for panning.
enum Channel : int {
  kSyncChannel,
  kKickChannel,
  kSnareChannel,
  kClapChannel,
  kHatChannel,
  kBassChannel,
  kPadChannel0,
  kPadChannel1,
  kPadChannel2,
  kArpChannel,
  kLeadChannel,
  kEchoChannel,
  kCymbalChannel,
  kStabChannel0,
  kStabChannel1,
  kStabChannel2,
  kRiserChannel,
  kControlChannel,
  kChannelCount
};

std::uint8_t note(const char* name) { return xm::noteNumber(name); }

struct Chord {
  std::string name;
  std::uint8_t bass;
  std::array<std::uint8_t, 3> pad;
  std::array<std::uint8_t, 5> arp;
  bool operator==(const Chord&) const = default;
};

// The pad voicings stay close together, lowest note G-3 to A-3 and highest D-4 to F-4, so the pad
// moves by small steps from chord to chord. Some voicings are shared on purpose of the pad logic
// in compose(): Am and Fmaj7, G and Em7, C and Am7 differ only in bass and arpeggio. The arpeggio
// notes must rise, as a contour's 0 means the lowest. An unlisted name gives E major.
Chord chord(const std::string& n) {
  if (n == "Am") return {n, note("A-1"), {note("A-3"), note("C-4"), note("E-4")}, {note("A-4"), note("C-5"), note("E-5"), note("A-5"), note("C-6")}};
  if (n == "F") return {n, note("F-1"), {note("A-3"), note("C-4"), note("F-4")}, {note("F-4"), note("A-4"), note("C-5"), note("F-5"), note("A-5")}};
  if (n == "C") return {n, note("C-2"), {note("G-3"), note("C-4"), note("E-4")}, {note("G-4"), note("C-5"), note("E-5"), note("G-5"), note("C-6")}};
  if (n == "G") return {n, note("G-1"), {note("G-3"), note("B-3"), note("D-4")}, {note("G-4"), note("B-4"), note("D-5"), note("G-5"), note("B-5")}};
  if (n == "Dm") return {n, note("D-2"), {note("A-3"), note("D-4"), note("F-4")}, {note("A-4"), note("D-5"), note("F-5"), note("A-5"), note("D-6")}};
  if (n == "Em") return {n, note("E-1"), {note("G-3"), note("B-3"), note("E-4")}, {note("E-4"), note("G-4"), note("B-4"), note("E-5"), note("G-5")}};
  if (n == "Fmaj7") return {n, note("F-1"), {note("A-3"), note("C-4"), note("E-4")}, {note("F-4"), note("A-4"), note("C-5"), note("E-5"), note("A-5")}};
  if (n == "Em7") return {n, note("E-1"), {note("G-3"), note("B-3"), note("D-4")}, {note("E-4"), note("G-4"), note("B-4"), note("D-5"), note("G-5")}};
  if (n == "Am7") return {n, note("A-1"), {note("G-3"), note("C-4"), note("E-4")}, {note("A-4"), note("C-5"), note("E-5"), note("G-5"), note("C-6")}};
  if (n == "Esus4") return {n, note("E-1"), {note("A-3"), note("B-3"), note("E-4")}, {note("E-4"), note("A-4"), note("B-4"), note("E-5"), note("A-5")}};
  return {"E", note("E-1"), {note("G#3"), note("B-3"), note("E-4")}, {note("E-4"), note("G#4"), note("B-4"), note("E-5"), note("G#5")}};
}

// The chord of every bar.
std::vector<Chord> harmony() {
  // The repeats must add up to kBars names, because compose() indexes the result by bar number:
  // 2+6+20+6+4+1+16+2+12+2+16+1+8 = 96. Adding a bar here shifts every chord after it.
  std::vector<std::string> names;
  auto add = [&names](std::initializer_list<const char*> chords, int times = 1) {
    for (int t = 0; t < times; ++t)
      for (const char* c : chords) names.emplace_back(c);
  };
  add({"Am", "Am"});                                  // 0-1 intro
  add({"Am", "F", "C", "G", "F", "G"});               // 2-7 logo
  add({"Am", "F", "C", "G"}, 5);                      // 8-27 tunnel
  add({"Dm", "Em", "F", "G", "Am", "Am"});            // 28-33 cards
  add({"Am", "F", "C", "G"});                         // 34-37
  add({"Esus4"});                                     // 38 breath
  add({"Fmaj7", "G", "Em7", "Am7"}, 4);               // 39-54 flares
  add({"Fmaj7", "G"});                                // 55-56
  add({"Am", "F", "C", "G"}, 3);                      // 57-68 feedback
  add({"F", "G"});                                    // 69-70
  add({"Am", "Am", "F", "G"}, 4);                     // 71-86 tunnel again
  add({"Am"});                                        // 87
  add({"Am", "F", "C", "G", "Am", "F", "G", "Am"});   // 88-95 end
  std::vector<Chord> chords;
  for (const std::string& n : names) chords.push_back(chord(n));
  return chords;
}

// Where each channel sits, 0 left to 255 right; -1 leaves the instrument's own place.
std::array<int, kChannelCount> channelPanning() {
  std::array<int, kChannelCount> pan;
  pan.fill(-1);
  pan[kPadChannel0] = 0x38;
  pan[kPadChannel1] = 0x80;
  pan[kPadChannel2] = 0xC8;
  pan[kStabChannel0] = 0x48;
  pan[kStabChannel1] = 0x80;
  pan[kStabChannel2] = 0xB8;
  pan[kEchoChannel] = 0xC8;
  pan[kCymbalChannel] = 0x58;
  pan[kHatChannel] = 0xB4;
  pan[kArpChannel] = 0x58;
  return pan;
}

// The mixing desk: each instrument's note volumes are scaled by its gain (and kept
// within the volume column's 64), so the balance between parts is set in one place.
double mixGain(int instrument) {
  // The result may pass 64 before play() clamps it: a crash asked for at 54 becomes 64.8, rounds
  // to 65 and is written as 64. Raising a gain therefore flattens the loudest accents first.
  switch (instrument) {
    case kClap: return 1.35;
    case kClosedHat: return 1.6;
    case kOpenHat: return 1.4;
    case kCrash: return 1.2;
    case kArp: return 1.1;
    default: return 1.0;
  }
}

// The patterns being written. A note that carries an instrument puts the channel back
// at the instrument's own panning, so a channel meant to sit elsewhere gets its panning
// command with every note.
class Score {
 public:
  explicit Score(const std::vector<xm::Instrument>& instruments)
      : patterns_(kBars, xm::Pattern(kRows, kChannelCount)), channelPan_(channelPanning()) {
    // An instrument without samples counts as centred, 128, so the list keeps one entry per
    // instrument and the numbering in play() holds.
    for (const xm::Instrument& instrument : instruments)
      instrumentPan_.push_back(instrument.samples.empty() ? 128 : instrument.samples.front().panning);
  }

  // A note with instrument and volume (0..64); volume < 0 leaves the column empty.
  void play(int bar, int row, int channel, std::uint8_t pitch, int instrument, int volume) {
    xm::Cell& cell = at(bar, row, channel);
    cell.note = pitch;
    cell.instrument = static_cast<std::uint8_t>(instrument);
    const int mixed = static_cast<int>(std::lround(volume * mixGain(instrument)));
    // In the XM volume column 0x10 to 0x50 set volumes 0 to 64, while 0 means an empty column.
    // Silence is thus 0x10 and differs from leaving the volume alone.
    cell.volume = volume < 0 ? 0 : static_cast<std::uint8_t>(0x10 + std::clamp(mixed, 0, 64));
    const int pan = channelPan_[static_cast<std::size_t>(channel)];
    // Instrument numbers start at 1 in the pattern, since 0 stands for no instrument, so the list
    // is read one place lower.
    const int own = instrumentPan_[static_cast<std::size_t>(instrument - 1)];
    // The command is written only where the channel's place differs from the instrument's own. It
    // takes over the cell's effect column, so an effect() meant for the same cell has to come
    // later, and then the panning is lost.
    if (pan >= 0 && pan != own) {
      cell.effect = kEffectPanning;
      cell.parameter = static_cast<std::uint8_t>(pan);
    } else if (cell.effect == kEffectPanning) {
      // An earlier note in this cell may have left a panning command that the new instrument does
      // not need; other effects stay.
      cell.effect = 0;
      cell.parameter = 0;
    }
  }
  // Sets the level alone, so a sounding note goes on at the new volume instead of being struck
  // again. It takes no gain from mixGain().
  void volume(int bar, int row, int channel, int value) {
    at(bar, row, channel).volume = static_cast<std::uint8_t>(0x10 + std::clamp(value, 0, 64));
  }
  void release(int bar, int row, int channel) { at(bar, row, channel).note = xm::kNoteKeyOff; }
  void effect(int bar, int row, int channel, int effect, int parameter) {
    xm::Cell& cell = at(bar, row, channel);
    cell.effect = static_cast<std::uint8_t>(effect);
    cell.parameter = static_cast<std::uint8_t>(parameter);
  }
  // Moves the patterns out, so nothing may be written through this Score afterwards.
  std::vector<xm::Pattern> take() { return std::move(patterns_); }

 private:
  xm::Cell& at(int bar, int row, int channel) { return patterns_[static_cast<std::size_t>(bar)].at(row, channel); }
  std::vector<xm::Pattern> patterns_;
  std::array<int, kChannelCount> channelPan_;
  std::vector<int> instrumentPan_;
};

// The scene script: (bar, row, code) in play order.
struct Cue {
  int bar, row, code;
};

std::vector<Cue> script() {
  std::vector<Cue> cues;
  int bar = 2;
  // Codes 1 to 7 fall on rows 0 and 8 of bars 2 to 5: code 4 gives bar 2 + 3/2 = 3 and row 3 % 2 *
  // 8 = 8. compose() places its logo hits with the same arithmetic, and the two must agree.
  for (int code = 1; code <= 7; ++code) cues.push_back({2 + (code - 1) / 2, (code - 1) % 2 * 8, code});
  bar = 6;
  // Puts a cue on the first row of the current bar and moves on by its length, so changing one
  // length moves every later cue. From bar 6 the lengths add up to 90, which ends the last one
  // exactly at bar 96.
  auto hold = [&](int code, int bars) {
    cues.push_back({bar, 0, code});
    bar += bars;
  };
  hold(8, 2);
  for (int code = 15; code <= 19; ++code) hold(code, 4);
  hold(20, 1), hold(21, 1), hold(22, 1), hold(23, 1), hold(24, 2), hold(25, 4);
  hold(9, 1);
  hold(32, 4), hold(33, 4), hold(34, 2), hold(35, 4), hold(36, 2), hold(37, 2);
  hold(38, 4), hold(39, 2), hold(40, 2), hold(41, 2), hold(48, 4);
  hold(49, 2);
  for (int code = 50; code <= 54; ++code) hold(code, 2);
  hold(55, 4);
  hold(56, 1), hold(64, 8);
  // The end code goes on the very last row, after the final scene has had its eight bars.
  cues.push_back({kBars - 1, kRows - 1, show::kEndCode});
  return cues;
}

// ---------------------------------------------------------------- parts

enum class Beat { None, Hits, Pulse, Full, Half, Groove, Reprise };

// Accents the off-beat rows 2, 6, 10 and 14, with the beats softer and the odd rows softest. The
// scale is in 64ths: at 48 the three levels 40, 26 and 14 become 30, 19 and 10 before the mixing
// gain.
void hats(Score& s, int bar, int scale, bool open) {
  for (int row = 0; row < kRows; ++row) {
    const int v = row % 4 == 2 ? 40 : row % 2 == 0 ? 26 : 14;
    if (open && row == 14) s.play(bar, row, kHatChannel, note("C-4"), kOpenHat, 34 * scale / 64);
    else s.play(bar, row, kHatChannel, note("C-4"), kClosedHat, v * scale / 64);
  }
}

// Writes one bar of the chosen beat and no fill; fill() has to come after it, as both use the
// snare and kick channels. None and Hits write nothing here.
void drums(Score& s, int bar, Beat beat) {
  switch (beat) {
    case Beat::None:
    case Beat::Hits:
      break;
    case Beat::Pulse:
      for (int row = 0; row < kRows; row += 4) s.play(bar, row, kKickChannel, note("C-4"), kKick, 60);
      hats(s, bar, 48, false);
      break;
    case Beat::Full:
      for (int row = 0; row < kRows; row += 4) s.play(bar, row, kKickChannel, note("C-4"), kKick, 64);
      s.play(bar, 4, kSnareChannel, note("C-4"), kSnare, 52);
      s.play(bar, 12, kSnareChannel, note("C-4"), kSnare, 52);
      s.play(bar, 12, kClapChannel, note("C-4"), kClap, 36);
      hats(s, bar, 64, bar % 2 == 1);
      break;
    case Beat::Half:
      s.play(bar, 0, kKickChannel, note("C-4"), kKick, 62);
      s.play(bar, 10, kKickChannel, note("C-4"), kKick, 50);
      s.play(bar, 8, kClapChannel, note("C-4"), kClap, 46);
      hats(s, bar, 52, false);
      break;
    case Beat::Groove:
      for (int row = 0; row < kRows; row += 4) s.play(bar, row, kKickChannel, note("C-4"), kKick, 64);
      if (bar % 2 == 1) s.play(bar, 14, kKickChannel, note("C-4"), kKick, 44);
      s.play(bar, 4, kClapChannel, note("C-4"), kClap, 46);
      s.play(bar, 12, kClapChannel, note("C-4"), kClap, 46);
      s.play(bar, 12, kSnareChannel, note("C-4"), kSnare, 30);
      for (int row = 0; row < kRows; ++row) {
        if (row % 4 == 2) s.play(bar, row, kHatChannel, note("C-4"), kOpenHat, 30);
        else s.play(bar, row, kHatChannel, note("C-4"), kClosedHat, row % 2 == 0 ? 26 : 16);
      }
      break;
    case Beat::Reprise:
      s.play(bar, 0, kKickChannel, note("C-4"), kKick, 56);
      s.play(bar, 8, kKickChannel, note("C-4"), kKick, 48);
      s.play(bar, 12, kClapChannel, note("C-4"), kClap, 32);
      for (int row = 2; row < kRows; row += 4) s.play(bar, row, kHatChannel, note("C-4"), kClosedHat, 30);
      break;
  }
}

// A snare fill over the bar's second half, louder towards the next section.
void fill(Score& s, int bar, int fromRow) {
  for (int row = fromRow; row < kRows; ++row) {
    // Rises evenly from 30 to 60 on the last row: from row 12 the hits are 30, 40, 50 and 60. The
    // max() keeps the divisor from being zero when the fill starts on row 15.
    const int v = 30 + (row - fromRow) * 30 / std::max(1, kRows - 1 - fromRow);
    s.play(bar, row, kSnareChannel, note("C-4"), kSnare, v);
  }
  s.play(bar, 14, kKickChannel, note("C-4"), kKick, 56);
  s.play(bar, 15, kKickChannel, note("C-4"), kKick, 60);
}

void crash(Score& s, int bar, int volume = 44) { s.play(bar, 0, kCymbalChannel, note("C-4"), kCrash, volume); }

// Bass pattern letters: R root, O octave up, F fifth up, . nothing.
void bassLine(Score& s, int bar, const Chord& c, const char* pattern, int volume) {
  // Every step takes two characters, a letter and a space, so the row is doubled to find its
  // letter. A pattern shorter than a bar must keep its last space, or the test steps over the
  // terminating zero.
  for (int row = 0; row < kRows && pattern[row * 2]; ++row) {
    const char p = pattern[row * 2];
    if (p == '.') continue;
    const int offset = p == 'O' ? 12 : p == 'F' ? 7 : 0;
    // Notes on the beat get full volume and the rest seven eighths: 48 becomes 42.
    s.play(bar, row, kBassChannel, static_cast<std::uint8_t>(c.bass + offset), kBass, row % 4 == 0 ? volume : volume * 7 / 8);
  }
}

constexpr const char* kDrive = "R . R . O . R . R . R . O . F . ";
constexpr const char* kGrooveBass = "R . . R . . O . . R . F . R O . ";
constexpr const char* kPulseBass = "R . . . R . . . R . . . R . . . ";
constexpr const char* kWholeBass = "R . . . . . . . . . . . . . . . ";

void stab(Score& s, int bar, int row, const Chord& c, int volume) {
  const int channels[3] = {kStabChannel0, kStabChannel1, kStabChannel2};
  // The pad voicing an octave up, so stabs follow the chord table without notes of their own.
  for (int k = 0; k < 3; ++k) s.play(bar, row, channels[k], static_cast<std::uint8_t>(c.pad[static_cast<std::size_t>(k)] + 12), kStab, volume);
}

// An arpeggio contour: for each row, which of the chord's five arpeggio notes plays
// (0 lowest), or -1 for a rest.
using Contour = std::array<int, kRows>;

constexpr Contour kArpClimb = {0, 1, 2, 3, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4, 3, 2};
// The even rows move through the lower notes and the top one while note 3 comes back on every odd
// row. The turn variant keeps the first half and breaks the pattern in the second, to mark the end
// of a phrase.
constexpr Contour kArpPedal = {0, 3, 1, 3, 2, 3, 4, 3, 0, 3, 1, 3, 2, 3, 4, 3};
constexpr Contour kArpPedalTurn = {0, 3, 1, 3, 2, 3, 4, 3, 4, 2, 3, 1, 2, 0, 1, 2};
constexpr Contour kArpDrive = {0, 2, 4, 2, 1, 3, 4, 3, 0, 2, 4, 2, 1, 3, 4, 1};
constexpr Contour kArpBroken = {0, -1, 2, -1, 4, -1, 3, -1, 1, -1, 3, -1, 4, -1, 2, -1};
constexpr Contour kArpBrokenTurn = {4, -1, 2, -1, 3, -1, 1, -1, 2, -1, 0, -1, 1, -1, 3, -1};
// Runs of five against beats of four rows, so the louder notes on rows 0, 4, 8 and 12 fall on
// steps 0, 4, 3 and 2. The sixteenth entry fills the bar.
constexpr Contour kArpFives = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 2};
constexpr Contour kArpFivesDown = {4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 2};
constexpr Contour kArpSkip = {0, -1, 2, 4, -1, 2, 3, -1, 0, -1, 2, 4, -1, 3, 1, -1};
constexpr Contour kArpFall = {4, 3, 2, 1, 0, 1, 2, 3, 4, 2, 3, 1, 2, 0, 1, -1};

void arpeggio(Score& s, int bar, const Chord& c, int volume, const Contour& contour) {
  for (int row = 0; row < kRows; ++row) {
    const int step = contour[static_cast<std::size_t>(row)];
    // A rest writes no cell at all, so the note before it is not cut off.
    if (step < 0) continue;
    s.play(bar, row, kArpChannel, c.arp[static_cast<std::size_t>(step)], kArp, row % 4 == 0 ? volume : volume * 3 / 4);
  }
}

// A bar of melody: sixteen tokens, a note name, "." to hold, "^" to release; played
// `octaves` higher than written.
void melody(Score& s, int bar, const char* line, int volume, int octaves = 0) {
  std::istringstream tokens(line);
  std::string token;
  // Reading stops after sixteen tokens, and a shorter line leaves the remaining rows untouched.
  for (int row = 0; row < kRows && (tokens >> token); ++row) {
    if (token == ".") continue;
    if (token == "^") {
      s.release(bar, row, kLeadChannel);
      // The echo is released three rows after the lead, matching its delay. From row 13 on this
      // falls in the next bar, for instance row 14 gives row 1, and past the last bar it is
      // dropped.
      if (row + 3 < kRows) s.release(bar, row + 3, kEchoChannel);
      else if (bar + 1 < kBars) s.release(bar + 1, row + 3 - kRows, kEchoChannel);
      continue;
    }
    const std::uint8_t pitch = static_cast<std::uint8_t>(note(token.c_str()) + 12 * octaves);
    s.play(bar, row, kLeadChannel, pitch, kLead, volume);
    // A tracker echo: the same note three rows later, softer, on the other side.
    const int echoRow = row + 3;
    // Echoes carried over the bar line use rows 0 to 2 of the next bar, while that bar's own
    // echoes begin at row 3, so the two never overwrite each other. The volume is two fifths: 44
    // gives 17.
    if (echoRow < kRows) s.play(bar, echoRow, kEchoChannel, pitch, kLead, volume * 2 / 5);
    else if (bar + 1 < kBars) s.play(bar + 1, echoRow - kRows, kEchoChannel, pitch, kLead, volume * 2 / 5);
  }
}

// The first half's own line, low and unhurried, over Am F C G, and its answer.
const char* const kLineA[4] = {
    "A-4 . . . . . C-5 . E-5 . . . D-5 . C-5 .",
    "C-5 . . . . . A-4 . F-4 . . . A-4 . C-5 .",
    "E-5 . . . G-5 . . . E-5 . D-5 . C-5 . . .",
    "D-5 . . . . . . . B-4 . . . D-5 . G-5 .",
};
const char* const kLineB[4] = {
    "E-5 . . . D-5 . E-5 . A-5 . . . G-5 . E-5 .",
    "F-5 . . . E-5 . C-5 . A-4 . . . C-5 . . .",
    "G-5 . . . E-5 . . . C-5 . D-5 . E-5 . . .",
    "D-5 . . . . . . . B-4 . . . ^ . . . .",
};
// The release matters wherever the melody pauses afterwards, since a lead note otherwise sounds on
// until the next one.
const char* const kLineLift = "D-5 . . . . . . . B-4 . . . ^ . . .";
// Long notes over the flare scenes' Fmaj7 G Em7 Am7.
const char* const kLineFlares[4] = {
    "A-5 . . . . . . . G-5 . . . E-5 . . .",
    "D-5 . . . . . . . B-4 . . . D-5 . . .",
    "E-5 . . . . . . . G-5 . . . B-5 . . .",
    "A-5 . . . . . . . . . . . ^ . . .",
};
const char* const kLineFlaresHigh[4] = {
    "C-6 . . . . . . . B-5 . . . A-5 . G-5 .",
    "B-5 . . . . . . . D-5 . . . G-5 . . .",
    "G-5 . . . . . . . E-5 . . . D-5 . E-5 .",
    "E-5 . . . . . . . ^ . . . . . . .",
};

// The climax's theme.
const char* const kThemeA[4] = {
    "E-5 . . . A-5 . . . B-5 . C-6 . B-5 . A-5 .",
    "C-6 . . . . . A-5 . F-5 . A-5 . C-6 . D-6 .",
    "E-6 . . . D-6 . C-6 . G-5 . . . C-6 . D-6 .",
    "B-5 . . . . . . . G-5 . A-5 . B-5 . D-6 .",
};
const char* const kThemeB[4] = {
    "E-6 . . . D-6 . C-6 . B-5 . C-6 . A-5 . . .",
    "A-5 . C-6 . F-6 . E-6 . C-6 . . . A-5 . C-6 .",
    "G-6 . . . E-6 . D-6 . C-6 . D-6 . E-6 . G-6 .",
    "D-6 . . . B-5 . . . G-5 . . . ^ . . .",
};
// Two bars over F and G that close the climax. The second is used again over the G in bar 94.
const char* const kThemeTurn[2] = {
    "A-5 . C-6 . D-6 . F-6 . E-6 . D-6 . C-6 . A-5 .",
    "B-5 . . . D-6 . . . G-6 . . . ^ . . .",
};

// Fills the score section by section. Sections may overwrite cells set earlier, so pads come
// first, and within a bar the fill follows the drums.
void compose(Score& s) {
  const std::vector<Chord> chords = harmony();
  auto chordOf = [&chords](int bar) -> const Chord& { return chords[static_cast<std::size_t>(bar)]; };

  // Global volume stays where it was last set, and the closing fade leaves it at 8. Setting it on
  // the first row restores full level when the order list restarts from 0.
  s.effect(0, 0, kControlChannel, kEffectGlobalVolume, 64);

  // Pads: a chord is struck where the voicing changes and held while it stays; where
  // the section's level changes under a held chord, only the volume follows.
  auto padLevel = [](int bar) {
    if (bar < 2) return 40;
    if (bar >= 39 && bar <= 52) return 40;
    if (bar == 38 || bar >= 87) return 42;
    return 30;
  };
  const int padChannels[3] = {kPadChannel0, kPadChannel1, kPadChannel2};
  auto padChord = [&](int bar, int row, const Chord& c, int level) {
    for (int k = 0; k < 3; ++k) s.play(bar, row, padChannels[k], c.pad[static_cast<std::size_t>(k)], kPad, level);
  };
  for (int bar = 0; bar < kBars; ++bar) {
    // Only the pad notes are compared, not the chord names, so G to Em7 in bars 52 to 53 is held
    // and just drops from 40 to 30.
    if (bar == 0 || chordOf(bar).pad != chordOf(bar - 1).pad) padChord(bar, 0, chordOf(bar), padLevel(bar));
    else if (padLevel(bar) != padLevel(bar - 1))
      for (int channel : padChannels) s.volume(bar, 0, channel, padLevel(bar));
  }
  // Intro: the held pad swells in from silence over two bars.
  for (int step = 0; step < 2 * kRows; ++step) {
    // Goes from 4 at step 0 to 4 + 31 * 36 / 31 = 40 at step 31, the level padLevel() gives these
    // bars. It must run after the pad loop, which puts 40 on row 0 and would otherwise start the
    // swell at full level.
    const int v = 4 + step * 36 / (2 * kRows - 1);
    for (int channel : padChannels) s.volume(step / kRows, step % kRows, channel, v);
  }
  s.play(0, 0, kRiserChannel, note("C-4"), kRiser, 22);
  s.play(1, 8, kCymbalChannel, note("C-4"), kOpenHat, 28);
  // Breath: suspension resolving on the half bar.
  padChord(38, 8, chord("E"), 42);
  s.play(38, 0, kBassChannel, chord("E").bass, kBass, 40);
  s.play(38, 0, kCymbalChannel, note("C-4"), kCrash, 40);

  // Logo: a hit on every letter, the chord of the bar stabbed over kick and cymbal.
  for (int letter = 0; letter < 7; ++letter) {
    const int bar = 2 + letter / 2, row = letter % 2 * 8;
    s.play(bar, row, kKickChannel, note("C-4"), kKick, 64);
    s.play(bar, row, kCymbalChannel, note("C-4"), kCrash, letter % 2 == 0 ? 48 : 36);
    s.play(bar, row, kBassChannel, chordOf(bar).bass, kBass, 56);
    stab(s, bar, row, chordOf(bar), 50);
    // Answers the letters on row 8 with a snare on row 12, and the seventh letter, alone in bar 5,
    // with one on row 4.
    if (row == 8 || letter == 6) s.play(bar, row + 4, kSnareChannel, note("C-4"), kSnare, 30);
  }
  for (int bar = 4; bar < 6; ++bar) hats(s, bar, 40, false);
  // The hold after the logo: the beat gathers for the tunnel.
  drums(s, 6, Beat::Pulse);
  bassLine(s, 6, chordOf(6), kDrive, 40);
  drums(s, 7, Beat::Pulse);
  bassLine(s, 7, chordOf(7), kDrive, 44);
  fill(s, 7, 8);
  s.play(6, 0, kRiserChannel, note("C-4"), kRiser, 34);

  // Tunnel: full beat, crash at every change of scene, fills before the next one; the
  // first half's line enters with the title and the arpeggio after it.
  for (int bar = 8; bar < 28; ++bar) {
    drums(s, bar, Beat::Full);
    bassLine(s, bar, chordOf(bar), kDrive, 48);
    // The section starts at bar 8, so bars where bar % 4 is 3 end a four-bar phrase and get the
    // turn.
    if (bar >= 16) arpeggio(s, bar, chordOf(bar), bar < 20 ? 24 : 30, bar % 4 == 3 ? kArpPedalTurn : kArpPedal);
    if ((bar - 8) % 4 == 0) crash(s, bar);
    // Runs after drums() so that the fill's rising hits replace the snare on row 12. The last bar
    // of the section gets a longer fill from row 8.
    if ((bar - 8) % 4 == 3) fill(s, bar, bar == 27 ? 8 : 12);
    if (bar >= 20 && bar % 2 == 0) stab(s, bar, 14, chordOf(bar), 32);
    // The line starts at bar 12, where the four-chord cycle begins again on Am, so each entry of
    // kLineA meets the chord it was written for.
    const int i = bar - 12;
    if (i >= 0 && i < 8) melody(s, bar, kLineA[i % 4], i < 4 ? 38 : 42);
    else if (i >= 8 && i < 12) melody(s, bar, kLineB[i - 8], 44);
    else if (i >= 12 && i < 15) melody(s, bar, kLineA[i - 12], 44, 1);
    else if (i == 15) melody(s, bar, kLineLift, 44, 1);
  }

  // Cards: a build-up of ever denser snares over a four-to-the-floor pulse.
  for (int bar = 28; bar < 34; ++bar) {
    drums(s, bar, Beat::Pulse);
    bassLine(s, bar, chordOf(bar), kPulseBass, 46);
    // Snares every fourth row in bar 28, every second in bars 29 and 30, and on every row from bar
    // 31.
    const int step = bar < 29 ? 4 : bar < 31 ? 2 : 1;
    for (int row = 0; row < kRows; row += step) {
      // One ramp across all six bars, from 20 on the first row to 20 + 95 * 40 / 96 = 59 on the
      // last.
      const int v = 20 + ((bar - 28) * kRows + row) * 40 / (6 * kRows);
      s.play(bar, row, kSnareChannel, note("C-4"), kSnare, v);
    }
    stab(s, bar, 0, chordOf(bar), 44);
  }
  s.play(32, 0, kRiserChannel, note("C-4"), kRiser, 44);
  for (int bar = 34; bar < 38; ++bar) {
    drums(s, bar, Beat::Full);
    bassLine(s, bar, chordOf(bar), kDrive, 50);
    arpeggio(s, bar, chordOf(bar), 30, kArpDrive);
    melody(s, bar, kLineB[bar - 34], 46);
    if (bar == 34) crash(s, bar, 54);
  }
  // Stands after the loop, so it replaces both snare hits that the full beat put in bar 37.
  fill(s, 37, 4);

  // Flares: the breakdown with the arpeggio in front, the beat returning by halves and
  // the line in long notes above.
  for (int bar = 39; bar < 57; ++bar) {
    const Chord& c = chordOf(bar);
    // This section starts at bar 39, so its four-bar phrases end where bar % 4 is 2, as in bars 42
    // and 46.
    const Contour& broken = bar % 4 == 2 ? kArpBrokenTurn : kArpBroken;
    if (bar < 43) {
      arpeggio(s, bar, c, 42, bar % 4 == 2 ? kArpClimb : broken);
      bassLine(s, bar, c, kWholeBass, 36);
    } else if (bar < 47) {
      arpeggio(s, bar, c, 40, broken);
      hats(s, bar, 48, false);
      s.play(bar, 12, kClapChannel, note("C-4"), kClap, 40);
      bassLine(s, bar, c, kPulseBass, 40);
    } else if (bar < 49) {
      arpeggio(s, bar, c, 44, kArpClimb);
      bassLine(s, bar, c, kWholeBass, 34);
    } else if (bar < 53) {
      arpeggio(s, bar, c, 38, kArpClimb);
      drums(s, bar, Beat::Half);
      bassLine(s, bar, c, kPulseBass, 46);
    } else if (bar < 55) {
      arpeggio(s, bar, c, 36, kArpFives);
      drums(s, bar, Beat::Pulse);
      bassLine(s, bar, c, kDrive, 46);
      // Bar 53 climbs from 22 to 50 on every second row. Bar 54 starts again at 36 on every row
      // and reaches 66 at the end, which play() limits to 64.
      for (int row = 0; row < kRows; row += bar == 53 ? 2 : 1) s.play(bar, row, kSnareChannel, note("C-4"), kSnare, 22 + row * 2 + (bar - 53) * 14);
    } else {
      arpeggio(s, bar, c, 32, kArpFives);
      drums(s, bar, Beat::Full);
      bassLine(s, bar, c, kDrive, 50);
    }
    if (bar >= 43 && bar < 47) melody(s, bar, kLineFlares[bar - 43], 40);
    if (bar >= 47 && bar < 51) melody(s, bar, kLineFlaresHigh[bar - 47], 40);
    if (bar == 39 || bar == 43 || bar == 49 || bar == 55) crash(s, bar, 40);
  }
  s.play(53, 0, kRiserChannel, note("C-4"), kRiser, 46);
  fill(s, 56, 8);

  // Feedback: the climax, the theme on top of everything.
  for (int bar = 57; bar < 71; ++bar) {
    const Chord& c = chordOf(bar);
    drums(s, bar, Beat::Full);
    bassLine(s, bar, c, kDrive, 50);
    // Counts from the start of the climax; the loop's 14 bars are two four-bar halves of the
    // theme, the first half once more and the two-bar turn, so a longer loop would run past
    // kThemeTurn.
    const int i = bar - 57;
    arpeggio(s, bar, c, 24, i % 4 == 3 ? kArpFivesDown : kArpFives);
    if (i < 4) melody(s, bar, kThemeA[i], 50);
    else if (i < 8) melody(s, bar, kThemeB[i - 4], 52);
    else if (i < 12) melody(s, bar, kThemeA[i - 8], 54);
    else melody(s, bar, kThemeTurn[i - 12], 54);
    if (i % 4 == 0) crash(s, bar, 50);
    if (i % 4 == 3 || bar == 70) fill(s, bar, bar == 70 ? 8 : 12);
  }
  s.release(71, 0, kLeadChannel);

  // Tunnel again: the groove, with off-beat stabs.
  for (int bar = 71; bar < 87; ++bar) {
    const Chord& c = chordOf(bar);
    drums(s, bar, Beat::Groove);
    bassLine(s, bar, c, kGrooveBass, 52);
    // Phrases count from bar 71 here, so bar % 4 == 2 picks the last bar of each four.
    arpeggio(s, bar, c, bar < 79 ? 26 : 32, bar % 4 == 2 ? kArpClimb : kArpSkip);
    stab(s, bar, 6, c, 34);
    stab(s, bar, 14, c, 30);
    if ((bar - 71) % 8 == 0) crash(s, bar, 48);
    if (bar == 78 || bar == 86) fill(s, bar, 12);
  }

  // End: a held chord on black, then the theme returns and fades.
  crash(s, 87, 50);
  s.play(87, 0, kKickChannel, note("C-4"), kKick, 60);
  s.play(87, 0, kBassChannel, chordOf(87).bass, kBass, 44);
  for (int bar = 88; bar < kBars; ++bar) {
    const Chord& c = chordOf(bar);
    drums(s, bar, Beat::Reprise);
    bassLine(s, bar, c, kPulseBass, 44);
    arpeggio(s, bar, c, 28, kArpFall);
    const int i = bar - 88;
    // The bars are chosen to suit the shortened harmony Am F C G Am F G Am, which is why the
    // second half skips to kThemeTurn[1] for its G.
    if (i < 4) melody(s, bar, kThemeA[i], 46);
    else if (i == 4) melody(s, bar, kThemeB[0], 46);
    else if (i == 5) melody(s, bar, kThemeB[1], 46);
    else if (i == 6) melody(s, bar, kThemeTurn[1], 46);
    else melody(s, bar, "A-5 . . . . . . . . . . . . . . .", 44);
  }
  crash(s, 88, 44);
  // The fade: global volume down to an eighth over the last eight bars.
  int previous = 64;
  for (int step = 0; step < 8 * kRows; ++step) {
    const int value = 64 - step * 56 / (8 * kRows - 1);
    // Writes a command only when the whole number changes. The first comes at step 3, where 3 * 56
    // / 127 reaches 1 and the level becomes 63; the last row arrives at 8.
    if (value != previous) s.effect(88 + step / kRows, step % kRows, kControlChannel, kEffectGlobalVolume, value);
    previous = value;
  }

  // The scene script.
  for (const Cue& cue : script()) s.effect(cue.bar, cue.row, kSyncChannel, xm::kEffectSync, cue.code);
}

}  // namespace

xm::Module composeModule() {
  xm::Module module;
  module.name = "Vantrelle";
  module.channels = kChannelCount;
  // Six ticks a row at 125 BPM, with a tick of 2.5 / 125 s, make a row 120 ms, a bar 1.92 s and
  // the 96 bars about 184 s.
  module.speed = 6;
  module.bpm = 125;
  module.instruments = synthesiseInstruments();
  Score score(module.instruments);
  compose(score);
  module.patterns = score.take();
  // Every bar has its own pattern with the same number, so the order list simply counts up. An
  // order entry is one byte.
  for (int bar = 0; bar < kBars; ++bar) module.orders.push_back(static_cast<std::uint8_t>(bar));
  module.restartPosition = 0;
  return module;
}

// The ranges follow one another without gaps up to kBars. They are typed in separately from the
// loops in compose(), and nothing checks that they agree.
std::vector<SongSection> songSections() {
  return {{"intro", 0, 2},    {"logo", 2, 6},     {"gather", 6, 8},    {"tunnel", 8, 28},    {"cards", 28, 38},
          {"breath", 38, 39}, {"flares", 39, 57}, {"feedback", 57, 71}, {"groove", 71, 87}, {"end", 87, kBars}};
}

// Lists every channel that plays notes; sync and control are left out because they carry only
// commands.
std::vector<SongPart> songParts() {
  return {{"kick", {kKickChannel}},
          {"snare", {kSnareChannel}},
          {"clap", {kClapChannel}},
          {"hats", {kHatChannel}},
          {"cymbal", {kCymbalChannel}},
          {"bass", {kBassChannel}},
          {"pad", {kPadChannel0, kPadChannel1, kPadChannel2}},
          {"arpeggio", {kArpChannel}},
          {"lead", {kLeadChannel}},
          {"echo", {kEchoChannel}},
          {"stabs", {kStabChannel0, kStabChannel1, kStabChannel2}},
          {"riser", {kRiserChannel}}};
}

}  // namespace datagen
