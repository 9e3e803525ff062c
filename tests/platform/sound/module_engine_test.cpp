// The module engine: loading and refusing files, the W scan, row-exact frame positions
// of synchronisation commands across speed and tempo changes, slicing, looping.
#include "platform/module_engine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "tests/platform/sound/sync_modules.hpp"

namespace {

using sync_modules::Mark;

// At 48 kHz a tick lasts 120000 / bpm frames; a row is speed ticks.
constexpr std::uint64_t rowFrames(int speed, int bpm) { return static_cast<std::uint64_t>(speed) * 120000u / static_cast<std::uint64_t>(bpm); }

// Renders whole slices until at least the given number of frames is done and returns the events
// met; the audio is discarded. It can overshoot by up to a slice less one frame: 17280 frames in
// slices of 1000 become 18000. Callers must pick a length whose overshoot reaches no further
// event, and a slice above zero, or the loop would not end.
std::vector<SyncEvent> renderAll(ModuleEngine& engine, std::uint64_t frames, std::size_t slice) {
  std::vector<SyncEvent> events;
  std::vector<std::int16_t> buffer(2 * slice);
  for (std::uint64_t done = 0; done < frames; done += slice) engine.render(buffer.data(), slice, events);
  return events;
}

// Passes the song through the XM encoder, so the engine reads it as it would a file. The bytes are
// gone when this returns, so the tests that render afterwards depend on the engine not needing
// them any more.
bool loadSong(ModuleEngine& engine, const xm::Module& m) {
  std::vector<std::uint8_t> bytes;
  if (!xm::encode(m, bytes)) return false;
  return engine.loadMemory(bytes.data(), bytes.size());
}

TEST(ModuleEngine, ScansEveryWCommand) {
  ModuleEngine engine;
  // A mark is pattern, row, channel and value. The two in pattern 1 are given with row 15 before
  // row 3, to show that the scan reports them in pattern and row order and not in the order they
  // were placed.
  ASSERT_TRUE(loadSong(engine, sync_modules::song({0, 1}, 2, 16, {{0, 0, 1, 1}, {0, 5, 0, 2}, {1, 15, 1, 65}, {1, 3, 0, 0}})));
  const auto& found = engine.syncCommands();
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].pattern, 0);
  EXPECT_EQ(found[0].row, 0);
  EXPECT_EQ(found[0].channel, 1);
  EXPECT_EQ(found[0].value, 1u);
  EXPECT_EQ(found[1].value, 2u);
  // A W with value 0 still counts as a command.
  EXPECT_EQ(found[2].pattern, 1);
  EXPECT_EQ(found[2].row, 3);
  EXPECT_EQ(found[2].value, 0u);
  EXPECT_EQ(found[3].row, 15);
  EXPECT_EQ(found[3].value, 65u);
}

TEST(ModuleEngine, RefusesWhatItCannotLoad) {
  // One engine goes through all the refusals in turn, so the checks at the end also show that none
  // of them left it loaded.
  ModuleEngine engine;
  EXPECT_FALSE(engine.loadFile("/nonexistent/music.xm"));
  EXPECT_NE(engine.error().find("/nonexistent/music.xm"), std::string::npos);
  EXPECT_FALSE(engine.loadFile(nullptr));
  const char garbage[] = "this is not a module at all, just some text that goes on";
  EXPECT_FALSE(engine.loadMemory(garbage, sizeof garbage));
  EXPECT_FALSE(engine.error().empty());
  EXPECT_FALSE(engine.loadMemory(nullptr, 0));
  // A module cut off inside its header.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(xm::encode(sync_modules::song({0}, 1, 8, {}), bytes));
  // Sixty bytes keep the identifying text at the start but end before the header's size field, so
  // the data looks like a module and still cannot be read.
  bytes.resize(60);
  EXPECT_FALSE(engine.loadMemory(bytes.data(), bytes.size()));
  EXPECT_FALSE(engine.loaded());
  EXPECT_FALSE(engine.start(true));
  // The buffer starts at 7 so that the zeros found later must have been written by render: even
  // with nothing loaded it fills all 32 stereo frames with silence, while reporting 0 frames of
  // music.
  std::vector<std::int16_t> out(64, 7);
  std::vector<SyncEvent> events;
  EXPECT_EQ(engine.render(out.data(), 32, events), 0u);
  EXPECT_EQ(out, std::vector<std::int16_t>(64, 0));
  EXPECT_TRUE(events.empty());
}

