// The music player's state machine against a recording sound library: the calls and
// their order, the states, and failures that end the process with code 1 and nothing
// on standard output.
#include "music/music_player.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/music/fake_sound.hpp"

namespace {

using State = MusicPlayer::State;

// Drives a MusicPlayer through its public calls and compares the fake library's text log with the
// exact expected sequence, so an extra, absent or reordered call fails. The fake's log and results
// are globals, hence the reset before each test and again midway where only later calls matter.
// Failures end the process, so those cases run in a child: its standard error carries the log
// written at close, and its standard output goes to a file that the parent reads at teardown.
class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_sound::reset(); }
};

TEST_F(MusicPlayerTest, StartsClosedWithoutHandles) {
  MusicPlayer player;
  EXPECT_EQ(player.state(), State::Closed);
  EXPECT_EQ(player.playHandle(), nullptr);
  EXPECT_EQ(fake_sound::log(), "");
}

TEST_F(MusicPlayerTest, InitPlayAndShutdownInOrder) {
  {
    MusicPlayer player;
    player.init();
    EXPECT_EQ(player.state(), State::Open);
    // The log grows from the last reset, so the comparisons below repeat the earlier calls.
    EXPECT_EQ(fake_sound::log(), "config init");
    player.play("data/tqx_.xm");
    EXPECT_EQ(player.state(), State::Playing);
    EXPECT_EQ(player.playHandle(), fake_sound::playbackHandle());
    EXPECT_EQ(fake_sound::log(), "config init load(data/tqx_.xm) play(1) start(50)");
    player.shutdown();
    EXPECT_EQ(player.state(), State::Closed);
    EXPECT_EQ(fake_sound::log(),
              "config init load(data/tqx_.xm) play(1) start(50) stopBackground stopModule free close");
  }
  // Destruction after shutdown calls nothing more.
  EXPECT_EQ(fake_sound::log(),
            "config init load(data/tqx_.xm) play(1) start(50) stopBackground stopModule free close");
}

TEST_F(MusicPlayerTest, ImplicitStepsOfPlay) {
  struct Case {
    const char* name;
    // Brings the player to the starting state and clears whatever that logged, so that only the
    // calls made by play() itself are compared.
    std::function<void(MusicPlayer&)> before;
    const char* expected;
  };
  const Case cases[] = {
      {"from Closed, init runs first", [](MusicPlayer&) {}, "config init load(m.xm) play(1) start(50)"},
      {"from Playing, stop runs first",
       [](MusicPlayer& p) {
         p.play("a.xm");
         fake_sound::reset();
       },
       "stopBackground stopModule free load(m.xm) play(1) start(50)"},
      {"from Open, nothing else",
       [](MusicPlayer& p) {
         p.init();
         fake_sound::reset();
       },
       "load(m.xm) play(1) start(50)"},
  };
  for (const Case& c : cases) {
    // Drops the calls logged by the previous round's shutdown.
    fake_sound::reset();
    MusicPlayer player;
    c.before(player);
    player.play("m.xm");
    EXPECT_EQ(player.state(), State::Playing) << c.name;
    EXPECT_EQ(fake_sound::log(), c.expected) << c.name;
    player.shutdown();
  }
}

TEST_F(MusicPlayerTest, StopAndCloseStates) {
  MusicPlayer player;
  player.play("m.xm");
  fake_sound::reset();
  player.stop();
  EXPECT_EQ(player.state(), State::Open);
  EXPECT_EQ(fake_sound::log(), "stopBackground stopModule free");
  player.close();
  EXPECT_EQ(player.state(), State::Closed);
  player.close();  // nothing happens in Closed
  player.shutdown();
  // The single close shows that the second close() and the shutdown() made no library call.
  EXPECT_EQ(fake_sound::log(), "stopBackground stopModule free close");
}

TEST_F(MusicPlayerTest, ShutdownFromOpenOnlyCloses) {
  MusicPlayer player;
  player.init();
  fake_sound::reset();
  player.shutdown();
  EXPECT_EQ(fake_sound::log(), "close");
  EXPECT_EQ(player.state(), State::Closed);
}

