// Writes FastTracker 2 extended modules (XM, format version 0x0104) from a plain
// in-memory description: the data generator makes the presentation's music with it and
// the tests make tiny modules carrying synchronisation commands.
//
// Usage: fill an xm::Module (channels, orders, patterns of Cells, instruments with
// Samples and envelopes), then xm::encode() it into bytes or xm::writeFile() it.
// Both check the description first and refuse (returning false with a message) rather
// than write a file a player would misread. Nothing here throws on bad input.
//
// What ends up in the file:
//  - header: module name (20 chars), tracker name (20 chars), version 0x0104, song
//    length, restart position, channel/pattern/instrument counts, the frequency-table
//    flag (linear by default), default speed (ticks per row) and BPM; the order list.
//  - patterns, packed: each cell stores only its non-empty fields behind a flag byte.
//  - instruments: note-to-sample map, volume and panning envelopes (up to 12 points,
//    sustain point, loop), vibrato, fade-out; their samples with loop mode (none,
//    forward, ping-pong), volume, finetune, panning and relative note; sample data
//    8- or 16-bit, delta-coded as the format requires.
//
// Effects are given by their XM number (0-9 for '0'-'9', 10-35 for 'A'-'Z'); the
// synchronisation command is effect W (kEffectSync = 32) with its value in the
// parameter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

inline constexpr std::uint8_t kNoteKeyOff = 97;     // notes 1..96 are C-0..B-7
inline constexpr std::uint8_t kEffectSync = 32;      // 'W'
inline constexpr std::uint8_t kEffectSetSpeed = 15;  // 'F': below 32 speed, else BPM
inline constexpr std::uint8_t kEffectPositionJump = 11;  // 'B'
inline constexpr std::uint8_t kEffectPatternBreak = 13;  // 'D'
inline constexpr int kMaxChannels = 32;
inline constexpr int kMaxEnvelopePoints = 12;
inline constexpr int kMaxSamplesPerInstrument = 16;

// Returns the XM note number of a note name such as "C-4", "F#5" (1..96), 0 if invalid.
std::uint8_t noteNumber(const char* name);

// One pattern cell; zero in a field means "nothing there" (for the volume column,
// values 0x10..0x50 set volume 0..64, higher values are the column's own effects).
struct Cell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t effect = 0;
  std::uint8_t parameter = 0;
};

struct Pattern {
  Pattern() = default;
  Pattern(int rowCount, int channelCount)
      : rows(rowCount), channels(channelCount),
        cells(static_cast<std::size_t>(rowCount > 0 ? rowCount : 0) *
              static_cast<std::size_t>(channelCount > 0 ? channelCount : 0)) {}
  // Caller keeps row < rows and channel < channels.
  Cell& at(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
  const Cell& at(int row, int channel) const {
    return cells[static_cast<std::size_t>(row * channels + channel)];
  }

  int rows = 64;     // 1..256
  int channels = 0;  // must equal Module::channels
  std::vector<Cell> cells;  // rows * channels, row-major
};

struct EnvelopePoint {
  std::uint16_t tick = 0;   // strictly increasing from 0
  std::uint16_t value = 0;  // 0..64
};

struct Envelope {
  bool enabled = false;
  std::vector<EnvelopePoint> points;  // at most 12; at least 1 when enabled
  bool sustain = false;
  std::uint8_t sustainPoint = 0;
  bool loop = false;
  std::uint8_t loopStart = 0;
  std::uint8_t loopEnd = 0;
};

enum class LoopMode : std::uint8_t { None = 0, Forward = 1, PingPong = 2 };

// A sample holds either 8-bit or 16-bit frames (exactly one of the two vectors may be
// non-empty; both empty is a silent, zero-length sample). Loop points are in frames.
struct Sample {
  std::string name;  // up to 22 characters
  std::vector<std::int8_t> data8;
  std::vector<std::int16_t> data16;
  LoopMode loopMode = LoopMode::None;
  std::uint32_t loopStart = 0;
  std::uint32_t loopLength = 0;
  std::uint8_t volume = 64;    // 0..64
  std::int8_t finetune = 0;    // -128..127, 1/128 semitone
  std::uint8_t panning = 128;  // 0 left .. 255 right
  std::int8_t relativeNote = 0;  // semitones added to the played note (0: C-4 plays at 8363 Hz)

  bool sixteenBit() const { return !data16.empty(); }
  std::size_t frameCount() const { return sixteenBit() ? data16.size() : data8.size(); }
};

struct Instrument {
  std::string name;  // up to 22 characters
  std::vector<Sample> samples;  // at most 16
  std::array<std::uint8_t, 96> noteSample{};  // sample index (into samples) per note
  Envelope volumeEnvelope;
  Envelope panningEnvelope;
  std::uint8_t vibratoType = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
  std::uint8_t vibratoSweep = 0;
  std::uint8_t vibratoDepth = 0;
  std::uint8_t vibratoRate = 0;
  std::uint16_t fadeout = 0;  // volume lost per tick after key-off, out of 32768
};

struct Module {
  std::string name;                       // up to 20 characters
  std::string trackerName = "Vantrelle xmwriter";  // up to 20 characters
  int channels = 4;                       // 1..32
  int restartPosition = 0;                // order-list index the song loops back to
  bool linearFrequencies = true;
  int speed = 6;                          // ticks per row, 1..31
  int bpm = 125;                          // 32..255
  std::vector<std::uint8_t> orders;       // 1..256 entries, each < patterns.size()
  std::vector<Pattern> patterns;          // 1..256
  std::vector<Instrument> instruments;    // 0..128
};

// Checks the description; on failure returns false and, if error is given, a message.
bool validate(const Module& module, std::string* error = nullptr);

// Encodes the module as XM bytes (out is replaced). False if validate() fails.
bool encode(const Module& module, std::vector<std::uint8_t>& out, std::string* error = nullptr);

// Encodes and writes the module to path. False if it is invalid or the file can't be written.
bool writeFile(const Module& module, const char* path, std::string* error = nullptr);

}  // namespace xm
