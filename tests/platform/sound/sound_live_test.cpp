// The live sound back-end: synchronisation values arrive in order on a player thread,
// through SDL's dummy driver and through the silent device; looping; stopping; and
// the calls that must fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/sound_devices.hpp"
#include "platform/sound.hpp"
#include "tests/platform/sound/sync_modules.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using sync_modules::Mark;

struct Received {
  std::uint32_t value;
  std::uint32_t order;
  std::uint32_t row;
  std::thread::id thread;
  Clock::time_point at;
};

std::mutex receivedMutex;
std::vector<Received> received;

void record(std::uint32_t value, std::uint32_t order, std::uint32_t row) {
  std::lock_guard<std::mutex> lock(receivedMutex);
  received.push_back({value, order, row, std::this_thread::get_id(), Clock::now()});
}

std::vector<Received> snapshot() {
  std::lock_guard<std::mutex> lock(receivedMutex);
  return received;
}

// Waits (up to a generous limit, for slow sanitizer builds) until count values arrived.
std::vector<Received> waitFor(std::size_t count) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < limit) {
    auto got = snapshot();
    if (got.size() >= count) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return snapshot();
}

// Whether one of this process's threads is SDL's audio thread (SDL names it).
bool sdlAudioThreadRunning() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudio", 0) == 0) return true;
  }
  return false;
}

// Speed 2 at 250 BPM: a row lasts 2 x 480 frames, 20 ms.
constexpr auto kRow = std::chrono::milliseconds(20);

// The silent device never stamps a buffer as heard more than one buffer (512 frames at
// 48 kHz, 10.7 ms) before it renders it, nor a module's first buffer before the module
// started; so no value comes more than that before its row is due, however the
// machine is loaded. Late is always possible.
constexpr auto kEarliestBefore = std::chrono::milliseconds(11);

// Eight values, 7 to 56, at rows 1 to 8 of one pattern.
xm::Module eightValues() {
  std::vector<Mark> marks;
  for (int row = 1; row <= 8; ++row) marks.push_back({0, row, row % 2, static_cast<std::uint8_t>(row * 7)});
  return sync_modules::song({0}, 1, 12, marks, 2, 250);
}

void expectEightValuesInOrder(const std::vector<Received>& got) {
  ASSERT_EQ(got.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(got[i].value, (i + 1) * 7);
    EXPECT_EQ(got[i].row, i + 1);
    EXPECT_EQ(got[i].order, 0u);
    EXPECT_NE(got[i].thread, std::this_thread::get_id());
  }
}

void expectNoValueBeforeItsRow(const std::vector<Received>& got, Clock::time_point started) {
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_GE(got[i].at - started, static_cast<int>(i + 1) * kRow - kEarliestBefore) << "row " << i + 1;
}

// Holds one thread of the process inside a signal handler until released: a thread
// that the scheduler does not run for a while, made on purpose.
std::atomic<bool> threadHeld{false};
std::atomic<bool> releaseHeldThread{false};

void holdThread(int) {
  threadHeld.store(true);
  const timespec pause{0, 1000000};
  while (!releaseHeldThread.load()) nanosleep(&pause, nullptr);
}

// The id of this process's thread with the given name, or 0.
pid_t threadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    std::getline(comm, taskName);
    if (taskName == name) return static_cast<pid_t>(std::stol(task.path().filename().string()));
  }
  return 0;
}

// SDL's device on its dummy driver (let through for this test), and the silent device
// in its two roles: in place of SDL's dummy driver, which does not keep time, and
// where SDL has no device at all.
enum class Device { SdlDummy, SilentForDummy, Silent };

void PrintTo(Device d, std::ostream* os) {
  *os << (d == Device::SdlDummy ? "SDL dummy driver" : d == Device::SilentForDummy ? "silent for dummy" : "silent device");
}

class LiveSound : public ::testing::TestWithParam<Device> {
 protected:
  void SetUp() override {
    // A driver SDL doesn't know makes the layer fall back to its silent device.
    setenv("SDL_AUDIODRIVER", GetParam() == Device::Silent ? "no-such-driver" : "dummy", 1);
    allowUntimedAudioDrivers(GetParam() == Device::SdlDummy);
    {
      std::lock_guard<std::mutex> lock(receivedMutex);
      received.clear();
    }
    ASSERT_NE(MIDASconfig(), 0);
    ASSERT_NE(MIDASinit(), 0);
  }
  void TearDown() override { MIDASclose(); }

