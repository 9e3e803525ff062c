// Tests of the scene table: sequences of scene codes run on small fixture pictures,
// checked by the surface each pass presents and the cards it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "driver/cycle_clock.hpp"
#include "driver/scene_table.hpp"
#include "effects/flares/flares.hpp"
#include "platform/console.hpp"
#include "platform/surface.hpp"
#include "recording_backend.hpp"

namespace {

// Scene codes go through drawScene one pass at a time on a recording console, and the last frame
// presented is compared with one composed here from a list of cards. sceneCases gives the codes
// and what they must show, and expectedFrame turns a case into pixel values and a mask of the
// pixels that can be known. SceneRig owns the surfaces: they carry their contents from pass to
// pass within a case, and reset must run before each new case to make them blank again.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kCardWidth = 8;
constexpr int kCardHeight = 5;
// Column 0 of row 0 of every card, so transparent.
constexpr std::uint32_t kKey = 0x00FF00FFu;

bool isFullScreen(Picture picture) { return picture == Picture::Tramnesk || picture == Picture::Fellum; }
int widthOf(Picture picture) { return isFullScreen(picture) ? kScreenWidth : kCardWidth; }
int heightOf(Picture picture) { return isFullScreen(picture) ? kScreenHeight : kCardHeight; }

// Every third pixel on a diagonal, the top-left corner among them, is the key; every
// other pixel tells its picture and its place in it.
bool transparentAt(int column, int row) { return (column + row) % 3 == 0; }
// Row and column take 9 bits each, enough for 200 rows and 320 columns, and the picture's number
// plus one starts at bit 18. Picture 0 at column 2, row 0 is thus 0xFF040002. The top byte keeps
// ink apart from the key and from cleared black.
std::uint32_t inkOf(Picture picture, int column, int row) {
  return 0xFF000000u | (static_cast<std::uint32_t>(picture) + 1) << 18 | static_cast<std::uint32_t>(row) << 9 |
         static_cast<std::uint32_t>(column);
}

void drawFixture(Surface& surface, Picture picture) {
  auto* top = static_cast<std::uint8_t*>(surface.lock());
  for (int r = 0; r < surface.height(); ++r) {
    for (int c = 0; c < surface.width(); ++c) {
      const std::uint32_t pixel = transparentAt(c, r) ? kKey : inkOf(picture, c, r);
      std::memcpy(top + static_cast<std::ptrdiff_t>(surface.pitch()) * r + c * 4, &pixel, 4);
    }
  }
}

// Logo and Effect say which surface the last frame must come from; Nothing means that the last
// pass adds no frame.
enum class Shown { Logo, Effect, Nothing };
// Black: every pixel outside the cards must be 0. Unknown: the effects drew the
// background; only the cards' own pixels are checked.
enum class Background { Black, Unknown };

struct Card {
  Picture picture;
  int x;
  int y;
};

struct SceneCase {
  std::string name;
  std::vector<std::int32_t> codes;  // one pass each, in order, from blank surfaces
  Shown lastPass;                   // what the last pass presents
  Background background;
  std::vector<Card> cards;  // what the last presented frame holds, drawn in this order
  bool endRequested = false;
};

// The frame a case expects: which pixels are known and their values.
struct ExpectedFrame {
  std::vector<std::uint32_t> value;
  std::vector<bool> known;
};

ExpectedFrame expectedFrame(const SceneCase& scene) {
  const bool black = scene.background == Background::Black;
  // On a black background each pixel starts out known to be 0; otherwise a pixel becomes known
  // only when a card's ink covers it.
  ExpectedFrame frame{std::vector<std::uint32_t>(kScreenWidth * kScreenHeight, 0),
                      std::vector<bool>(kScreenWidth * kScreenHeight, black)};
  for (const Card& card : scene.cards) {
    for (int r = 0; r < heightOf(card.picture); ++r) {
      for (int c = 0; c < widthOf(card.picture); ++c) {
        // A transparent pixel keeps what an earlier card or the background left there, and stays
        // unknown if that was unknown.
        if (transparentAt(c, r)) continue;
        // Nothing is clipped, so a card in the list has to lie wholly within the screen.
        const int at = (card.y + r) * kScreenWidth + card.x + c;
        frame.value[at] = inkOf(card.picture, c, r);
        frame.known[at] = true;
      }
    }
  }
  return frame;
}

std::vector<SceneCase> sceneCases() {
  using enum Picture;
  const Shown Logo = Shown::Logo, Effect = Shown::Effect, Nothing = Shown::Nothing;
  const Background Black = Background::Black, Unknown = Background::Unknown;
  const std::vector<Card> letters = {{G, 14, 78},  {L, 56, 78},  {I, 98, 78}, {M, 140, 78},
                                     {T, 182, 78}, {A, 224, 78}, {X, 254, 78}};
  // Leading codes prepare what the last one must keep or clear. Code 21 after 20 lists both copies
  // of Tonk, so the first must survive; 34, 36 and 37 also follow 20, but their lists lack Tonk
  // and expect black around the cards, so the effect surface must have been cleared. For 65 the G
  // listed is in the frame of the pass before, as the last pass presents none.
  std::vector<SceneCase> cases = {
      {"letters pile up over codes 1 to 7", {1, 2, 3, 4, 5, 6, 7}, Logo, Black, letters},
      {"a letter code repeated redraws in place", {3, 1, 3, 3}, Logo, Black, {{G, 14, 78}, {I, 98, 78}}},
      {"21 after 20 shows two copies", {20, 21}, Effect, Black, {{Tonk, 0, 0}, {Tonk, 0, 40}}},
      {"20 to 23 show four copies", {20, 21, 22, 23}, Effect, Black,
       {{Tonk, 0, 0}, {Tonk, 0, 40}, {Tonk, 0, 80}, {Tonk, 0, 120}}},
      {"21 after a tunnel adds one copy", {15, 21}, Effect, Unknown, {{Tonk, 0, 40}}},
      {"24 clears before its card", {20, 21, 24}, Effect, Black, {{Tonkvale, 0, 30}}},
      {"picture cards leave the letters alone", {1, 20, 2}, Logo, Black, {{G, 14, 78}, {L, 56, 78}}},
      {"16", {16}, Effect, Unknown, {{Vemlor, 0, 0}}},
      {"17", {17}, Effect, Unknown, {{Vemlor, 0, 0}, {Zq, 120, 155}}},
      {"18", {18}, Effect, Unknown, {{Zq, 120, 155}}},
      {"25", {25}, Effect, Unknown, {{Tonkvale, 0, 30}}},
      {"32", {32}, Effect, Unknown, {{Tramnesk, 0, 0}}},
      {"33", {33}, Effect, Unknown, {{Tramnesk, 0, 0}, {Vindrel, 0, 0}}},
      {"34", {20, 34}, Effect, Black, {{Murrik, 19, 155}}},
      {"35", {35}, Effect, Unknown, {{Tramnesk, 0, 0}, {Pessin, 0, 0}}},
      {"36", {20, 36}, Effect, Black, {{Yarth, 0, 0}}},
      {"37", {20, 37}, Effect, Black, {{Fellum, 0, 0}, {Yarth, 0, 0}}},
      {"38", {38}, Logo, Unknown, {{Cadrip, 0, 0}}},
      {"39", {39}, Logo, Unknown, {{Cadrip, 0, 0}, {Lumbo, 200, 20}}},
      {"40", {40}, Logo, Unknown, {{Cadrip, 0, 0}, {Lumbo, 200, 20}, {Lumbo, 200, 60}}},
      {"41", {41}, Logo, Unknown, {{Cadrip, 0, 0}, {Lumbo, 200, 20}, {Lumbo, 200, 60}, {Lumbo, 200, 100}}},
      {"48", {48}, Logo, Unknown,
       {{Cadrip, 0, 0}, {Lumbo, 200, 20}, {Lumbo, 200, 60}, {Lumbo, 200, 100}, {Lumbo, 200, 140}}},
      {"a letter after a feedback scene lands on its canvas", {38, 1}, Logo, Unknown, {{Cadrip, 0, 0}, {G, 14, 78}}},
      {"50", {50}, Effect, Unknown, {{Skarrow, 0, 0}}},
      {"51", {51}, Effect, Unknown, {{Skarrow, 0, 0}, {Ninquo, 0, 60}}},
      {"52", {52}, Effect, Unknown, {{Jx, 0, 0}, {Ninquo, 0, 60}}},
      {"53", {53}, Effect, Unknown, {{Jx, 0, 0}, {Wembil, 0, 130}}},
      {"54", {54}, Effect, Unknown, {{Taf, 0, 60}, {Wembil, 0, 130}}},
      {"55", {55}, Effect, Unknown, {{Taf, 0, 60}}},
      {"64", {64}, Logo, Unknown, {{Orlimet, 0, 0}}},
      {"65 ends the run and draws nothing", {1, 65}, Nothing, Black, {{G, 14, 78}}, true},
  };
  // These codes lie outside the handled ones at both ends and in the gaps between them, such as 26
  // and 31 between 25 and 32. Each must wipe the three letters and present a black logo surface.
  for (const std::int32_t code : {0, -1, 26, 31, 42, 47, 56, 63, 66, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()}) {
    cases.push_back({"fallback " + std::to_string(code) + " clears the letters", {1, 2, 3, code}, Logo, Black, {}});
  }
  cases.push_back({"fallback 0 clears a feedback canvas", {38, 0}, Logo, Black, {}});
  // These codes add no frame, so the frame compared is still the one with G from code 1.
  for (std::int32_t code = 8; code <= 14; ++code) {
    cases.push_back({std::to_string(code) + " presents nothing", {1, code}, Nothing, Black, {{G, 14, 78}}});
  }
  return cases;
}

std::vector<std::uint32_t> pixelsOf(Surface& surface) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(surface.width()) * surface.height());
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  for (int r = 0; r < surface.height(); ++r)
    std::memcpy(pixels.data() + static_cast<std::size_t>(r) * surface.width(),
                top + static_cast<std::ptrdiff_t>(surface.pitch()) * r, static_cast<std::size_t>(surface.width()) * 4);
  return pixels;
}

