// Encoding of xm::Module descriptions into FastTracker 2 XM bytes (see xm_writer.hpp).
#include "xmwriter/xm_writer.hpp"

#include <cstdio>
#include <cstring>

namespace xm {
namespace {

// Serialises a module description into the bytes of an XM file. The whole module is validated
// first, and the writers after that rely on it: they narrow counts and values to one or two bytes
// without checking again. Encoding then appends the main header, the patterns and the instruments
// in file order through one little-endian ByteWriter, each instrument followed by its sample
// headers and delta-coded sample data. The size constants must match what the writers emit, since
// they are stored in the file to tell a reader where the next block starts.
constexpr std::uint32_t kHeaderSize = 276;            // counted from the header-size field
constexpr std::uint32_t kPatternHeaderSize = 9;
// Sum of what writeInstrument emits before the sample headers: 29 bytes shared with an empty
// instrument, 4 for the sample header size, 96 for the note map, 2 x 48 for the envelope points,
// 10 for envelope counts, positions and flags, 4 for vibrato, 2 for fadeout and 22 reserved. A
// field added or removed there changes this number.
constexpr std::uint32_t kInstrumentHeaderSize = 263;  // with samples
constexpr std::uint32_t kEmptyInstrumentHeaderSize = 29;
// Three 32-bit lengths, six single bytes and a 22-byte name: 12 + 6 + 22 = 40.
constexpr std::uint32_t kSampleHeaderSize = 40;

// Appends to a vector it only refers to, so the vector must outlive the writer. Wider values are
// built from u8, low byte first, which fixes the byte order on every machine.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v & 0xFFu)); }
  void u16(std::uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFFu);
    u16(v >> 16);
  }
  // Fixed-width text field, padded with zero bytes (callers have checked the length).
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  std::size_t size() const { return out_.size(); }
  // Overwrites two bytes already written. The place is an index, not a pointer, because the vector
  // may have moved as it grew.
  void patchU16(std::size_t at, std::uint32_t v) {
    out_[at] = static_cast<std::uint8_t>(v & 0xFFu);
    out_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Returns false so that a check can record its message and leave in one statement; a caller that
// wants no message passes null.
bool failWith(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

// Points are checked even when the envelope is disabled, because they are written to the file
// either way. Sustain and loop positions are checked only when their flags are set, and with no
// points either flag is refused.
bool validateEnvelope(const Envelope& env, const std::string& where, std::string* error) {
  if (env.points.size() > static_cast<std::size_t>(kMaxEnvelopePoints))
    return failWith(error, where + ": more than 12 envelope points");
  if (env.enabled && env.points.empty()) return failWith(error, where + ": enabled envelope without points");
  for (std::size_t i = 0; i < env.points.size(); ++i) {
    if (env.points[i].value > 64) return failWith(error, where + ": envelope value above 64");
    if (i == 0 && env.points[i].tick != 0) return failWith(error, where + ": envelope must start at tick 0");
    if (i > 0 && env.points[i].tick <= env.points[i - 1].tick)
      return failWith(error, where + ": envelope ticks must increase");
  }
  const std::size_t n = env.points.size();
  if (env.sustain && env.sustainPoint >= n) return failWith(error, where + ": sustain point out of range");
  if (env.loop && (env.loopStart > env.loopEnd || env.loopEnd >= n))
    return failWith(error, where + ": envelope loop out of range");
  return true;
}

bool validateSample(const Sample& s, const std::string& where, std::string* error) {
  if (s.name.size() > 22) return failWith(error, where + ": name longer than 22 characters");
  if (!s.data8.empty() && !s.data16.empty()) return failWith(error, where + ": both 8- and 16-bit data");
  if (s.volume > 64) return failWith(error, where + ": volume above 64");
  const std::size_t frames = s.frameCount();
  const std::size_t bytesPerFrame = s.sixteenBit() ? 2 : 1;
  // Keeps the length in bytes below 2^31: at most 2147483647 frames of 8-bit data or 1073741823 of
  // 16-bit data. The divisions avoid a product that could overflow.
  if (frames > 0xFFFFFFFFu / bytesPerFrame / 2) return failWith(error, where + ": sample too long");
  if (s.loopMode != LoopMode::None) {
    if (s.loopLength == 0) return failWith(error, where + ": loop of length 0");
    // Comparing with what is left after the start avoids overflow in start + length, and the first
    // test keeps the subtraction from wrapping. With 100 frames and a start of 60, a length of 40
    // passes and 41 fails.
    if (s.loopStart > frames || s.loopLength > frames - s.loopStart)
      return failWith(error, where + ": loop beyond the sample's end");
  }
  return true;
}

// Fills a fixed table of two 16-bit values per slot whatever the number of points, with unused
// slots zero; the real count is stored separately by writeInstrument.
void writeEnvelopePoints(ByteWriter& w, const Envelope& env) {
  for (int i = 0; i < kMaxEnvelopePoints; ++i) {
    if (static_cast<std::size_t>(i) < env.points.size()) {
      w.u16(env.points[static_cast<std::size_t>(i)].tick);
      w.u16(env.points[static_cast<std::size_t>(i)].value);
    } else {
      w.u32(0);
    }
  }
}

std::uint32_t envelopeFlags(const Envelope& env) {
  return (env.enabled ? 1u : 0u) | (env.sustain ? 2u : 0u) | (env.loop ? 4u : 0u);
}

void writePattern(ByteWriter& w, const Pattern& p) {
  w.u32(kPatternHeaderSize);
  w.u8(0);  // packing type
  w.u16(static_cast<std::uint32_t>(p.rows));
  const std::size_t sizeAt = w.size();
  w.u16(0);  // packed size, patched below
  const std::size_t dataStart = w.size();
  for (const Cell& c : p.cells) {
    // The high bit tells a flag byte from a plain note, which validate keeps at 97 or below. An
    // empty cell is the single byte 0x80; note 49 with instrument 1 and nothing else becomes 83 31
    // 01. Effect 0 with a parameter sets only the parameter's bit.
    std::uint32_t flags = 0x80u;
    if (c.note != 0) flags |= 0x01u;
    if (c.instrument != 0) flags |= 0x02u;
    if (c.volume != 0) flags |= 0x04u;
    if (c.effect != 0) flags |= 0x08u;
    if (c.parameter != 0) flags |= 0x10u;
    if (flags == 0x9Fu) {
      // Every field present: the unpacked form is one byte shorter.
      w.u8(c.note);
    } else {
      w.u8(flags);
      if (c.note != 0) w.u8(c.note);
    }
    if (c.instrument != 0) w.u8(c.instrument);
    if (c.volume != 0) w.u8(c.volume);
    if (c.effect != 0 || flags == 0x9Fu) w.u8(c.effect);
    if (c.parameter != 0) w.u8(c.parameter);
  }
  // The size is known only once the cells are packed, and it counts their bytes alone, without the
  // 9-byte header.
  w.patchU16(sizeAt, static_cast<std::uint32_t>(w.size() - dataStart));
}

void writeSampleData(ByteWriter& w, const Sample& s) {
  // Delta coding: each value stored as the difference from the one before, wrapping.
  if (s.sixteenBit()) {
    std::uint16_t previous = 0;
    for (std::int16_t v : s.data16) {
      // Unsigned arithmetic lets the difference wrap instead of overflow: going from 32767 to
      // -32768 is stored as 1. Both loops start from 0, so the first value is stored as itself.
      const auto current = static_cast<std::uint16_t>(v);
      w.u16(static_cast<std::uint16_t>(current - previous));
      previous = current;
    }
  } else {
    std::uint8_t previous = 0;
    for (std::int8_t v : s.data8) {
      const auto current = static_cast<std::uint8_t>(v);
      w.u8(static_cast<std::uint8_t>(current - previous));
      previous = current;
    }
  }
}

void writeInstrument(ByteWriter& w, const Instrument& ins) {
  const bool hasSamples = !ins.samples.empty();
  w.u32(hasSamples ? kInstrumentHeaderSize : kEmptyInstrumentHeaderSize);
  w.text(ins.name, 22);
  w.u8(0);  // type
  w.u16(static_cast<std::uint32_t>(ins.samples.size()));
  // Nothing past the sample count is stored for an instrument without samples, which matches the
  // 29 bytes announced above.
  if (!hasSamples) return;
  w.u32(kSampleHeaderSize);
  for (std::uint8_t s : ins.noteSample) w.u8(s);
  writeEnvelopePoints(w, ins.volumeEnvelope);
  writeEnvelopePoints(w, ins.panningEnvelope);
  w.u8(static_cast<std::uint32_t>(ins.volumeEnvelope.points.size()));
  w.u8(static_cast<std::uint32_t>(ins.panningEnvelope.points.size()));
  w.u8(ins.volumeEnvelope.sustainPoint);
  w.u8(ins.volumeEnvelope.loopStart);
  w.u8(ins.volumeEnvelope.loopEnd);
  w.u8(ins.panningEnvelope.sustainPoint);
  w.u8(ins.panningEnvelope.loopStart);
  w.u8(ins.panningEnvelope.loopEnd);
  w.u8(envelopeFlags(ins.volumeEnvelope));
  w.u8(envelopeFlags(ins.panningEnvelope));
  w.u8(ins.vibratoType);
  w.u8(ins.vibratoSweep);
  w.u8(ins.vibratoDepth);
  w.u8(ins.vibratoRate);
  w.u16(ins.fadeout);
  w.zeros(22);  // reserved
  for (const Sample& s : ins.samples) {
    const std::uint32_t bytesPerFrame = s.sixteenBit() ? 2u : 1u;
    const bool looped = s.loopMode != LoopMode::None;
    // Sample and loop lengths are held in frames but stored in bytes, so 1000 frames of 16-bit
    // data give 2000. The loop fields of an unlooped sample are written as 0, since validateSample
    // does not check them.
    w.u32(static_cast<std::uint32_t>(s.frameCount()) * bytesPerFrame);
    w.u32(looped ? s.loopStart * bytesPerFrame : 0u);
    w.u32(looped ? s.loopLength * bytesPerFrame : 0u);
    w.u8(s.volume);
    w.u8(static_cast<std::uint8_t>(s.finetune));
    w.u8(static_cast<std::uint32_t>(s.loopMode) | (s.sixteenBit() ? 0x10u : 0u));
    w.u8(s.panning);
    w.u8(static_cast<std::uint8_t>(s.relativeNote));
    w.u8(0);  // reserved
    w.text(s.name, 22);
  }
  // A second pass is needed because all the sample headers of an instrument come before the data
  // of its first sample.
  for (const Sample& s : ins.samples) writeSampleData(w, s);
}

}  // namespace

// Counts semitones from 1 at "C-0": "A-4" is 4 x 12 + 9 + 1 = 58 and "B-7" is 96. Anything else,
// including flats and lower case, gives 0, which writePattern treats as no note.
std::uint8_t noteNumber(const char* name) {
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name == nullptr || std::strlen(name) != 3) return 0;
  if (name[2] < '0' || name[2] > '7') return 0;
  for (int i = 0; i < 12; ++i) {
    if (name[0] == kNames[i][0] && name[1] == kNames[i][1])
      return static_cast<std::uint8_t>((name[2] - '0') * 12 + i + 1);
  }
  return 0;
}

// Stops at the first fault, so the message names one problem only. Messages count patterns and
// samples from 0 but instruments from 1, as cells do.
bool validate(const Module& m, std::string* error) {
  if (m.name.size() > 20) return failWith(error, "module name longer than 20 characters");
  if (m.trackerName.size() > 20) return failWith(error, "tracker name longer than 20 characters");
  if (m.channels < 1 || m.channels > kMaxChannels) return failWith(error, "channel count outside 1..32");
  if (m.speed < 1 || m.speed > 31) return failWith(error, "speed outside 1..31");
  if (m.bpm < 32 || m.bpm > 255) return failWith(error, "BPM outside 32..255");
  if (m.orders.empty() || m.orders.size() > 256) return failWith(error, "order list must have 1..256 entries");
  if (m.patterns.empty() || m.patterns.size() > 256) return failWith(error, "there must be 1..256 patterns");
  if (m.instruments.size() > 128) return failWith(error, "more than 128 instruments");
  if (m.restartPosition < 0 || static_cast<std::size_t>(m.restartPosition) >= m.orders.size())
    return failWith(error, "restart position outside the order list");
  for (std::uint8_t o : m.orders)
    if (o >= m.patterns.size()) return failWith(error, "order list names a missing pattern");
  for (std::size_t i = 0; i < m.patterns.size(); ++i) {
    const Pattern& p = m.patterns[i];
    const std::string where = "pattern " + std::to_string(i);
    if (p.rows < 1 || p.rows > 256) return failWith(error, where + ": rows outside 1..256");
    if (p.channels != m.channels) return failWith(error, where + ": channel count differs from the module's");
    if (p.cells.size() != static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.channels))
      return failWith(error, where + ": cell count is not rows x channels");
    for (const Cell& c : p.cells) {
      if (c.note > kNoteKeyOff) return failWith(error, where + ": note above 97");
      // Instrument numbers start at 1 and 0 means none, so a number equal to the count is still
      // valid.
      if (c.instrument > m.instruments.size()) return failWith(error, where + ": cell names a missing instrument");
      if (c.effect > 35) return failWith(error, where + ": effect number above 35");
    }
    // The packed size field is 16 bits wide; at worst 5 bytes per cell.
    if (p.cells.size() * 5 > 0xFFFF) return failWith(error, where + ": too large to pack");
  }
  for (std::size_t i = 0; i < m.instruments.size(); ++i) {
    const Instrument& ins = m.instruments[i];
    const std::string where = "instrument " + std::to_string(i + 1);
    if (ins.name.size() > 22) return failWith(error, where + ": name longer than 22 characters");
    if (ins.samples.size() > static_cast<std::size_t>(kMaxSamplesPerInstrument))
      return failWith(error, where + ": more than 16 samples");
    for (std::uint8_t s : ins.noteSample)
      if (!ins.samples.empty() && s >= ins.samples.size())
        return failWith(error, where + ": note map names a missing sample");
    if (!validateEnvelope(ins.volumeEnvelope, where + " volume", error)) return false;
    if (!validateEnvelope(ins.panningEnvelope, where + " panning", error)) return false;
    for (std::size_t s = 0; s < ins.samples.size(); ++s)
      if (!validateSample(ins.samples[s], where + " sample " + std::to_string(s), error)) return false;
  }
  return true;
}