  // Loads and starts a module with the callback registered, as the music player does.
  MusicPlayback start(const xm::Module& m, const char* name, int loop, MusicModule& module) {
    const std::string path = sync_modules::write(m, name);
    module = MIDASloadModule(path.c_str());
    EXPECT_NE(module, nullptr);
    MusicPlayback playback = MIDASplayModule(module, loop);
    EXPECT_NE(playback, nullptr);
    EXPECT_NE(MIDASsetMusicSyncCallback(playback, record), 0);
    started_ = Clock::now();
    EXPECT_NE(MIDASstartBackgroundPlay(50), 0);
    return playback;
  }

  Clock::time_point started_;
};

TEST_P(LiveSound, DeliversEveryValueInOrderOnAPlayerThread) {
  MusicModule module = nullptr;
  MusicPlayback playback = start(eightValues(), "live_order.xm", 0, module);
  const auto got = waitFor(8);
  EXPECT_EQ(sdlAudioThreadRunning(), GetParam() == Device::SdlDummy);
  expectEightValuesInOrder(got);
  // The silent device plays in real time, also where it stands in for the dummy driver.
  if (GetParam() != Device::SdlDummy) expectNoValueBeforeItsRow(got, started_);
  EXPECT_NE(MIDASstopBackgroundPlay(), 0);
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_NE(MIDASfreeModule(module), 0);
}

// A loaded machine may leave the silent device's thread unscheduled for a while. When
// it runs again it must not race through the buffers it missed, as if the music had
// started when the thread stopped: the music it renders then is heard from then on.
class SilentDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
      std::lock_guard<std::mutex> lock(receivedMutex);
      received.clear();
    }
    threadHeld.store(false);
    releaseHeldThread.store(false);
    struct sigaction hold {};
    hold.sa_handler = holdThread;
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &hold, &previous_), 0);
    ASSERT_NE(MIDASinit(), 0);
  }
  void TearDown() override {
    releaseHeldThread.store(true);
    MIDASclose();
    sigaction(SIGUSR1, &previous_, nullptr);
  }

  struct sigaction previous_ {};
};

