// Synchronisation values through the music player and the live back-end into
// syncCode: values follow the module, and of two that arrive within one pass of the
// main loop only the later is ever seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "music/music_player.hpp"
#include "tests/platform/sound/sync_modules.hpp"

namespace {

using sync_modules::Mark;
using Clock = std::chrono::steady_clock;

// Every value the sync callback stored, in order: the callback registered here stores
// through syncCallback and notes the value, so that a test sees every value whether or
// not its own thread ran at the moment it arrived.
std::mutex storedMutex;
std::vector<std::uint32_t> stored;

void storeAndNote(std::uint32_t value, std::uint32_t order, std::uint32_t row) {
  syncCallback(value, order, row);
  std::lock_guard<std::mutex> lock(storedMutex);
  stored.push_back(value);
}

std::vector<std::uint32_t> storedSoFar() {
  std::lock_guard<std::mutex> lock(storedMutex);
  return stored;
}

// Waits (up to a generous limit) until the values stored so far satisfy done.
template <class Done>
std::vector<std::uint32_t> waitForStored(Done done) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < limit) {
    const std::vector<std::uint32_t> values = storedSoFar();
    if (done(values)) return values;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return storedSoFar();
}

class MusicSync : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    syncCode.store(0);
    std::lock_guard<std::mutex> lock(storedMutex);
    stored.clear();
  }
};

// Waits until syncCode holds value (or a generous limit passes); true if it did.
bool waitForCode(std::uint32_t value) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < limit) {
    if (syncCode.load() == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(MusicSync, CodesFollowTheModule) {
  // One value per 40 ms row, 10 to 15, in a pattern that plays again and again: each
  // value is stored in the module's order, and syncCode holds the last one stored.
  std::vector<Mark> marks;
  for (int row = 0; row < 6; ++row) marks.push_back({0, row, 0, static_cast<std::uint8_t>(10 + row)});
  const std::string path = sync_modules::write(sync_modules::song({0}, 1, 8, marks, 4, 250), "music_follow.xm");
  MusicPlayer player;
  player.init();
  player.play(path.c_str());
  ASSERT_NE(MIDASsetMusicSyncCallback(player.playHandle(), storeAndNote), 0);
  // Values reached before the registration are not seen; from the first seen on,
  // eight in a row follow the pattern round.
  const std::vector<std::uint32_t> values =
      waitForStored([](const std::vector<std::uint32_t>& got) { return got.size() >= 8; });
  player.shutdown();
  EXPECT_EQ(player.state(), MusicPlayer::State::Closed);
  ASSERT_GE(values.size(), 8u);
  for (std::size_t i = 1; i < values.size(); ++i)
    EXPECT_EQ(values[i], values[i - 1] == 15u ? 10u : values[i - 1] + 1) << "value " << i;
  // With the music stopped nothing more arrives.
  EXPECT_EQ(syncCode.load(), storedSoFar().back());
}

TEST_F(MusicSync, OfTwoValuesInOnePassOnlyTheLaterRemains) {
  // At speed 1 and 250 BPM a row lasts 10 ms: rows 2 to 4 carry 5, 7 (same row, next
  // channel), 9 and 8 within 30 ms, and the rest of the 256-row pattern, played again
  // every 2.56 s, carries nothing. A pass of the main loop that reads syncCode before
  // those rows and again after them reads only 8.
  const std::string path = sync_modules::write(
      sync_modules::song({0}, 1, 256, {{0, 2, 0, 5}, {0, 2, 1, 7}, {0, 3, 0, 9}, {0, 4, 1, 8}}, 1, 250),
      "music_pass.xm");
  MusicPlayer player;
  player.init();
  player.play(path.c_str());
  // Nothing is stored before the callback is registered.
  const std::uint32_t atPassStart = syncCode.load();
  ASSERT_NE(MIDASsetMusicSyncCallback(player.playHandle(), storeAndNote), 0);
  // A burst that began before the registration may be seen in part; the next is whole.
  const std::vector<std::uint32_t> burst = {5, 7, 9, 8};
  const std::vector<std::uint32_t> values = waitForStored([&](const std::vector<std::uint32_t>& got) {
    return std::search(got.begin(), got.end(), burst.begin(), burst.end()) != got.end();
  });
  const std::uint32_t atNextPass = syncCode.load();
  player.shutdown();
  EXPECT_EQ(atPassStart, 0u);
  ASSERT_NE(std::search(values.begin(), values.end(), burst.begin(), burst.end()), values.end());
  EXPECT_EQ(atNextPass, 8u);
}

TEST_F(MusicSync, TwoCommandsOfOneRowLeaveTheLaterChannelsValue) {
  const std::string path =
      sync_modules::write(sync_modules::song({0}, 1, 64, {{0, 1, 0, 5}, {0, 1, 1, 7}}, 1, 250), "music_row.xm");
  MusicPlayer player;
  player.init();
  player.play(path.c_str());
  ASSERT_NE(MIDASsetMusicSyncCallback(player.playHandle(), syncCallback), 0);
  ASSERT_TRUE(waitForCode(7));
  // The pass that reads now, and every later one while the module plays on through
  // rows without commands, sees 7 and never 5.
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < until) {
    EXPECT_EQ(syncCode.load(), 7u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  player.shutdown();
}

}  // namespace
