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

constexpr int kRows = 16;  // one pattern is one bar of sixteenth notes
constexpr int kBars = 96;
constexpr int kEffectPanning = 8;        // '8': set panning
constexpr int kEffectGlobalVolume = 16;  // 'G': set global volume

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
  const char* name;
  std::uint8_t bass;
  std::array<std::uint8_t, 3> pad;
  std::array<std::uint8_t, 5> arp;
};

Chord chord(const char* name) {
  const std::string n = name;
  if (n == "Am") return {name, note("A-1"), {note("A-3"), note("C-4"), note("E-4")}, {note("A-4"), note("C-5"), note("E-5"), note("A-5"), note("C-6")}};
  if (n == "F") return {name, note("F-1"), {note("A-3"), note("C-4"), note("F-4")}, {note("F-4"), note("A-4"), note("C-5"), note("F-5"), note("A-5")}};
  if (n == "C") return {name, note("C-2"), {note("G-3"), note("C-4"), note("E-4")}, {note("G-4"), note("C-5"), note("E-5"), note("G-5"), note("C-6")}};
  if (n == "G") return {name, note("G-1"), {note("G-3"), note("B-3"), note("D-4")}, {note("G-4"), note("B-4"), note("D-5"), note("G-5"), note("B-5")}};
  if (n == "Dm") return {name, note("D-2"), {note("A-3"), note("D-4"), note("F-4")}, {note("A-4"), note("D-5"), note("F-5"), note("A-5"), note("D-6")}};
  if (n == "Em") return {name, note("E-1"), {note("G-3"), note("B-3"), note("E-4")}, {note("E-4"), note("G-4"), note("B-4"), note("E-5"), note("G-5")}};
  if (n == "Fmaj7") return {name, note("F-1"), {note("A-3"), note("C-4"), note("E-4")}, {note("F-4"), note("A-4"), note("C-5"), note("E-5"), note("A-5")}};
  if (n == "Em7") return {name, note("E-1"), {note("G-3"), note("B-3"), note("D-4")}, {note("E-4"), note("G-4"), note("B-4"), note("D-5"), note("G-5")}};
  if (n == "Am7") return {name, note("A-1"), {note("G-3"), note("C-4"), note("E-4")}, {note("A-4"), note("C-5"), note("E-5"), note("G-5"), note("C-6")}};
  if (n == "Esus4") return {name, note("E-1"), {note("A-3"), note("B-3"), note("E-4")}, {note("E-4"), note("A-4"), note("B-4"), note("E-5"), note("A-5")}};
  return {"E", note("E-1"), {note("G#3"), note("B-3"), note("E-4")}, {note("E-4"), note("G#4"), note("B-4"), note("E-5"), note("G#5")}};
}

// The chord of every bar.
std::vector<Chord> harmony() {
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
  for (const std::string& n : names) chords.push_back(chord(n.c_str()));
  return chords;
}

class Score {
 public:
  Score() : patterns_(kBars, xm::Pattern(kRows, kChannelCount)) {}

  // A note with instrument and volume (0..64); volume < 0 leaves the column empty.
  void play(int bar, int row, int channel, std::uint8_t pitch, int instrument, int volume) {
    xm::Cell& cell = at(bar, row, channel);
    cell.note = pitch;
    cell.instrument = static_cast<std::uint8_t>(instrument);
    cell.volume = volume < 0 ? 0 : static_cast<std::uint8_t>(0x10 + std::clamp(volume, 0, 64));
  }
  void volume(int bar, int row, int channel, int value) {
    at(bar, row, channel).volume = static_cast<std::uint8_t>(0x10 + std::clamp(value, 0, 64));
  }
  void release(int bar, int row, int channel) { at(bar, row, channel).note = xm::kNoteKeyOff; }
  void effect(int bar, int row, int channel, int effect, int parameter) {
    xm::Cell& cell = at(bar, row, channel);
    cell.effect = static_cast<std::uint8_t>(effect);
    cell.parameter = static_cast<std::uint8_t>(parameter);
  }
  bool empty(int bar, int row, int channel) {
    const xm::Cell& c = at(bar, row, channel);
    return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0;
  }
  std::vector<xm::Pattern> take() { return std::move(patterns_); }

 private:
  xm::Cell& at(int bar, int row, int channel) { return patterns_[static_cast<std::size_t>(bar)].at(row, channel); }
  std::vector<xm::Pattern> patterns_;
};

// The scene script: (bar, row, code) in play order.
struct Cue {
  int bar, row, code;
};