TEST(ModuleEngine, LoadsFromFile) {
  const std::string path = sync_modules::write(sync_modules::song({0}, 1, 8, {{0, 2, 0, 9}}), "engine_file.xm");
  ModuleEngine engine;
  ASSERT_TRUE(engine.loadFile(path.c_str())) << engine.error();
  ASSERT_TRUE(engine.start(false));
  // A row at speed 6 and 125 BPM lasts 6 * 960 = 5760 frames, so the mark on row 2 is due at
  // 11520, well within the three rows rendered.
  const auto events = renderAll(engine, 3 * rowFrames(6, 125), 1000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 9u);
  EXPECT_EQ(events[0].frame, 2 * rowFrames(6, 125));
  std::remove(path.c_str());
}

// Commands at known rows under several speeds and tempos land on the first frame of
// their row, whatever the slice size.
TEST(ModuleEngine, EventsAtTheFirstFrameOfTheirRow) {
  // One timing to try: ticks a row, tempo and frames a render call.
  struct Case {
    int speed;
    int bpm;
    std::size_t slice;
  };
  // The slices run from one frame to several rows. 255 and 133 BPM do not divide 120000 evenly, so
  // they show whether fractions of a tick build up over the rows.
  const Case cases[] = {{6, 125, 512}, {6, 125, 1}, {3, 150, 4096}, {1, 255, 333}, {31, 32, 10000}, {4, 133, 480}};
  for (const Case& c : cases) {
    ModuleEngine engine;
    ASSERT_TRUE(loadSong(engine, sync_modules::song({0}, 1, 16, {{0, 0, 0, 10}, {0, 1, 1, 11}, {0, 7, 0, 17}, {0, 15, 1, 25}},
                                                    c.speed, c.bpm)));
    ASSERT_TRUE(engine.start(false));
    const std::uint64_t row = rowFrames(c.speed, c.bpm);
    // The row length here serves only to render far enough. Without looping the song stops after
    // its 16 rows, so running past the end adds no events.
    const auto events = renderAll(engine, 16 * row + row / 2, c.slice);
    ASSERT_EQ(events.size(), 4u) << c.speed << "/" << c.bpm;
    const std::uint32_t rows[] = {0, 1, 7, 15};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(events[i].row, rows[i]);
      EXPECT_EQ(events[i].order, 0u);
      EXPECT_EQ(events[i].value, 10u + rows[i]);
      // A tick is a whole number of frames, the fraction dropped.
      const std::uint64_t tick = 120000u / static_cast<std::uint64_t>(c.bpm);
      // The tick must be rounded before it is multiplied. At speed 4 and 133 BPM a tick is 902
      // frames and row 15 starts at 15 * 4 * 902 = 54120; rowFrames, which rounds the whole row to
      // 3609, would put it at 54135.
      EXPECT_EQ(events[i].frame, rows[i] * static_cast<std::uint64_t>(c.speed) * tick)
          << "speed " << c.speed << " bpm " << c.bpm << " slice " << c.slice << " row " << rows[i];
    }
  }
}

// The cheap mixing for timing-only runs finds every row at the same frame, while its
// samples are its own.
TEST(ModuleEngine, TimingOnlyMixingKeepsEveryRowWhereItWas) {
  xm::Module m = sync_modules::song({0, 0}, 1, 12, {{0, 0, 0, 1}, {0, 3, 0, 2}, {0, 9, 0, 3}});
  // A set-speed parameter below 32 changes the ticks a row and one from 32 up changes the tempo,
  // so row 3 sets speed 4 and row 5 sets 140 BPM. Both stay in force when the pattern is played
  // the second time.
  m.patterns[0].at(3, 1) = {0, 0, 0, xm::kEffectSetSpeed, 4};
  m.patterns[0].at(5, 1) = {0, 0, 0, xm::kEffectSetSpeed, 140};
  std::vector<SyncEvent> found[2];
  std::vector<std::int16_t> audio[2];
  const ModuleEngine::Mixing mixings[2] = {ModuleEngine::Mixing::Listening, ModuleEngine::Mixing::TimingOnly};
  for (int i = 0; i < 2; ++i) {
    ModuleEngine engine;
    ASSERT_TRUE(loadSong(engine, m));
    ASSERT_TRUE(engine.start(false, mixings[i]));
    // 96000 frames hold the whole song, which lasts about 90000, so both passes with three marks
    // each are found.
    audio[i].resize(2 * 96000);
    engine.render(audio[i].data(), 96000, found[i]);
  }
  ASSERT_EQ(found[0].size(), 6u);
  ASSERT_EQ(found[1].size(), found[0].size());
  for (std::size_t k = 0; k < found[0].size(); ++k) {
    EXPECT_EQ(found[1][k].frame, found[0][k].frame) << k;
    EXPECT_EQ(found[1][k].value, found[0][k].value) << k;
  }
  // Differing samples prove that the second mode really mixed in another way; otherwise equal
  // frames would show nothing.
  EXPECT_NE(audio[0], audio[1]);
}

