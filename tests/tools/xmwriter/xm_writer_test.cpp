// Modules built with the XM writer, read back through libopenmpt: structure, pattern
// cells (the synchronisation command W among them), instruments, samples, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.hpp"
#include "xmwriter/xm_writer.hpp"

namespace {

using openmpt::module;

std::unique_ptr<module> loadBack(const xm::Module& m) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(xm::encode(m, bytes, &error)) << error;
  return std::make_unique<module>(bytes);
}

xm::Sample squareWave8(std::size_t frames) {
  xm::Sample s;
  for (std::size_t i = 0; i < frames; ++i) s.data8.push_back(static_cast<std::int8_t>((i / 16) % 2 ? 100 : -100));
  s.loopMode = xm::LoopMode::Forward;
  s.loopStart = 0;
  s.loopLength = static_cast<std::uint32_t>(frames);
  return s;
}

// Two orders over three patterns, four channels, one instrument, a few cells of each kind.
xm::Module smallSong() {
  xm::Module m;
  m.name = "small song";
  m.channels = 4;
  m.speed = 5;
  m.bpm = 140;
  m.restartPosition = 1;
  m.patterns = {xm::Pattern(16, 4), xm::Pattern(32, 4), xm::Pattern(8, 4)};
  m.orders = {0, 2, 1, 2};
  xm::Instrument ins;
  ins.name = "square";
  ins.samples.push_back(squareWave8(64));
  m.instruments.push_back(ins);
  xm::Cell& first = m.patterns[0].at(0, 0);
  first.note = xm::noteNumber("C-4");
  first.instrument = 1;
  first.volume = 0x10 + 48;
  m.patterns[0].at(4, 3).effect = xm::kEffectSync;
  m.patterns[0].at(4, 3).parameter = 33;
  m.patterns[2].at(7, 1).effect = xm::kEffectSync;
  m.patterns[2].at(7, 1).parameter = 65;
  // Every field set: stored unpacked.
  xm::Cell& full = m.patterns[1].at(31, 2);
  full = {xm::noteNumber("A#6"), 1, 0x10 + 64, 4, 0x37};
  return m;
}

TEST(XmWriter, HeaderAndOrderListReadBack) {
  const auto mod = loadBack(smallSong());
  EXPECT_EQ(mod->get_metadata("type"), "xm");
  EXPECT_EQ(mod->get_metadata("title"), "small song");
  EXPECT_EQ(mod->get_metadata("tracker"), "Vantrelle xmwriter");
  EXPECT_EQ(mod->get_num_channels(), 4);
  EXPECT_EQ(mod->get_num_patterns(), 3);
  EXPECT_EQ(mod->get_num_instruments(), 1);
  EXPECT_EQ(mod->get_num_samples(), 1);
  ASSERT_EQ(mod->get_num_orders(), 4);
  const std::vector<int> expectedOrders = {0, 2, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mod->get_order_pattern(i), expectedOrders[static_cast<std::size_t>(i)]);
  EXPECT_EQ(mod->get_pattern_num_rows(0), 16);
  EXPECT_EQ(mod->get_pattern_num_rows(1), 32);
  EXPECT_EQ(mod->get_pattern_num_rows(2), 8);
  EXPECT_EQ(mod->get_current_speed(), 5);
  EXPECT_EQ(mod->get_current_tempo(), 140);
  EXPECT_EQ(mod->get_instrument_names().at(0), "square");
}

TEST(XmWriter, HeaderFieldsLibopenmptDoesNotShow) {
  std::vector<std::uint8_t> bytes;
  xm::Module m = smallSong();
  ASSERT_TRUE(xm::encode(m, bytes));
  auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  EXPECT_EQ(u16(58), 0x0104);  // version
  EXPECT_EQ(u16(66), 1);       // restart position
  EXPECT_EQ(u16(74), 1);       // linear frequency table
  m.linearFrequencies = false;
  ASSERT_TRUE(xm::encode(m, bytes));
  EXPECT_EQ(u16(74), 0);
}