std::vector<Cue> script() {
  std::vector<Cue> cues;
  int bar = 2;
  for (int code = 1; code <= 7; ++code) cues.push_back({2 + (code - 1) / 2, (code - 1) % 2 * 8, code});
  bar = 6;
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
  cues.push_back({kBars - 1, kRows - 1, show::kEndCode});
  return cues;
}

// ---------------------------------------------------------------- parts

enum class Beat { None, Hits, Pulse, Full, Half, Groove, Reprise };

void hats(Score& s, int bar, int scale, bool open) {
  for (int row = 0; row < kRows; ++row) {
    const int v = row % 4 == 2 ? 40 : row % 2 == 0 ? 26 : 14;
    if (open && row == 14) s.play(bar, row, kHatChannel, note("C-4"), kOpenHat, 34 * scale / 64);
    else s.play(bar, row, kHatChannel, note("C-4"), kClosedHat, v * scale / 64);
  }
}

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
    const int v = 30 + (row - fromRow) * 30 / std::max(1, kRows - 1 - fromRow);
    s.play(bar, row, kSnareChannel, note("C-4"), kSnare, v);
  }
  s.play(bar, 14, kKickChannel, note("C-4"), kKick, 56);
  s.play(bar, 15, kKickChannel, note("C-4"), kKick, 60);
}

void crash(Score& s, int bar, int volume = 44) { s.play(bar, 0, kCymbalChannel, note("C-4"), kCrash, volume); }

// Bass pattern letters: R root, O octave up, F fifth up, . nothing.
void bassLine(Score& s, int bar, const Chord& c, const char* pattern, int volume) {
  for (int row = 0; row < kRows && pattern[row * 2]; ++row) {
    const char p = pattern[row * 2];
    if (p == '.') continue;
    const int offset = p == 'O' ? 12 : p == 'F' ? 7 : 0;
    s.play(bar, row, kBassChannel, static_cast<std::uint8_t>(c.bass + offset), kBass, row % 4 == 0 ? volume : volume * 7 / 8);
  }
}

constexpr const char* kDrive = "R . R . O . R . R . R . O . F . ";
constexpr const char* kGrooveBass = "R . . R . . O . . R . F . R O . ";
constexpr const char* kPulseBass = "R . . . R . . . R . . . R . . . ";
constexpr const char* kWholeBass = "R . . . . . . . . . . . . . . . ";

void padChord(Score& s, int bar, int row, const Chord& c, int volume) {
  const int channels[3] = {kPadChannel0, kPadChannel1, kPadChannel2};
  for (int k = 0; k < 3; ++k) s.play(bar, row, channels[k], c.pad[static_cast<std::size_t>(k)], kPad, volume);
}

void stab(Score& s, int bar, int row, const Chord& c, int volume) {
  const int channels[3] = {kStabChannel0, kStabChannel1, kStabChannel2};
  for (int k = 0; k < 3; ++k) s.play(bar, row, channels[k], static_cast<std::uint8_t>(c.pad[static_cast<std::size_t>(k)] + 12), kStab, volume);
}

void arpeggio(Score& s, int bar, const Chord& c, int volume) {
  static constexpr int kOrder[kRows] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4, 3, 2};
  for (int row = 0; row < kRows; ++row)
    s.play(bar, row, kArpChannel, c.arp[static_cast<std::size_t>(kOrder[row])], kArp, row % 4 == 0 ? volume : volume * 3 / 4);
}

// A bar of melody: sixteen tokens, a note name, "." to hold, "^" to release.
void melody(Score& s, int bar, const char* line, int volume) {
  std::istringstream tokens(line);
  std::string token;
  for (int row = 0; row < kRows && (tokens >> token); ++row) {
    if (token == ".") continue;
    if (token == "^") {
      s.release(bar, row, kLeadChannel);
      if (row + 3 < kRows) s.release(bar, row + 3, kEchoChannel);
      continue;
    }
    const std::uint8_t pitch = note(token.c_str());
    s.play(bar, row, kLeadChannel, pitch, kLead, volume);
    // A tracker echo: the same note three rows later, softer, on the other side.
    const int echoRow = row + 3;
    if (echoRow < kRows) s.play(bar, echoRow, kEchoChannel, pitch, kLead, volume / 3);
    else if (bar + 1 < kBars) s.play(bar + 1, echoRow - kRows, kEchoChannel, pitch, kLead, volume / 3);
  }
}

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
const char* const kThemeTurn[2] = {
    "A-5 . C-6 . D-6 . F-6 . E-6 . D-6 . C-6 . A-5 .",
    "B-5 . . . D-6 . . . G-6 . . . ^ . . .",
};

