// The module engine: loading and refusing files, the W scan, row-exact frame positions
// of synchronisation commands across speed and tempo changes, slicing, looping.
#include "platform/module_engine.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/platform/sound/sync_modules.hpp"

namespace {

using sync_modules::Mark;

// At 48 kHz a tick lasts 120000 / bpm frames; a row is speed ticks.
constexpr std::uint64_t rowFrames(int speed, int bpm) { return static_cast<std::uint64_t>(speed) * 120000u / static_cast<std::uint64_t>(bpm); }

std::vector<SyncEvent> renderAll(ModuleEngine& engine, std::uint64_t frames, std::size_t slice) {
  std::vector<SyncEvent> events;
  std::vector<std::int16_t> buffer(2 * slice);
  for (std::uint64_t done = 0; done < frames; done += slice) engine.render(buffer.data(), slice, events);
  return events;
}

bool loadSong(ModuleEngine& engine, const xm::Module& m) {
  std::vector<std::uint8_t> bytes;
  if (!xm::encode(m, bytes)) return false;
  return engine.loadMemory(bytes.data(), bytes.size());
}

TEST(ModuleEngine, ScansEveryWCommand) {
  ModuleEngine engine;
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
  bytes.resize(60);
  EXPECT_FALSE(engine.loadMemory(bytes.data(), bytes.size()));
  EXPECT_FALSE(engine.loaded());
  EXPECT_FALSE(engine.start(true));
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
  const auto events = renderAll(engine, 3 * rowFrames(6, 125), 1000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 9u);
  EXPECT_EQ(events[0].frame, 2 * rowFrames(6, 125));
  std::remove(path.c_str());
}

// Commands at known rows under several speeds and tempos land on the first frame of
// their row, whatever the slice size.
TEST(ModuleEngine, EventsAtTheFirstFrameOfTheirRow) {
  struct Case {
    int speed;
    int bpm;
    std::size_t slice;
  };
  const Case cases[] = {{6, 125, 512}, {6, 125, 1}, {3, 150, 4096}, {1, 255, 333}, {31, 32, 10000}, {4, 133, 480}};
  for (const Case& c : cases) {
    ModuleEngine engine;
    ASSERT_TRUE(loadSong(engine, sync_modules::song({0}, 1, 16, {{0, 0, 0, 10}, {0, 1, 1, 11}, {0, 7, 0, 17}, {0, 15, 1, 25}},
                                                    c.speed, c.bpm)));
    ASSERT_TRUE(engine.start(false));
    const std::uint64_t row = rowFrames(c.speed, c.bpm);
    const auto events = renderAll(engine, 16 * row + row / 2, c.slice);
    ASSERT_EQ(events.size(), 4u) << c.speed << "/" << c.bpm;
    const std::uint32_t rows[] = {0, 1, 7, 15};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(events[i].row, rows[i]);
      EXPECT_EQ(events[i].order, 0u);
      EXPECT_EQ(events[i].value, 10u + rows[i]);
      // A tick is a whole number of frames, the fraction dropped.
      const std::uint64_t tick = 120000u / static_cast<std::uint64_t>(c.bpm);
      EXPECT_EQ(events[i].frame, rows[i] * static_cast<std::uint64_t>(c.speed) * tick)
          << "speed " << c.speed << " bpm " << c.bpm << " slice " << c.slice << " row " << rows[i];
    }
  }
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
  const std::uint64_t row2 = 2 * rowFrames(6, 125);
  const std::uint64_t row4 = row2 + 2 * rowFrames(3, 125);
  const std::uint64_t row8 = row4 + 4 * rowFrames(3, 150);
  EXPECT_EQ(events[0].frame, row2);
  EXPECT_EQ(events[1].frame, row4);
  EXPECT_EQ(events[2].frame, row8);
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
  EXPECT_EQ(events[1].frame, 4 * rowFrames(6, 125));
}

TEST(ModuleEngine, OrderListAndLoopingRepeatTheCommands) {
  // Orders 0, 1 then back to the start: pattern 1 carries the commands.
  xm::Module m = sync_modules::song({0, 1}, 2, 4, {{1, 0, 0, 5}, {1, 3, 1, 6}});
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, m));
  ASSERT_TRUE(engine.start(true));
  const std::uint64_t row = rowFrames(6, 125);
  const auto events = renderAll(engine, 8 * row * 3 - row / 2, 1024);
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(events[2 * pass].value, 5u);
    EXPECT_EQ(events[2 * pass].order, 1u);
    EXPECT_EQ(events[2 * pass].row, 0u);
    EXPECT_EQ(events[2 * pass].frame, (8 * pass + 4) * row);
    EXPECT_EQ(events[2 * pass + 1].value, 6u);
    EXPECT_EQ(events[2 * pass + 1].frame, (8 * pass + 7) * row);
  }
  EXPECT_FALSE(engine.finished());
}

TEST(ModuleEngine, WithoutLoopTheSongEndsInSilence) {
  ModuleEngine engine;
  ASSERT_TRUE(loadSong(engine, sync_modules::song({0}, 1, 4, {{0, 0, 0, 1}})));
  ASSERT_TRUE(engine.start(false));
  const std::uint64_t song = 4 * rowFrames(6, 125);
  std::vector<float> out(2 * 2 * song, 1.0f);
  std::vector<SyncEvent> events;
  const std::size_t music = engine.render(out.data(), 2 * song, events);
  EXPECT_EQ(music, song);
  EXPECT_TRUE(engine.finished());
  EXPECT_EQ(engine.position(), song);
  for (std::size_t i = 2 * music; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_EQ(events.size(), 1u);
  // Starting again rewinds.
  ASSERT_TRUE(engine.start(false));
  events.clear();
  EXPECT_EQ(engine.render(out.data(), 100, events), 100u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frame, 0u);
}

TEST(ModuleEngine, IntegerAndFloatRenderingAgree) {
  const xm::Module m = sync_modules::song({0}, 1, 8, {{0, 3, 0, 4}});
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
      ASSERT_NEAR(ints[i] / 32768.0f, floats[i], 2.0f / 32768.0f);
      peak = std::max(peak, std::fabs(floats[i]));
    }
  }
  EXPECT_GT(peak, 0.02f);  // the tone is really there
  ASSERT_EQ(ea.size(), 1u);
  ASSERT_EQ(eb.size(), 1u);
  EXPECT_EQ(ea[0].frame, eb[0].frame);
}

}  // namespace