TEST(ModuleEngine, FollowsSpeedAndTempoChangesInThePattern) {
  xm::Module m = sync_modules::song({0}, 1, 12, {{0, 2, 0, 1}, {0, 4, 0, 2}, {0, 8, 0, 3}});
  m.patterns[0].at(2, 1) = {0, 0, 0, xm::kEffectSetSpeed, 3};    // rows 2.. at speed 3
  m.patterns[0].at(4, 1) = {0, 0, 0, xm::kEffectSetSpeed, 150};  // rows 4.. at 150 BPM
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, m));
  ASSERT_TRUE(engine.start(false));
  const auto events = renderAll(engine, 60000, 700);
  ASSERT_EQ(events.size(), 3u);
  // Each stretch is counted at the timing in force: row 2 at 11520, row 4 after two rows of 2880
  // at 17280, and row 8 after four rows of 2400 at 26880. A change applies from the row that
  // carries it.
  const std::uint64_t row2 = 2 * rowFrames(6, 125);
  const std::uint64_t row4 = row2 + 2 * rowFrames(3, 125);
  const std::uint64_t row8 = row4 + 4 * rowFrames(3, 150);
  EXPECT_EQ(events[0].frame, row2);
  EXPECT_EQ(events[1].frame, row4);
  EXPECT_EQ(events[2].frame, row8);
}

// Every row's first frame as libopenmpt shows it when rendered one frame at a time: the
// row in force changes with the first frame rendered after the previous row's end.
std::vector<SyncEvent> rowsFrameByFrame(const std::vector<std::uint8_t>& bytes) {
  // Receives libopenmpt's log messages, which would otherwise go to the standard error stream.
  std::ostringstream log;
  openmpt::module module(bytes.data(), bytes.size(), log);
  // With stop, a read after the song's end returns 0 frames, which is what ends the loop below.
  module.ctl_set_text("play.at_end", "stop");
  module.set_repeat_count(0);
  std::vector<SyncEvent> rows;
  std::int16_t frame[2];
  // Order and row are asked for after the read, so they belong to the frame just rendered, whose
  // index is position.
  for (std::uint64_t position = 0; module.read_interleaved_stereo(ModuleEngine::kSampleRate, 1, frame) == 1; ++position) {
    const auto order = static_cast<std::uint32_t>(module.get_current_order());
    const auto row = static_cast<std::uint32_t>(module.get_current_row());
    // An entry is added only when the order or row changes, so a delayed row counts once. The row
    // also stands in for the value, which matches songs whose W parameter is the row number.
    if (rows.empty() || rows.back().order != order || rows.back().row != row) rows.push_back({row, order, row, position});
  }
  return rows;
}