TEST_F(SilentDevice, AfterAStallTheMusicGoesOnFromThenAndNoValueComesEarly) {
  // The device's thread names itself when it starts.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
  pid_t device = 0;
  while ((device = threadNamed("silent device")) == 0 && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(device, 0) << "no thread named \"silent device\"";
  ASSERT_EQ(syscall(SYS_tgkill, getpid(), device, SIGUSR1), 0);
  while (!threadHeld.load() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(threadHeld.load());
  // The device falls at least 100 ms behind its schedule, then the music starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  MusicModule module = MIDASloadModule(sync_modules::write(eightValues(), "live_stall.xm").c_str());
  ASSERT_NE(module, nullptr);
  MusicPlayback playback = MIDASplayModule(module, 0);
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(MIDASsetMusicSyncCallback(playback, record), 0);
  const Clock::time_point started = Clock::now();
  ASSERT_NE(MIDASstartBackgroundPlay(50), 0);
  releaseHeldThread.store(true);

  const auto got = waitFor(8);
  expectEightValuesInOrder(got);
  expectNoValueBeforeItsRow(got, started);
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_NE(MIDASfreeModule(module), 0);
}

TEST_P(LiveSound, LoopingModuleStartsAgain) {
  MusicModule module = nullptr;
  MusicPlayback playback =
      start(sync_modules::song({0}, 1, 4, {{0, 0, 0, 3}, {0, 2, 1, 4}}, 2, 250), "live_loop.xm", 1, module);
  const auto got = waitFor(7);
  ASSERT_GE(got.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got[i].value, i % 2 == 0 ? 3u : 4u) << i;
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_NE(MIDASfreeModule(module), 0);
}

TEST_P(LiveSound, WithoutLoopTheValuesComeOnce) {
  MusicModule module = nullptr;
  MusicPlayback playback =
      start(sync_modules::song({0}, 1, 4, {{0, 0, 0, 3}, {0, 2, 1, 4}}, 2, 250), "live_once.xm", 0, module);
  ASSERT_EQ(waitFor(2).size(), 2u);
  // The song lasts 80 ms; wait for several more of its lengths.
  std::this_thread::sleep_for(12 * kRow);
  EXPECT_EQ(snapshot().size(), 2u);
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_NE(MIDASfreeModule(module), 0);
}

TEST_P(LiveSound, NoCallbackAfterTheModuleStops) {
  std::vector<Mark> marks;
  for (int row = 0; row < 16; ++row) marks.push_back({0, row, 0, static_cast<std::uint8_t>(row + 1)});
  MusicModule module = nullptr;
  MusicPlayback playback = start(sync_modules::song({0}, 1, 16, marks, 1, 250), "live_stop.xm", 1, module);
  ASSERT_GE(waitFor(3).size(), 3u);
  EXPECT_NE(MIDASstopBackgroundPlay(), 0);
  EXPECT_NE(MIDASstopModule(playback), 0);
  const std::size_t atStop = snapshot().size();
  std::this_thread::sleep_for(10 * kRow);
  EXPECT_EQ(snapshot().size(), atStop);
  // The module can play again from its start.
  playback = MIDASplayModule(module, 1);
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(MIDASsetMusicSyncCallback(playback, record), 0);
  ASSERT_NE(MIDASstartBackgroundPlay(50), 0);
  const auto got = waitFor(atStop + 2);
  ASSERT_GE(got.size(), atStop + 2);
  EXPECT_EQ(got[atStop].value, 1u);
  EXPECT_EQ(got[atStop + 1].value, 2u);
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_NE(MIDASfreeModule(module), 0);
}

TEST_P(LiveSound, CallsThatMustFail) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(MIDASinit(), 0);  // already open
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MIDASloadModule("/nonexistent/tqx_.xm"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sound: cannot load the module: cannot open /nonexistent/tqx_.xm\n");
  const std::string garbage = test_files::scratchPath("live_garbage.xm");
  if (std::FILE* f = std::fopen(garbage.c_str(), "wb")) {
    std::fputs("Extended Module: but nothing else of one", f);
    std::fclose(f);
  }
  EXPECT_EQ(MIDASloadModule(garbage.c_str()), nullptr);
  EXPECT_EQ(MIDASplayModule(nullptr, 1), nullptr);
  EXPECT_EQ(MIDASstopModule(nullptr), 0);
  EXPECT_EQ(MIDASfreeModule(nullptr), 0);

  MusicModule module = MIDASloadModule(sync_modules::write(sync_modules::song({0}, 1, 4, {}), "live_fail.xm").c_str());
  ASSERT_NE(module, nullptr);
  MusicPlayback playback = MIDASplayModule(module, 1);
  ASSERT_NE(playback, nullptr);
  EXPECT_EQ(MIDASplayModule(module, 1), nullptr);  // one playback at a time
  EXPECT_EQ(MIDASfreeModule(module), 0);           // still playing
  EXPECT_EQ(MIDASsetMusicSyncCallback(reinterpret_cast<MusicPlayback>(module), record), 0);
  EXPECT_NE(MIDASstopModule(playback), 0);
  EXPECT_EQ(MIDASstopModule(playback), 0);  // already stopped
  EXPECT_NE(MIDASfreeModule(module), 0);
  EXPECT_EQ(MIDASfreeModule(module), 0);  // already freed

  EXPECT_NE(MIDASclose(), 0);
  EXPECT_EQ(MIDASclose(), 0);  // closing twice is safe and reports the second as failed
  EXPECT_EQ(MIDASloadModule("live_fail.xm"), nullptr);
  EXPECT_EQ(MIDASstartBackgroundPlay(50), 0);
  EXPECT_EQ(MIDASstopBackgroundPlay(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Open again so that TearDown's close has something to close.
  EXPECT_NE(MIDASinit(), 0);
}

TEST_P(LiveSound, CloseWhilePlayingReleasesEverything) {
  MusicModule module = nullptr;
  start(sync_modules::song({0}, 1, 4, {{0, 0, 0, 1}}, 1, 250), "live_close.xm", 1, module);
  ASSERT_GE(waitFor(1).size(), 1u);
  EXPECT_NE(MIDASclose(), 0);
  const std::size_t atClose = snapshot().size();
  std::this_thread::sleep_for(5 * kRow);
  EXPECT_EQ(snapshot().size(), atClose);
  EXPECT_NE(MIDASinit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, LiveSound, ::testing::Values(Device::SdlDummy, Device::SilentForDummy, Device::Silent),
                         [](const auto& info) {
                           return info.param == Device::SdlDummy         ? "SdlDummy"
                                  : info.param == Device::SilentForDummy ? "SilentForDummy"
                                                                         : "Silent";
                         });

}  // namespace