bool encode(const Module& m, std::vector<std::uint8_t>& out, std::string* error) {
  // Cleared before validation, so a refused module leaves the vector empty and not holding an
  // earlier result.
  out.clear();
  if (!validate(m, error)) return false;
  ByteWriter w(out);
  w.text("Extended Module: ", 17);
  w.text(m.name, 20);
  w.u8(0x1A);
  w.text(m.trackerName, 20);
  w.u16(0x0104);
  // The size counts its own four bytes, the eight 16-bit fields and the 256-byte order table: 4 +
  // 16 + 256 = 276.
  w.u32(kHeaderSize);
  w.u16(static_cast<std::uint32_t>(m.orders.size()));
  w.u16(static_cast<std::uint32_t>(m.restartPosition));
  w.u16(static_cast<std::uint32_t>(m.channels));
  w.u16(static_cast<std::uint32_t>(m.patterns.size()));
  w.u16(static_cast<std::uint32_t>(m.instruments.size()));
  w.u16(m.linearFrequencies ? 1u : 0u);
  w.u16(static_cast<std::uint32_t>(m.speed));
  w.u16(static_cast<std::uint32_t>(m.bpm));
  // The table has a fixed length; the order count written earlier tells the padding zeros from
  // real entries for pattern 0.
  for (std::size_t i = 0; i < 256; ++i) w.u8(i < m.orders.size() ? m.orders[i] : 0u);
  for (const Pattern& p : m.patterns) writePattern(w, p);
  for (const Instrument& ins : m.instruments) writeInstrument(w, ins);
  return true;
}

bool writeFile(const Module& m, const char* path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  // Encoding comes before the file is opened, so an invalid module leaves an existing file as it
  // was.
  if (!encode(m, bytes, error)) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return failWith(error, std::string("cannot open ") + path + " for writing");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return failWith(error, std::string("cannot write ") + path);
  return true;
}

}  // namespace xm