TEST(XmWriter, SyncCommandReadsBackAsWWithItsParameter) {
  const auto mod = loadBack(smallSong());
  EXPECT_EQ(mod->format_pattern_row_channel_command(0, 4, 3, module::command_effect), "W");
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 4, 3, module::command_parameter), 33);
  EXPECT_EQ(mod->format_pattern_row_channel_command(2, 7, 1, module::command_effect), "W");
  EXPECT_EQ(mod->get_pattern_row_channel_command(2, 7, 1, module::command_parameter), 65);
  // A neighbouring empty cell carries no effect.
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 4, 2, module::command_effect), 0);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 5, 3, module::command_parameter), 0);
}

TEST(XmWriter, PackedAndUnpackedCellsReadBack) {
  const auto mod = loadBack(smallSong());
  // libopenmpt counts notes one octave higher than FastTracker 2 names them.
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 0, module::command_note), xm::noteNumber("C-4") + 12);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 0, module::command_instrument), 1);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 0, module::command_volume), 48);
  EXPECT_EQ(mod->format_pattern_row_channel_command(0, 0, 0, module::command_note), "C-5");
  EXPECT_EQ(mod->format_pattern_row_channel_command(1, 31, 2, module::command_note), "A#7");
  EXPECT_EQ(mod->get_pattern_row_channel_command(1, 31, 2, module::command_instrument), 1);
  EXPECT_EQ(mod->get_pattern_row_channel_command(1, 31, 2, module::command_volume), 64);
  EXPECT_EQ(mod->format_pattern_row_channel_command(1, 31, 2, module::command_effect), "4");
  EXPECT_EQ(mod->get_pattern_row_channel_command(1, 31, 2, module::command_parameter), 0x37);
  // The cell after the unpacked one is still read in step (last cell of the pattern).
  EXPECT_EQ(mod->get_pattern_row_channel_command(1, 31, 3, module::command_note), 0);
}

TEST(XmWriter, KeyOffAndEffectLettersReadBack) {
  xm::Module m = smallSong();
  m.patterns[2].at(0, 0).note = xm::kNoteKeyOff;
  m.patterns[2].at(1, 0) = {0, 0, 0, xm::kEffectSetSpeed, 0x80};
  m.patterns[2].at(2, 0) = {0, 0, 0, xm::kEffectPatternBreak, 0x00};
  const auto mod = loadBack(m);
  EXPECT_EQ(mod->format_pattern_row_channel_command(2, 0, 0, module::command_note), "===");
  EXPECT_EQ(mod->format_pattern_row_channel_command(2, 1, 0, module::command_effect), "F");
  EXPECT_EQ(mod->get_pattern_row_channel_command(2, 1, 0, module::command_parameter), 0x80);
  EXPECT_EQ(mod->format_pattern_row_channel_command(2, 2, 0, module::command_effect), "D");
}

// Renders a few thousand frames of one note and returns the peak absolute value.
float peakOfNote(const xm::Module& m) {
  const auto mod = loadBack(m);
  std::vector<float> out(2 * 4800);
  const std::size_t got = mod->read_interleaved_stereo(48000, 4800, out.data());
  float peak = 0.0f;
  for (std::size_t i = 0; i < 2 * got; ++i) peak = std::max(peak, std::fabs(out[i]));
  return peak;
}

xm::Module oneNote(xm::Sample sample) {
  xm::Module m;
  m.channels = 2;
  m.patterns = {xm::Pattern(4, 2)};
  m.orders = {0};
  xm::Instrument ins;
  ins.samples.push_back(std::move(sample));
  m.instruments.push_back(ins);
  m.patterns[0].at(0, 0) = {xm::noteNumber("C-4"), 1, 0, 0, 0};
  return m;
}