// The entry point's surfaces in miniature: the three work surfaces at full size on a
// recording console, and fixture pictures (cards, two full-screen pictures).
struct SceneRig {
  // Declared before the surfaces and so destroyed after them, since the work surfaces keep a
  // pointer to it.
  Console console;
  Surface logo, scratch, effect;
  Surface pictures[kPictureCount];
  std::uint8_t* saturationTable = createSaturationTable();
  SceneSurfaces surfaces{};

  SceneRig() = default;
  // A copy would point at the pictures and work surfaces of the first rig, and both would free the
  // same saturation table.
  SceneRig(const SceneRig&) = delete;
  SceneRig& operator=(const SceneRig&) = delete;
  ~SceneRig() { freeSaturationTable(saturationTable); }

  // Blank work surfaces and fresh pictures; forgets every frame presented so far.
  void reset() {
    ASSERT_NE(saturationTable, nullptr);
    ASSERT_TRUE(console.open(kScreenWidth, kScreenHeight, kModeVirtual32));
    ASSERT_TRUE(logo.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kFreeLayout));
    ASSERT_TRUE(scratch.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kFreeLayout));
    ASSERT_TRUE(effect.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kConsoleLayout));
    for (int i = 0; i < kPictureCount; ++i) {
      const auto picture = static_cast<Picture>(i);
      // Pictures keep the row order of their files, so some arrive bottom-up with row gaps.
      const SurfaceLayout layout = isFullScreen(picture) ? kConsoleLayout
                                   : i % 2 == 1          ? SurfaceLayout{30, 21, 4, 10}
                                                         : kConsoleLayout;
      // Without a console, a picture cannot add a frame to the record even if it is updated.
      ASSERT_TRUE(pictures[i].createBlank(nullptr, widthOf(picture), heightOf(picture), Format::ARGB8888, layout));
      drawFixture(pictures[i], picture);
      surfaces.pictures[i] = &pictures[i];
    }
    surfaces.logoScreen = &logo;
    surfaces.scratchScreen = &scratch;
    surfaces.effectScreen = &effect;
    surfaces.saturationTable = saturationTable;
    // Comes last, so the record is empty when the first pass of a case runs.
    forgetPresentedFrames();
  }
};

class SceneTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Done once for all the tests of this fixture. Calibration sleeps through a simulated second,
    // so the scenes run on a clock that already has its rate.
    calibrateCycleClock();
    createFlareSwarm();
  }
  SceneRig rig_;
};

TEST_F(SceneTable, CodeSequencesPresentTheirCards) {
  for (const SceneCase& scene : sceneCases()) {
    SCOPED_TRACE(scene.name);
    rig_.reset();
    // Starts false for each case and is kept across its passes, so a request made by any pass is
    // seen at the end.
    bool endRequested = false;
    for (std::size_t pass = 0; pass < scene.codes.size(); ++pass) {
      const bool last = pass + 1 == scene.codes.size();
      const std::size_t framesBefore = presentedFrames().size();
      // Taken before the pass, so that one presenting nothing can also be held to leaving both
      // surfaces as they were.
      const std::vector<std::uint32_t> logoBefore = pixelsOf(rig_.logo), effectBefore = pixelsOf(rig_.effect);
      drawScene(scene.codes[pass], rig_.surfaces, endRequested);
      const std::size_t framesAdded = presentedFrames().size() - framesBefore;
      if (!last) {
        // An earlier pass may present one frame or none. Its picture is not compared at this
        // point, but what it drew carries over into the next pass.
        ASSERT_LE(framesAdded, 1u) << "pass " << pass;
        continue;
      }
      if (scene.lastPass == Shown::Nothing) {
        EXPECT_EQ(framesAdded, 0u);
        EXPECT_EQ(pixelsOf(rig_.logo), logoBefore);
        EXPECT_EQ(pixelsOf(rig_.effect), effectBefore);
      } else {
        ASSERT_EQ(framesAdded, 1u);
        EXPECT_EQ(presentedFrames().back().surface, scene.lastPass == Shown::Logo ? &rig_.logo : &rig_.effect);
      }
    }
    EXPECT_EQ(endRequested, scene.endRequested);
    ASSERT_FALSE(presentedFrames().empty());
    // If the last pass presented nothing, this is the frame of an earlier pass, and the cards of
    // the case describe that one.
    const PresentedFrame& frame = presentedFrames().back();
    ASSERT_EQ(frame.width, kScreenWidth);
    ASSERT_EQ(frame.height, kScreenHeight);
    const ExpectedFrame expected = expectedFrame(scene);
    int wrongPixels = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      if (!expected.known[i] || frame.pixels[i] == expected.value[i]) continue;
      // The first three wrong pixels are reported singly and the rest only counted, as a frame has
      // 64000 of them.
      if (++wrongPixels <= 3) {
        ADD_FAILURE() << "pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ") is " << std::hex
                      << frame.pixels[i] << ", expected " << expected.value[i];
      }
    }
    EXPECT_EQ(wrongPixels, 0);
  }
}

// Nothing but the tunnel: for the same moment and the same starting surfaces, the
// three tunnel-only codes present the same frame.
TEST_F(SceneTable, TunnelOnlyCodesPresentTheSameFrame) {
  std::vector<std::vector<std::uint32_t>> shown;
  for (const std::int32_t code : {15, 19, 49}) {
    rig_.reset();
    bool endRequested = false;
    // Code 20 puts a card on the effect surface first, so each of the three codes starts from the
    // same picture that is not blank.
    drawScene(20, rig_.surfaces, endRequested);
    drawScene(code, rig_.surfaces, endRequested);
    // One frame comes from code 20 and one from the code under test; reset has dropped those of
    // the round before.
    ASSERT_EQ(presentedFrames().size(), 2u) << code;
    EXPECT_EQ(presentedFrames().back().surface, &rig_.effect) << code;
    EXPECT_FALSE(endRequested);
    shown.push_back(presentedFrames().back().pixels);
  }
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(shown[0], shown[2]);
}

}  // namespace
