// The live program in a real window: each test starts an X server of its own (Xvfb,
// 1920 x 1080, on a display it picks), runs the real program on the real data set and
// looks at the window as a viewer's tools would: its caption, its 4:3 size and the
// size hints the window manager gets, its icon, a screenshot at a still scene against
// the capture's frame scaled by the window's rule, and its ways out (a key, the window
// destroyed by another client). Nothing here waits on a tight clock: every wait is a
// generous deadline polled, for slow and busy machines.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "tests/platform/live/scale_reference.hpp"
#include "tests/platform/live/x_session.hpp"
#include "tests/tools/capture/capture_run.hpp"
#include "tga/tga_writer.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using x_session::kScreenHeight;
using x_session::kScreenWidth;
using x_session::spawn;
using x_session::waitFor;

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

// Whether the pointer's cursor on the display shows any pixel at all.
bool cursorVisible(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return true;
  bool visible = true;
  if (XFixesCursorImage* cursor = XFixesGetCursorImage(connection)) {
    visible = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i) visible = visible || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
  }
  XCloseDisplay(connection);
  return visible;
}

class LiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(fs::path(SHOW_DATA_DIR) / "data/tqx_.xm")) << "no data set in " SHOW_DATA_DIR;
    scratch_ = e2e::scratchDirectory(std::string("window-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(server_.start(scratch_)) << e2e::readFile(scratch_ + "/xvfb.err");
  }
  void TearDown() override {
    if (program_ > 0) waitFor(program_, std::chrono::seconds(0));
    stopWindowManager();
    fs::remove_all(scratch_);
  }

  // A command line of the X tools, run against the test's server.
  std::string x(const std::string& command) {
    return e2e::run(scratch_, "DISPLAY=" + server_.display(), command).output;
  }

  // Under AddressSanitizer the program is not leak-checked at exit: the X11 side of SDL
  // leaves allocations of the system's libraries behind (D-Bus, Mesa's rasteriser),
  // which are not the program's to free. Its own are checked by the headless run on
  // SDL's dummy drivers.
  void startProgram(const std::string& dataDirectory) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    program_ = spawn({LIVE_BINARY}, dataDirectory, {"DISPLAY=" + server_.display(), asan}, scratch_ + "/program.out",
                     scratch_ + "/program.err");
  }

  // The window's id, once it is shown with its caption.
  std::string findWindow() {
    std::string found = x("timeout 60 xdotool search --sync --onlyvisible --name '^Vantrelle$'");
    return found.substr(0, found.find('\n'));
  }

  // Polls `check` every few hundred milliseconds until it holds or the time is up.
  template <typename Check>
  bool eventually(Check check, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return check();
  }

  // Width and height from xwininfo.
  std::pair<int, int> windowSize(const std::string& window) {
    const std::string info = x("xwininfo -id " + window);
    auto number = [&](const char* label) {
      const std::size_t at = info.find(label);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    return {number("Width: "), number("Height: ")};
  }

  e2e::Image screenshot(const std::string& window) {
    const std::string path = scratch_ + "/shot.xwd";
    x("xwd -silent -id " + window + " -out '" + path + "'");
    return x_session::readXwd(path);
  }

  // Starts openbox and waits until it has taken the screen. A manager that exits or has
  // not taken it within half a minute is stopped and started once more; if neither
  // attempt does, `report` tells what each one said and how it ended.
  bool startWindowManager(std::string& report) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const std::string err = scratch_ + "/wm-" + std::to_string(attempt) + ".err";
      manager_ = spawn({"openbox"}, scratch_, {"DISPLAY=" + server_.display()}, scratch_ + "/wm.out", err);
      if (manager_ <= 0) {
        report += "openbox could not be started\n";
        return false;
      }
      bool exited = false;
      int status = 0;
      const bool managing = eventually(
          [&] {
            exited = exited || waitpid(manager_, &status, WNOHANG) == manager_;
            return exited || x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
          },
          std::chrono::seconds(30));
      if (managing && !exited) return true;
      report += "attempt " + std::to_string(attempt) + ": openbox ";
      if (exited) {
        manager_ = -1;
        report += WIFEXITED(status)   ? "exited with code " + std::to_string(WEXITSTATUS(status))
                  : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                        : "ended";
      } else {
        report += "had not taken the screen after 30 s";
        stopWindowManager();
      }
      report += "; it said: \"" + e2e::readFile(err) + "\"\n";
    }
    return false;
  }

  void stopWindowManager() {
    if (manager_ <= 0) return;
    kill(manager_, SIGTERM);
    waitFor(manager_, std::chrono::seconds(20));
    manager_ = -1;
  }

  int finish(std::chrono::seconds limit) {
    const int code = waitFor(program_, limit);
    program_ = -1;
    return code;
  }

  std::string output() { return e2e::readFile(scratch_ + "/program.out"); }
  std::string errors() { return e2e::readFile(scratch_ + "/program.err"); }

  std::string scratch_;
  x_session::XServer server_;
  pid_t program_ = -1;
  pid_t manager_ = -1;
};

