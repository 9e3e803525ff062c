// Synchronisation values through the music player and the live back-end into
// syncCode: values follow the module, and of two that arrive within one pass of the
// main loop only the later is ever seen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "music/music_player.hpp"
#include "tests/platform/sound/sync_modules.hpp"

namespace {

using sync_modules::Mark;
using Clock = std::chrono::steady_clock;

class MusicSync : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    syncCode.store(0);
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
  // One value per 40 ms row; a loop that reads syncCode every millisecond sees them all,
  // in order.
  std::vector<Mark> marks;
  for (int row = 0; row < 6; ++row) marks.push_back({0, row, 0, static_cast<std::uint8_t>(10 + row)});
  const std::string path = sync_modules::write(sync_modules::song({0}, 1, 8, marks, 4, 250), "music_follow.xm");
  MusicPlayer player;
  player.init();
  player.play(path.c_str());
  ASSERT_NE(MIDASsetMusicSyncCallback(player.playHandle(), syncCallback), 0);
  std::vector<std::uint32_t> seen;
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (seen.size() < 5 && Clock::now() < limit) {
    const std::uint32_t code = syncCode.load();
    if (code != 0 && (seen.empty() || seen.back() != code)) seen.push_back(code);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  player.shutdown();
  EXPECT_EQ(player.state(), MusicPlayer::State::Closed);
  // The first command may pass before the callback is registered.
  ASSERT_GE(seen.size(), 5u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
  EXPECT_GE(seen.front(), 10u);
}

TEST_F(MusicSync, OfTwoValuesInOnePassOnlyTheLaterRemains) {
  // At speed 1 and 250 BPM a row lasts 10 ms: rows 2 to 4 carry 5, 7 (same row, next
  // channel), 9 and 8 within 30 ms; row 60 carries 40, half a second later. One pass
  // of the main loop that starts before row 2 and ends after row 4 reads only 8.
  const std::string path = sync_modules::write(
      sync_modules::song({0}, 1, 64, {{0, 2, 0, 5}, {0, 2, 1, 7}, {0, 3, 0, 9}, {0, 4, 1, 8}, {0, 60, 0, 40}}, 1, 250),
      "music_pass.xm");
  MusicPlayer player;
  player.init();
  player.play(path.c_str());
  ASSERT_NE(MIDASsetMusicSyncCallback(player.playHandle(), syncCallback), 0);
  const std::uint32_t atPassStart = syncCode.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::uint32_t atNextPass = syncCode.load();
  player.shutdown();
  EXPECT_EQ(atPassStart, 0u);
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