void compose(Score& s) {
  const std::vector<Chord> chords = harmony();
  auto chordOf = [&chords](int bar) { return chords[static_cast<std::size_t>(bar)]; };

  // Set-up: panning and full global volume.
  const std::pair<int, int> panning[] = {{kHatChannel, 0xA0}, {kPadChannel0, 0x50}, {kPadChannel1, 0x80}, {kPadChannel2, 0xB0},
                                         {kArpChannel, 0x60}, {kLeadChannel, 0x78}, {kEchoChannel, 0xC0}, {kStabChannel0, 0x58},
                                         {kStabChannel1, 0x80}, {kStabChannel2, 0xA8}, {kCymbalChannel, 0x90}, {kClapChannel, 0x70}};
  for (const auto& [channel, pan] : panning) s.effect(0, 0, channel, kEffectPanning, pan);
  s.effect(0, 0, kControlChannel, kEffectGlobalVolume, 64);

  // Pads: a new chord wherever the harmony changes, at the section's level.
  auto padLevel = [](int bar) {
    if (bar < 2) return 40;
    if (bar >= 39 && bar <= 52) return 40;
    if (bar == 38 || bar >= 87) return 42;
    return 30;
  };
  for (int bar = 0; bar < kBars; ++bar) {
    if (bar == 0 || chordOf(bar).name != chordOf(bar - 1).name || bar == 38 || bar == 39 || bar == 87) padChord(s, bar, 0, chordOf(bar), padLevel(bar));
  }
  // Intro: the pad swells in from silence over two bars.
  for (int step = 0; step < 2 * kRows; ++step) {
    const int v = 4 + step * 36 / (2 * kRows - 1);
    for (int channel : {kPadChannel0, kPadChannel1, kPadChannel2}) s.volume(step / kRows, step % kRows, channel, v);
  }
  s.play(0, 0, kRiserChannel, note("C-4"), kRiser, 22);
  s.play(1, 8, kCymbalChannel, note("C-4"), kOpenHat, 20);
  // Breath: suspension resolving on the half bar.
  padChord(s, 38, 8, chord("E"), 42);
  s.play(38, 0, kBassChannel, chord("E").bass, kBass, 40);
  s.play(38, 0, kCymbalChannel, note("C-4"), kCrash, 40);

  // Logo: a hit on every letter, the chord of the bar stabbed over kick and cymbal.
  for (int letter = 0; letter < 7; ++letter) {
    const int bar = 2 + letter / 2, row = letter % 2 * 8;
    s.play(bar, row, kKickChannel, note("C-4"), kKick, 64);
    s.play(bar, row, kCymbalChannel, note("C-4"), kCrash, letter % 2 == 0 ? 44 : 30);
    s.play(bar, row, kBassChannel, chordOf(bar).bass, kBass, 56);
    stab(s, bar, row, chordOf(bar), 46);
    if (row == 8 || letter == 6) s.play(bar, row + 4, kSnareChannel, note("C-4"), kSnare, 26);
  }
  for (int bar = 4; bar < 6; ++bar) hats(s, bar, 30, false);
  // The hold after the logo: the beat gathers for the tunnel.
  drums(s, 6, Beat::Pulse);
  bassLine(s, 6, chordOf(6), kDrive, 40);
  drums(s, 7, Beat::Pulse);
  bassLine(s, 7, chordOf(7), kDrive, 44);
  fill(s, 7, 8);
  s.play(6, 0, kRiserChannel, note("C-4"), kRiser, 34);

  // Tunnel: full beat, crash at every change of scene, fills before the next one.
  for (int bar = 8; bar < 28; ++bar) {
    drums(s, bar, Beat::Full);
    bassLine(s, bar, chordOf(bar), kDrive, 48);
    if (bar >= 16) arpeggio(s, bar, chordOf(bar), bar < 20 ? 22 : 28);
    if ((bar - 8) % 4 == 0) crash(s, bar);
    if ((bar - 8) % 4 == 3) fill(s, bar, bar == 27 ? 8 : 12);
    if (bar >= 20 && bar % 2 == 0) stab(s, bar, 14, chordOf(bar), 28);
  }

  // Cards: a build-up of ever denser snares over a four-to-the-floor pulse.
  for (int bar = 28; bar < 34; ++bar) {
    drums(s, bar, Beat::Pulse);
    bassLine(s, bar, chordOf(bar), kPulseBass, 46);
    const int step = bar < 29 ? 4 : bar < 31 ? 2 : 1;
    for (int row = 0; row < kRows; row += step) {
      const int v = 20 + ((bar - 28) * kRows + row) * 40 / (6 * kRows);
      s.play(bar, row, kSnareChannel, note("C-4"), kSnare, v);
    }
    stab(s, bar, 0, chordOf(bar), 40);
  }
  s.play(32, 0, kRiserChannel, note("C-4"), kRiser, 44);
  for (int bar = 34; bar < 38; ++bar) {
    drums(s, bar, Beat::Full);
    bassLine(s, bar, chordOf(bar), kDrive, 50);
    arpeggio(s, bar, chordOf(bar), 30);
    if (bar == 34) crash(s, bar, 54);
  }
  fill(s, 37, 4);

  // Flares: the breakdown with the arpeggio in front, the beat returning by halves.
  for (int bar = 39; bar < 57; ++bar) {
    const Chord& c = chordOf(bar);
    if (bar < 43) {
      arpeggio(s, bar, c, 40);
      bassLine(s, bar, c, kWholeBass, 36);
    } else if (bar < 47) {
      arpeggio(s, bar, c, 38);
      hats(s, bar, 40, false);
      s.play(bar, 12, kClapChannel, note("C-4"), kClap, 30);
      bassLine(s, bar, c, kPulseBass, 40);
    } else if (bar < 49) {
      arpeggio(s, bar, c, 44);
      bassLine(s, bar, c, kWholeBass, 34);
    } else if (bar < 53) {
      arpeggio(s, bar, c, 36);
      drums(s, bar, Beat::Half);
      bassLine(s, bar, c, kPulseBass, 46);
    } else if (bar < 55) {
      arpeggio(s, bar, c, 34);
      drums(s, bar, Beat::Pulse);
      bassLine(s, bar, c, kDrive, 46);
      for (int row = 0; row < kRows; row += bar == 53 ? 2 : 1) s.play(bar, row, kSnareChannel, note("C-4"), kSnare, 22 + row * 2 + (bar - 53) * 14);
    } else {
      arpeggio(s, bar, c, 30);
      drums(s, bar, Beat::Full);
      bassLine(s, bar, c, kDrive, 50);
    }
    if (bar == 39 || bar == 43 || bar == 49 || bar == 55) crash(s, bar, 36);
  }
  s.play(53, 0, kRiserChannel, note("C-4"), kRiser, 46);
  fill(s, 56, 8);

  // Feedback: the climax, the lead on top of everything.
  for (int bar = 57; bar < 71; ++bar) {
    const Chord& c = chordOf(bar);
    drums(s, bar, Beat::Full);
    bassLine(s, bar, c, kDrive, 50);
    arpeggio(s, bar, c, 20);
    const int i = bar - 57;
    if (i < 4) melody(s, bar, kThemeA[i], 50);
    else if (i < 8) melody(s, bar, kThemeB[i - 4], 52);
    else if (i < 12) melody(s, bar, kThemeA[i - 8], 54);
    else melody(s, bar, kThemeTurn[i - 12], 54);
    if (i % 4 == 0) crash(s, bar, 48);
    if (i % 4 == 3 || bar == 70) fill(s, bar, bar == 70 ? 8 : 12);
  }
  s.release(71, 0, kLeadChannel);

  // Tunnel again: the groove, with off-beat stabs.
  for (int bar = 71; bar < 87; ++bar) {
    const Chord& c = chordOf(bar);
    drums(s, bar, Beat::Groove);
    bassLine(s, bar, c, kGrooveBass, 52);
    arpeggio(s, bar, c, bar < 79 ? 24 : 30);
    stab(s, bar, 6, c, 30);
    stab(s, bar, 14, c, 26);
    if ((bar - 71) % 8 == 0) crash(s, bar, 46);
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
    arpeggio(s, bar, c, 26);
    const int i = bar - 88;
    if (i < 4) melody(s, bar, kThemeA[i], 46);
    else if (i == 4) melody(s, bar, kThemeB[0], 46);
    else if (i == 5) melody(s, bar, kThemeB[1], 46);
    else if (i == 6) melody(s, bar, kThemeTurn[1], 46);
    else melody(s, bar, "A-5 . . . . . . . . . . . . . . .", 44);
  }
  crash(s, 88, 40);
  // The fade: global volume down to an eighth over the last eight bars.
  int previous = 64;
  for (int step = 0; step < 8 * kRows; ++step) {
    const int value = 64 - step * 56 / (8 * kRows - 1);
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
  module.speed = 6;
  module.bpm = 125;
  module.instruments = synthesiseInstruments();
  Score score;
  compose(score);
  module.patterns = score.take();
  for (int bar = 0; bar < kBars; ++bar) module.orders.push_back(static_cast<std::uint8_t>(bar));
  module.restartPosition = 0;
  return module;
}

}  // namespace datagen