// Rows of many lengths, repeated and changing: speed and tempo set in the pattern, pattern
// delays on rows whose speed and tempo have been seen before, a pattern break, a second
// pass through a pattern. A W on every row makes every row's start an event.
TEST(ModuleEngine, EveryRowStartsWhereFrameByFrameRenderingFindsIt) {
  xm::Module m = sync_modules::song({0, 1, 0}, 2, 16, {});
  for (int p = 0; p < 2; ++p) {
    // This assigns whole cells, so the note and instrument for the first cell have to be set after
    // the loop or they would be overwritten.
    for (int r = 0; r < 16; ++r) m.patterns[static_cast<std::size_t>(p)].at(r, 0) = {0, 0, 0, xm::kEffectSync, static_cast<std::uint8_t>(r)};
  }
  m.patterns[0].at(0, 0).note = xm::noteNumber("C-4");
  m.patterns[0].at(0, 0).instrument = 1;
  struct Timing {
    int pattern;
    int row;
    std::uint8_t effect;
    std::uint8_t parameter;
  };
  // Effect 14 with 0xEx repeats the row x more times, so 0xE1 doubles it. The 31 and 33 in pattern
  // 1 lie on either side of the border between speed and tempo. The final break leaves pattern 1
  // after row 14 and enters the next order at row 2.
  const Timing timings[] = {
      {0, 3, xm::kEffectSetSpeed, 3},     {0, 5, 14, 0xE1},  // delay at a speed seen on rows 3-4
      {0, 6, xm::kEffectSetSpeed, 138},   {0, 9, 14, 0xE3},   {0, 10, xm::kEffectSetSpeed, 6},
      {0, 12, xm::kEffectSetSpeed, 125},  {0, 13, 14, 0xE2},  {1, 2, xm::kEffectSetSpeed, 2},
      {1, 4, 14, 0xE2},                   {1, 7, xm::kEffectSetSpeed, 255}, {1, 8, xm::kEffectSetSpeed, 1},
      {1, 10, xm::kEffectSetSpeed, 31},   {1, 11, xm::kEffectSetSpeed, 33}, {1, 12, xm::kEffectSetSpeed, 4},
      {1, 14, xm::kEffectPatternBreak, 2},
  };
  for (const Timing& t : timings) {
    xm::Cell& cell = m.patterns[static_cast<std::size_t>(t.pattern)].at(t.row, 1);
    cell.effect = t.effect;
    cell.parameter = t.parameter;
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(xm::encode(m, bytes));
  const std::vector<SyncEvent> expected = rowsFrameByFrame(bytes);
  // The orders play 16, 15 and 14 rows, 45 in all; this catches a reference run that stopped
  // early, against which the engine's events would prove little.
  ASSERT_GT(expected.size(), 40u);
  for (const std::size_t slice : {std::size_t{1}, std::size_t{686}, std::size_t{4096}, std::size_t{100000}}) {
    ModuleEngine engine;
    ASSERT_TRUE(engine.loadMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(engine.start(false));
    std::vector<SyncEvent> events;
    std::vector<std::int16_t> buffer(2 * slice);
    while (!engine.finished()) engine.render(buffer.data(), slice, events);
    // Must hold before the loop, which indexes both lists by the same number.
    ASSERT_EQ(events.size(), expected.size()) << "slice " << slice;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].order, expected[i].order) << "slice " << slice << " event " << i;
      EXPECT_EQ(events[i].row, expected[i].row) << "slice " << slice << " event " << i;
      EXPECT_EQ(events[i].value, expected[i].value) << "slice " << slice << " event " << i;
      EXPECT_EQ(events[i].frame, expected[i].frame) << "slice " << slice << " event " << i;
    }
  }
}

TEST(ModuleEngine, PatternDelayLengthensTheRow) {
  xm::Module m = sync_modules::song({0}, 1, 8, {{0, 1, 0, 1}, {0, 2, 0, 2}});
  m.patterns[0].at(1, 1) = {0, 0, 0, 14, 0xE2};  // EE2: the row lasts three times as long
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, m));
  ASSERT_TRUE(engine.start(false));
  const auto events = renderAll(engine, 6 * rowFrames(6, 125), 2048);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].frame, rowFrames(6, 125));
  // Row 1 starts after one normal row and lasts three, so row 2 starts at 4 * 5760 = 23040.
  EXPECT_EQ(events[1].frame, 4 * rowFrames(6, 125));
}