TEST(XmWriter, SampleDataOfBothWidthsSoundsAndSilenceStaysSilent) {
  xm::Sample loud16;
  for (int i = 0; i < 2000; ++i) loud16.data16.push_back(static_cast<std::int16_t>(i % 40 < 20 ? 30000 : -30000));
  loud16.loopMode = xm::LoopMode::PingPong;
  loud16.loopStart = 100;
  loud16.loopLength = 1900;
  EXPECT_GT(peakOfNote(oneNote(loud16)), 0.1f);
  EXPECT_GT(peakOfNote(oneNote(squareWave8(256))), 0.1f);
  xm::Sample silent;
  silent.data16.assign(2000, 0);
  EXPECT_EQ(peakOfNote(oneNote(silent)), 0.0f);
}

TEST(XmWriter, DeltaCodingIsExact) {
  // A ramp that wraps through the full range in both widths: any delta error shows up
  // as a wrong value after the wrap.
  xm::Sample s16;
  for (int i = 0; i < 70000; i += 7) s16.data16.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 13)));
  xm::Module m = oneNote(s16);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(xm::encode(m, bytes));
  const std::size_t dataStart = bytes.size() - 2 * s16.data16.size();
  std::int16_t value = 0;
  for (std::size_t i = 0; i < s16.data16.size(); ++i) {
    const auto delta = static_cast<std::uint16_t>(bytes[dataStart + 2 * i] | (bytes[dataStart + 2 * i + 1] << 8));
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) + delta));
    ASSERT_EQ(value, s16.data16[i]) << "frame " << i;
  }
  xm::Sample s8;
  for (int i = 0; i < 600; ++i) s8.data8.push_back(static_cast<std::int8_t>(static_cast<std::uint8_t>(i * 37)));
  ASSERT_TRUE(xm::encode(oneNote(s8), bytes));
  std::uint8_t v8 = 0;
  for (std::size_t i = 0; i < s8.data8.size(); ++i) {
    v8 = static_cast<std::uint8_t>(v8 + bytes[bytes.size() - s8.data8.size() + i]);
    ASSERT_EQ(static_cast<std::int8_t>(v8), s8.data8[i]) << "frame " << i;
  }
}

TEST(XmWriter, SampleAndInstrumentPropertiesReadBack) {
  xm::Sample s = squareWave8(128);
  s.name = "sq";
  s.volume = 32;
  s.panning = 200;
  s.relativeNote = -12;
  s.finetune = 16;
  xm::Module m = oneNote(s);
  m.instruments[0].name = "env";
  m.instruments[0].fadeout = 2048;
  xm::Envelope& env = m.instruments[0].volumeEnvelope;
  env.enabled = true;
  env.points = {{0, 64}, {10, 32}, {40, 0}};
  env.sustain = true;
  env.sustainPoint = 1;
  env.loop = true;
  env.loopStart = 0;
  env.loopEnd = 1;
  const auto mod = loadBack(m);
  EXPECT_EQ(mod->get_sample_names().at(0), "sq");
  EXPECT_EQ(mod->get_instrument_names().at(0), "env");
  // The note still plays (relative note and envelope applied, not rejected).
  std::vector<float> out(2 * 2000);
  EXPECT_EQ(mod->read_interleaved_stereo(48000, 2000, out.data()), 2000u);
}