TEST_F(MusicPlayerTest, SyncCallbackStoresOnlyItsValue) {
  // Starts from a value other than 33, so that the first check cannot pass on an older one.
  syncCode.store(0);
  syncCallback(33, 7, 12);
  EXPECT_EQ(syncCode.load(), 33u);
  syncCallback(0xFFFFFFFFu, 0, 0);
  EXPECT_EQ(syncCode.load(), 0xFFFFFFFFu);
}

// Runs action in a death-test child with standard output sent to a file; the parent
// then finds that file empty.
class MusicPlayerFailure : public MusicPlayerTest {
 protected:
  void SetUp() override {
    MusicPlayerTest::SetUp();
    stdoutPath_ = ::testing::TempDir() + "music_player_stdout_" + std::to_string(getpid()) + ".txt";
    // The file is opened for appending, so text left by an earlier run would count as this test's
    // output.
    std::remove(stdoutPath_.c_str());
  }
  void TearDown() override {
    std::ifstream in(stdoutPath_);
    // The inner parentheses keep this from being parsed as a function declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "");
    std::remove(stdoutPath_.c_str());
  }
  void runWithStdoutCaptured(const std::function<void()>& action) {
    // Text already buffered would otherwise be flushed into the file after the switch and fail the
    // empty check.
    std::fflush(stdout);
    // Appending keeps the output of all the cases, since the file is read once, in TearDown, after
    // the whole loop.
    const int fd = open(stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      ::close(fd);
    }
    action();
    // Reached only when the action returns instead of exiting, and then EXPECT_EXIT fails too.
    std::fflush(stdout);
  }
  std::string stdoutPath_;
};

TEST_F(MusicPlayerFailure, FailuresCloseTheLibraryAndExitWithCode1) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<void(MusicPlayer&)> action;
    const char* callsToExit;  // regular expression for the log MIDASclose writes
  };
  // Each log goes straight from the failed call to close: after a failed stopModule, for example,
  // no free appears.
  const Case cases[] = {
      {"init", [] { fake_sound::results().init = 0; }, [](MusicPlayer& p) { p.init(); },
       "^\\[config init close\\]\n$"},
      {"load", [] { fake_sound::results().loadSucceeds = false; }, [](MusicPlayer& p) { p.play("missing.xm"); },
       "^\\[config init load\\(missing.xm\\) close\\]\n$"},
      {"play", [] { fake_sound::results().playSucceeds = false; }, [](MusicPlayer& p) { p.play("m.xm"); },
       "^\\[config init load\\(m.xm\\) play\\(1\\) close\\]\n$"},
      {"stopModule", [] { fake_sound::results().stopModule = 0; },
       [](MusicPlayer& p) {
         p.play("m.xm");
         p.shutdown();
       },
       "^\\[config init load\\(m.xm\\) play\\(1\\) start\\(50\\) stopBackground stopModule close\\]\n$"},
      {"free", [] { fake_sound::results().freeModule = 0; },
       [](MusicPlayer& p) {
         p.play("m.xm");
         p.stop();
       },
       "^\\[config init load\\(m.xm\\) play\\(1\\) start\\(50\\) stopBackground stopModule free close\\]\n$"},
      // A failing close is followed by the second close of fail().
      {"close", [] { fake_sound::results().close = 0; },
       [](MusicPlayer& p) {
         p.init();
         p.close();
       },
       "^\\[config init close\\]\n\\[config init close close\\]\n$"},
  };
  for (const Case& c : cases) {
    // Undoes the previous case's spoiled result, which persists in the parent.
    fake_sound::reset();
    c.spoil();
    // The player lives wholly in the child, whose calls never reach the parent's log, so the
    // pattern is matched against the child's standard error. Its anchors make it cover all of that
    // text.
    EXPECT_EXIT(runWithStdoutCaptured([&] {
                  MusicPlayer player;
                  c.action(player);
                }),
                ::testing::ExitedWithCode(1), c.callsToExit)
        << c.name;
  }
}

}  // namespace