TEST(ModuleEngine, OrderListAndLoopingRepeatTheCommands) {
  // Orders 0, 1 then back to the start: pattern 1 carries the commands.
  xm::Module m = sync_modules::song({0, 1}, 2, 4, {{1, 0, 0, 5}, {1, 3, 1, 6}});
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, m));
  ASSERT_TRUE(engine.start(true));
  const std::uint64_t row = rowFrames(6, 125);
  // A pass has 8 rows, and rendering stops half a row before the third ends. Rounding up to slices
  // of 1024 stays within that pass, so exactly three pairs are expected.
  const auto events = renderAll(engine, 8 * row * 3 - row / 2, 1024);
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(events[2 * pass].value, 5u);
    EXPECT_EQ(events[2 * pass].order, 1u);
    EXPECT_EQ(events[2 * pass].row, 0u);
    // Frames go on counting through the loop while order and row start again: the pairs fall on
    // rows 4 and 7, 12 and 15, 20 and 23 of the whole run.
    EXPECT_EQ(events[2 * pass].frame, (8 * pass + 4) * row);
    EXPECT_EQ(events[2 * pass + 1].value, 6u);
    EXPECT_EQ(events[2 * pass + 1].frame, (8 * pass + 7) * row);
  }
  EXPECT_FALSE(engine.finished());
}

TEST(ModuleEngine, LoopingResumesAtTheRestartPosition) {
  xm::Module m = sync_modules::song({0, 1}, 2, 2, {{0, 0, 0, 1}, {1, 0, 0, 2}});
  m.restartPosition = 1;
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, m));
  ASSERT_TRUE(engine.start(true));
  const std::uint64_t row = rowFrames(6, 125);
  const auto events = renderAll(engine, 8 * row - row / 2, 2000);
  ASSERT_EQ(events.size(), 4u);
  // Order 0 is heard once, then order 1 repeats every two rows. Looping to the start instead would
  // give 1, 2, 1, 2.
  const std::uint32_t values[] = {1, 2, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].value, values[i]);
    EXPECT_EQ(events[i].frame, 2 * i * row);
  }
}

TEST(ModuleEngine, WithoutLoopTheSongEndsInSilence) {
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, sync_modules::song({0}, 1, 4, {{0, 0, 0, 1}})));
  ASSERT_TRUE(engine.start(false));
  const std::uint64_t song = 4 * rowFrames(6, 125);
  // Room for twice the song in stereo, filled with 1.0 so that the silence after the end is known
  // to have been written.
  std::vector<float> out(2 * 2 * song, 1.0f);
  std::vector<SyncEvent> events;
  const std::size_t music = engine.render(out.data(), 2 * song, events);
  EXPECT_EQ(music, song);
  EXPECT_TRUE(engine.finished());
  // The position stops at the song's end and does not count the silent frames that were also asked
  // for.
  EXPECT_EQ(engine.position(), song);
  for (std::size_t i = 2 * music; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_EQ(events.size(), 1u);
  // Starting again rewinds.
  ASSERT_TRUE(engine.start(false));
  // render appends to the list, so the old event has to go before the rewound song is checked.
  events.clear();
  EXPECT_EQ(engine.render(out.data(), 100, events), 100u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frame, 0u);
}

TEST(ModuleEngine, IntegerAndFloatRenderingAgree) {
  const xm::Module m = sync_modules::song({0}, 1, 8, {{0, 3, 0, 4}});
  // Rendering moves an engine's position, so each sample type needs an engine of its own to cover
  // the same frames.
  ModuleEngine a, b;
  ASSERT_TRUE(loadSong(a, m));
  ASSERT_TRUE(loadSong(b, m));
  ASSERT_TRUE(a.start(false));
  ASSERT_TRUE(b.start(false));
  std::vector<std::int16_t> ints(2 * 4000);
  std::vector<float> floats(2 * 4000);
  std::vector<SyncEvent> ea, eb;
  float peak = 0.0f;
  for (int slice = 0; slice < 6; ++slice) {
    a.render(ints.data(), 4000, ea);
    b.render(floats.data(), 4000, eb);
    for (std::size_t i = 0; i < ints.size(); ++i) {
      // Allows two integer steps of difference, which leaves room for rounding to 16 bits.
      ASSERT_NEAR(ints[i] / 32768.0f, floats[i], 2.0f / 32768.0f);
      peak = std::max(peak, std::fabs(floats[i]));
    }
  }
  // Two silent outputs would agree as well, so the comparison counts only if something was heard.
  EXPECT_GT(peak, 0.02f);  // the tone is really there
  ASSERT_EQ(ea.size(), 1u);
  ASSERT_EQ(eb.size(), 1u);
  EXPECT_EQ(ea[0].frame, eb[0].frame);
}

}  // namespace