TEST(XmWriter, EnvelopeShapesTheVolume) {
  // An envelope that falls to 0 at tick 2 and stays there silences the note early;
  // without it the note keeps sounding.
  xm::Module plain = oneNote(squareWave8(256));
  xm::Module shaped = plain;
  shaped.instruments[0].volumeEnvelope.enabled = true;
  shaped.instruments[0].volumeEnvelope.points = {{0, 64}, {2, 0}};
  auto tailPeak = [](const xm::Module& m) {
    const auto mod = loadBack(m);
    std::vector<float> out(2 * 9600);
    mod->read_interleaved_stereo(48000, 9600, out.data());
    float peak = 0.0f;
    for (std::size_t i = 2 * 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    return peak;
  };
  EXPECT_GT(tailPeak(plain), 0.1f);
  EXPECT_LT(tailPeak(shaped), 0.001f);
}

TEST(XmWriter, NoteNames) {
  EXPECT_EQ(xm::noteNumber("C-0"), 1);
  EXPECT_EQ(xm::noteNumber("C-4"), 49);
  EXPECT_EQ(xm::noteNumber("B-7"), 96);
  EXPECT_EQ(xm::noteNumber("H-4"), 0);
  EXPECT_EQ(xm::noteNumber("C-8"), 0);
  EXPECT_EQ(xm::noteNumber("C4"), 0);
  EXPECT_EQ(xm::noteNumber(nullptr), 0);
}

TEST(XmWriter, RefusesDescriptionsAPlayerWouldMisread) {
  struct Case {
    const char* what;
    void (*spoil)(xm::Module&);
  };
  const Case cases[] = {
      {"no orders", [](xm::Module& m) { m.orders.clear(); }},
      {"order to missing pattern", [](xm::Module& m) { m.orders.push_back(9); }},
      {"restart beyond orders", [](xm::Module& m) { m.restartPosition = 4; }},
      {"zero channels", [](xm::Module& m) { m.channels = 0; }},
      {"pattern channel mismatch", [](xm::Module& m) { m.patterns[1] = xm::Pattern(32, 3); }},
      {"too many rows", [](xm::Module& m) { m.patterns[1] = xm::Pattern(257, 4); }},
      {"note above key-off", [](xm::Module& m) { m.patterns[0].at(1, 1).note = 98; }},
      {"missing instrument", [](xm::Module& m) { m.patterns[0].at(1, 1).instrument = 2; }},
      {"effect beyond Z", [](xm::Module& m) { m.patterns[0].at(1, 1).effect = 36; }},
      {"long name", [](xm::Module& m) { m.name = std::string(21, 'x'); }},
      {"bpm too low", [](xm::Module& m) { m.bpm = 31; }},
      {"loop past end", [](xm::Module& m) { m.instruments[0].samples[0].loopLength = 65; }},
      {"both widths", [](xm::Module& m) { m.instruments[0].samples[0].data16 = {1}; }},
      {"volume above 64", [](xm::Module& m) { m.instruments[0].samples[0].volume = 65; }},
      {"envelope ticks not increasing",
       [](xm::Module& m) {
         m.instruments[0].volumeEnvelope.points = {{0, 64}, {5, 10}, {5, 0}};
       }},
      {"sustain beyond points",
       [](xm::Module& m) {
         m.instruments[0].volumeEnvelope.points = {{0, 64}};
         m.instruments[0].volumeEnvelope.sustain = true;
         m.instruments[0].volumeEnvelope.sustainPoint = 1;
       }},
      {"note map to missing sample", [](xm::Module& m) { m.instruments[0].noteSample[40] = 1; }},
  };
  {
    std::string error;
    ASSERT_TRUE(xm::validate(smallSong(), &error)) << error;
  }
  for (const Case& c : cases) {
    xm::Module m = smallSong();
    c.spoil(m);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(xm::encode(m, bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
  }
}

TEST(XmWriter, WriteFileRoundTripsAndReportsUnwritablePath) {
  const std::string path = test_files::scratchPath("xm_writer_roundtrip.xm");
  std::string error;
  ASSERT_TRUE(xm::writeFile(smallSong(), path.c_str(), &error)) << error;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> fromDisk;
  int c;
  while ((c = std::fgetc(f)) != EOF) fromDisk.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  std::vector<std::uint8_t> inMemory;
  ASSERT_TRUE(xm::encode(smallSong(), inMemory));
  EXPECT_EQ(fromDisk, inMemory);
  std::remove(path.c_str());
  EXPECT_FALSE(xm::writeFile(smallSong(), "/nonexistent-dir/x.xm", &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.xm"), std::string::npos);
}

}  // namespace