// The capture's frame at a still moment: the whole logo word, standing from scene 7
// until the tunnel begins (scenes 8 to 14 present nothing and leave it on screen).
bool stillFrame(const std::string& scratch, std::vector<std::uint32_t>& frame, std::string& error) {
  const e2e::RunResult captured =
      e2e::run(SHOW_DATA_DIR, "", std::string("'") + CAPTURE_BINARY + "' --quiet --fps 4 --duration 15 --output '" +
                                      scratch + "/capture'");
  if (captured.exitCode != 0) {
    error = "capture failed: " + captured.errors;
    return false;
  }
  std::vector<std::size_t> still;
  const auto rows = e2e::readCsv(scratch + "/capture/frames.csv");
  for (const auto& row : rows) {
    const int code = std::stoi(row.at(2));
    if (code >= 8 && code <= 14) still.push_back(std::stoul(row.at(0)));
  }
  if (still.empty()) {
    error = "no frame of scenes 8 to 14 in the capture";
    return false;
  }
  char name[48];
  std::snprintf(name, sizeof name, "/capture/frame-%06zu.png", still[still.size() / 2]);
  const e2e::Image image = e2e::readPng(scratch + name);
  if (image.width != kFrameWidth || image.height != kFrameHeight) {
    error = std::string("cannot read ") + name;
    return false;
  }
  frame = image.pixels;
  return true;
}

// How many pixels of the screenshot differ from the frame scaled by the window's rule
// (and the bars black); -1 when the shot is not of the window's size.
long differences(const e2e::Image& shot, const std::vector<std::uint32_t>& frame, int width, int height) {
  if (shot.width != width || shot.height != height) return -1;
  const scale_reference::Picture picture = scale_reference::pictureIn(width, height);
  const std::vector<std::uint32_t> expected = scale_reference::scaledPicture(frame, kFrameWidth, kFrameHeight, picture);
  long wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside =
          x >= picture.x && x < picture.x + picture.width && y >= picture.y && y < picture.y + picture.height;
      const std::uint32_t want =
          inside ? expected[static_cast<std::size_t>(y - picture.y) * picture.width + (x - picture.x)] & 0x00FFFFFFu : 0u;
      wrong += shot.at(x, y) != want ? 1 : 0;
    }
  }
  return wrong;
}

