// The live console in this process, in a window on an X server of the test's own: the
// path it takes on a software rasteriser, what each path shows, that passes are paced
// to 70 a second, and which renderers count as drawing on the processor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/live/display_window.hpp"
#include "platform/surface.hpp"
#include "tests/platform/live/scale_reference.hpp"
#include "tests/platform/live/x_session.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Under AddressSanitizer: no leak check at exit for this process. The X11 side of SDL
// leaves allocations of the system's libraries behind (D-Bus, Mesa's rasteriser, whose
// frames have no names once it is unloaded), which are not the program's to free; the
// program's own are checked by the headless end-to-end run on SDL's dummy drivers.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

// Eight upright bands of solid colours, wide enough that their middles stay one
// colour through any scaling.
std::uint32_t bandColour(int x) {
  static const std::uint32_t colours[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFF00u,
                                          0x0000FFFFu, 0x00FF00FFu, 0x00FFFFFFu, 0x00808080u};
  return colours[x / (kFrameWidth / 8)];
}

void paintBands(Surface& surface, bool withDetail) {
  auto* top = static_cast<std::uint8_t*>(surface.lock());
  for (int y = 0; y < surface.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(top + static_cast<std::ptrdiff_t>(y) * surface.pitch());
    for (int x = 0; x < surface.width(); ++x) {
      // Detail: a one-pixel grid that shows any wrong tap or blend.
      const bool grid = withDetail && (x % 7 == 0 || y % 5 == 0);
      row[x] = grid ? 0x00102030u + static_cast<std::uint32_t>(x * 3 + y) : bandColour(x);
    }
  }
}

std::vector<std::uint32_t> pixelsOf(Surface& surface) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(surface.width()) * surface.height());
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  for (int y = 0; y < surface.height(); ++y) {
    std::memcpy(&pixels[static_cast<std::size_t>(y) * surface.width()], top + static_cast<std::ptrdiff_t>(y) * surface.pitch(),
                static_cast<std::size_t>(surface.width()) * 4);
  }
  return pixels;
}

class LiveConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = e2e::scratchDirectory(std::string("console-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(server_.start(scratch_)) << e2e::readFile(scratch_ + "/xvfb.err");
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    chooseLivePresentPath(PresentPath::Automatic);
    fs::remove_all(scratch_);
  }

  std::string x(const std::string& command) {
    return e2e::run(scratch_, "DISPLAY=" + server_.display(), command).output;
  }
  std::string findWindow(const std::string& title) {
    const std::string found = x("timeout 60 xdotool search --sync --onlyvisible --name '^" + title + "$'");
    return found.substr(0, found.find('\n'));
  }
  e2e::Image screenshot(const std::string& window) {
    x("xwd -silent -id " + window + " -out '" + scratch_ + "/shot.xwd'");
    return x_session::readXwd(scratch_ + "/shot.xwd");
  }
  // Takes screenshots until `matches` holds for one (or a minute has passed).
  template <typename Matches>
  bool showsEventually(const std::string& window, Matches matches) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    do {
      if (matches(screenshot(window))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (Clock::now() < deadline);
    return false;
  }

  // Opens the console with the caption, presents the bands once and returns the
  // window's id (empty if it did not show), the presented pixels in `pixels`.
  std::string showBands(Console& console, const std::string& title, bool withDetail,
                        std::vector<std::uint32_t>& pixels) {
    if (!console.open(kFrameWidth, kFrameHeight, kModeVirtual32)) return "";
    console.title(title.c_str());
    Surface frame;
    if (!frame.createBlank(&console, kFrameWidth, kFrameHeight, Format::ARGB8888, kConsoleLayout)) return "";
    paintBands(frame, withDetail);
    frame.update();
    pixels = pixelsOf(frame);
    return findWindow(title);
  }

  std::string scratch_;
  x_session::XServer server_;
};

TEST_F(LiveConsole, OnASoftwareRasteriserItDrawsTheWindowSurfaceByTheScalingRule) {
  Console console;
  std::vector<std::uint32_t> pixels;
  const std::string window = showBands(console, "Surface path", true, pixels);
  // Xvfb has no GPU: SDL's renderer would be OpenGL on Mesa's rasteriser.
  EXPECT_EQ(lastOpenedPresentPath(), PresentPath::WindowSurface);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(showsEventually(window, [&](const e2e::Image& shot) {
    if (shot.width <= 0) return false;
    const scale_reference::Picture picture = scale_reference::pictureIn(shot.width, shot.height);
    const auto expected = scale_reference::scaledPicture(pixels, kFrameWidth, kFrameHeight, picture);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (shot.at(picture.x + x, picture.y + y) != (expected[static_cast<std::size_t>(y) * picture.width + x] & 0xFFFFFFu))
          return false;
      }
    }
    return true;
  }));
  console.close();
}

TEST_F(LiveConsole, TheRendererPathShowsTheFrameLetterboxed) {
  chooseLivePresentPath(PresentPath::Renderer);
  Console console;
  std::vector<std::uint32_t> pixels;
  const std::string window = showBands(console, "Renderer path", false, pixels);
  EXPECT_EQ(lastOpenedPresentPath(), PresentPath::Renderer);
  ASSERT_FALSE(window.empty());
  // The middle of every band, in the middle row of the picture.
  EXPECT_TRUE(showsEventually(window, [&](const e2e::Image& shot) {
    if (shot.width <= 0) return false;
    const scale_reference::Picture picture = scale_reference::pictureIn(shot.width, shot.height);
    for (int band = 0; band < 8; ++band) {
      const int x = picture.x + (2 * band + 1) * picture.width / 16;
      if (shot.at(x, picture.y + picture.height / 2) != bandColour((2 * band + 1) * kFrameWidth / 16)) return false;
    }
    return true;
  }));
}

// Passes end in the key poll, at most 70 a second however quickly they draw; the lower
// bound alone is checked, which a slow machine cannot break.
TEST_F(LiveConsole, PassesComeNoFasterThanSeventyASecond) {
  Console console;
  ASSERT_TRUE(console.open(kFrameWidth, kFrameHeight, kModeVirtual32));
  Surface frame;
  ASSERT_TRUE(frame.createBlank(&console, kFrameWidth, kFrameHeight, Format::ARGB8888, kConsoleLayout));
  console.key();  // the schedule starts at the first poll
  const auto start = Clock::now();
  for (int pass = 0; pass < 35; ++pass) {
    if (pass % 2 == 0) frame.update();  // passes that present and passes that do not
    EXPECT_EQ(console.key(), 0);
  }
  EXPECT_GE(Clock::now() - start, std::chrono::microseconds(35 * 1'000'000 / 70));
}

TEST(RendererKinds, TheProcessorsRasterisersCountAsSoftware) {
  const struct {
    const char* name;
    bool softwareFlag;
    const char* glRenderer;
    bool software;
  } cases[] = {
      {"software", false, nullptr, true},
      {"opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengl", false, "softpipe", true},
      {"opengles2", false, "Software Rasterizer", true},
      {"opengl", true, "Radeon RX 7600", true},
      {"opengl", false, "AMD Radeon RX 7600 (radeonsi, navi33, LLVM 15.0.6, DRM 3.54)", false},
      {"opengles2", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"direct3d11", false, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rendererIsSoftware(c.name, c.softwareFlag, c.glRenderer), c.software)
        << c.name << " / " << (c.glRenderer != nullptr ? c.glRenderer : "-");
  }
}

}  // namespace