TEST_F(LiveWindow, ShowsTheCapturedFrameScaledByItsRuleAndEndsOnAKey) {
  std::vector<std::uint32_t> frame;
  std::string error;
  ASSERT_TRUE(stillFrame(scratch_, frame, error)) << error;

  startProgram(SHOW_DATA_DIR);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << errors();
  EXPECT_EQ(x("xdotool getwindowname " + window), "Vantrelle\n");
  // The largest whole multiple of 320 x 240 within 90 % of the screen.
  const auto [width, height] = windowSize(window);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  EXPECT_NE(x("xprop -id " + window + " WM_NORMAL_HINTS").find("program specified minimum size: 320 by 240"),
            std::string::npos);
  const bool dataHasIcon = fs::is_regular_file(fs::path(SHOW_DATA_DIR) / "data/icon.tga");
  EXPECT_EQ(x("xprop -id " + window + " _NET_WM_ICON").find("Icon (64 x 64)") != std::string::npos, dataHasIcon);

  long lastDifference = -2;
  EXPECT_TRUE(eventually(
      [&] {
        lastDifference = differences(screenshot(window), frame, width, height);
        return lastDifference == 0;
      },
      std::chrono::seconds(120)))
      << "pixels that differ in the last screenshot: " << lastDifference;

  x("xdotool windowfocus --sync " + window + " key space");
  EXPECT_EQ(finish(std::chrono::seconds(60)), 0) << errors();
  EXPECT_EQ(output(), "");
  // At most our own line (no sound device here, say) and no chatter of the libraries.
  const std::string said = errors();
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A data set of the real pictures with an icon of the test's own, a 64 x 64 picture
// with alpha.
std::string dataWithIcon(const std::string& scratch) {
  const fs::path show = scratch + "/show";
  fs::create_directories(show / "data");
  for (const auto& entry : fs::directory_iterator(fs::path(SHOW_DATA_DIR) / "data")) {
    if (entry.path().filename() != "icon.tga") fs::create_symlink(entry.path(), show / "data" / entry.path().filename());
  }
  std::vector<std::uint32_t> icon(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) icon[static_cast<std::size_t>(i)] = (i % 64 < 32 ? 0xFF3080C0u : 0x80C08030u);
  const std::vector<std::uint8_t> bytes = tga::encodeTrueColour(icon, 64, 64, 32);
  std::ofstream(show / "data/icon.tga", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  return show.string();
}

TEST_F(LiveWindow, DestroyedFromOutsideItEndsTheShowAsItsCloseButtonDoes) {
  startProgram(dataWithIcon(scratch_));
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << errors();
  EXPECT_NE(x("xprop -id " + window + " _NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos);
  // No window manager: the window is simply destroyed, as xdotool windowclose does.
  x("xdotool windowclose " + window);
  EXPECT_EQ(finish(std::chrono::seconds(60)), 0) << errors();
  EXPECT_EQ(errors().find("X Error"), std::string::npos) << errors();
}

// With a window manager (which carries out full-screen requests): a double click fills
// the screen and hides the cursor over it, a second one gives the window and the cursor
// back; clicks do not end the show.
TEST_F(LiveWindow, ADoubleClickTogglesFullScreenAndIsNoKey) {
  std::string managerReport;
  ASSERT_TRUE(startWindowManager(managerReport)) << managerReport;
  startProgram(SHOW_DATA_DIR);
  const std::string window = findWindow();
  ASSERT_FALSE(window.empty()) << errors();
  const auto windowed = windowSize(window);
  const std::string doubleClick = "xdotool mousemove --sync --window " + window + " 200 200 click --repeat 2 --delay 40 1";
  EXPECT_TRUE(cursorVisible(server_.display()));
  x(doubleClick);
  EXPECT_TRUE(eventually([&] { return windowSize(window) == std::make_pair(kScreenWidth, kScreenHeight); },
                         std::chrono::seconds(30)));
  EXPECT_TRUE(eventually([&] { return !cursorVisible(server_.display()); }, std::chrono::seconds(30)));
  x(doubleClick);
  EXPECT_TRUE(eventually([&] { return windowSize(window) == windowed; }, std::chrono::seconds(30)));
  EXPECT_TRUE(eventually([&] { return cursorVisible(server_.display()); }, std::chrono::seconds(30)));
  EXPECT_EQ(waitpid(program_, nullptr, WNOHANG), 0) << "the clicks ended the show";
  x("xdotool windowfocus --sync " + window + " key Escape");
  EXPECT_EQ(finish(std::chrono::seconds(60)), 0) << errors();
}

}  // namespace
