// The show manifest: every fact about the presentation's data that more than one part of
// the project needs, written once. The driver loads and draws by it, the data generator
// makes its files by it, the capture tool ends by it, the tests check against it, and
// the build reads its file list from it (cmake/ShowManifest.cmake), so that a mismatch
// fails the build instead of the show. It depends on nothing.
//
// Its facts: the data directory and the module's file; the 27 pictures in load order,
// with their files and how each is loaded; the scene rows, that is what every scene
// code draws, where its cards stand (the places that the pictures must fit) and which
// surface it presents; and the code that ends the show.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// The pictures in load order, one line each: the name in code, the file in the data
// directory, and the form it is loaded in (Console: made on the console, top-down with
// no row gap; Free: the kit's choice, so bottom-up or gapped rows are possible).
// The build reads these lines as they are written: keep one entry a line.
#define VANTRELLE_SHOW_PICTURES(PICTURE) \
  PICTURE(Newmap, "newmap.tga", Console) \
  PICTURE(Flare, "flare.tga", Free) \
  PICTURE(Vemlor, "vemlor.tga", Free) \
  PICTURE(Tramnesk, "tramnesk.tga", Console) \
  PICTURE(G, "g.tga", Free) \
  PICTURE(L, "l.tga", Free) \
  PICTURE(I, "i.tga", Free) \
  PICTURE(M, "m.tga", Free) \
  PICTURE(T, "t.tga", Free) \
  PICTURE(A, "a.tga", Free) \
  PICTURE(X, "x.tga", Free) \
  PICTURE(Tonk, "tonk.tga", Free) \
  PICTURE(Tonkvale, "tonkvale.tga", Free) \
  PICTURE(Zq, "zq.tga", Free) \
  PICTURE(Vindrel, "vindrel.tga", Free) \
  PICTURE(Murrik, "murrik.tga", Free) \
  PICTURE(Pessin, "pessin.tga", Free) \
  PICTURE(Yarth, "yarth.tga", Free) \
  PICTURE(Fellum, "fellum.tga", Free) \
  PICTURE(Cadrip, "cadrip.tga", Free) \
  PICTURE(Lumbo, "lumbo.tga", Free) \
  PICTURE(Skarrow, "skarrow.tga", Free) \
  PICTURE(Ninquo, "ninquo.tga", Free) \
  PICTURE(Jx, "jx.tga", Free) \
  PICTURE(Wembil, "wembil.tga", Free) \
  PICTURE(Taf, "taf.tga", Free) \
  PICTURE(Orlimet, "orlimet.tga", Free) \

// The module in the data directory, whose synchronisation commands are the script.
#define VANTRELLE_SHOW_MODULE_FILE "tqx_.xm"

// Other files of the data set that the show itself does not read, written by the data
// generator beside the show's own, one FILE("name") line each, every line but the last
// ending in a backslash. The build lists them as the generator's outputs and the tests
// expect them in the data set.
#define VANTRELLE_DATA_EXTRA_FILES(FILE) \
  FILE("icon.tga")

enum class Picture : int {
#define VANTRELLE_PICTURE_NAME(name, file, form) name,
  VANTRELLE_SHOW_PICTURES(VANTRELLE_PICTURE_NAME)
#undef VANTRELLE_PICTURE_NAME
  Count
};
inline constexpr int kPictureCount = static_cast<int>(Picture::Count);

namespace show {

// The data directory of the live program, relative to its working directory.
inline constexpr const char* kDataDirectory = "data";
inline constexpr const char* kModuleFile = VANTRELLE_SHOW_MODULE_FILE;

enum class PictureForm : std::uint8_t { Console, Free };

struct PictureFile {
  Picture picture;
  const char* file;  // in the data directory
  PictureForm form;
};

inline constexpr PictureFile kPictures[kPictureCount] = {
#define VANTRELLE_PICTURE_FILE(name, file, form) {Picture::name, file, PictureForm::form},
    VANTRELLE_SHOW_PICTURES(VANTRELLE_PICTURE_FILE)
#undef VANTRELLE_PICTURE_FILE
};

inline constexpr const PictureFile& pictureFile(Picture picture) { return kPictures[static_cast<int>(picture)]; }

inline constexpr std::initializer_list<const char*> kExtraDataFiles = {
#define VANTRELLE_DATA_FILE_NAME(name) name,
    VANTRELLE_DATA_EXTRA_FILES(VANTRELLE_DATA_FILE_NAME)
#undef VANTRELLE_DATA_FILE_NAME
};

// Where the seven logo letters stand: the rows of codes 1 to 7 blit them here, and the
// data generator cuts the logo word at these columns. They step by 42 pixels from
// x = 14; the seventh stands at 254, closer to the sixth than the step would put it.
inline constexpr std::int32_t kLetterColumns[7] = {14, 56, 98, 140, 182, 224, 254};
inline constexpr std::int32_t kLetterRow = 78;

// The work surfaces the scenes present, and the size of each of them.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// What one step does. Clear, Blit and Copy act on the surface the scene presents;
// the three effects always draw where they live (the tunnel and the flares on
// effectScreen, the feedback on logoScreen); End asks the main loop to stop.
enum class Action : std::uint8_t { None, Tunnel, Flares, Feedback, Clear, Blit, Copy, End };

struct Step {
  Action action;
  Picture picture;
  std::int32_t x;
  std::int32_t y;
};

enum class Presents : std::uint8_t { Nothing, Logo, Effect };

// The longest row: feedback, one card and four copies of another (code 48).
inline constexpr int kMostSteps = 6;

struct Scene {
  std::int32_t firstCode;
  std::int32_t lastCode;
  std::array<Step, kMostSteps> steps;  // run in order up to the first Action::None
  Presents presents;
};

// Every code from 1 to 65 in exactly one row, in order.
inline constexpr auto kScenes = [] {
  using enum Picture;
  constexpr Step tunnel{Action::Tunnel, Newmap, 0, 0};
  constexpr Step flares{Action::Flares, Flare, 0, 0};
  constexpr Step feedback{Action::Feedback, Newmap, 0, 0};
  constexpr Step clear{Action::Clear, Newmap, 0, 0};
  constexpr Step endRun{Action::End, Newmap, 0, 0};
  constexpr auto blit = [](Picture picture, std::int32_t x, std::int32_t y) { return Step{Action::Blit, picture, x, y}; };
  constexpr auto copy = [](Picture picture) { return Step{Action::Copy, picture, 0, 0}; };
  constexpr Presents Logo = Presents::Logo;
  constexpr Presents Effect = Presents::Effect;
  constexpr Presents Nothing = Presents::Nothing;
  return std::to_array<Scene>({
      {1, 1, {blit(G, kLetterColumns[0], kLetterRow)}, Logo},
      {2, 2, {blit(L, kLetterColumns[1], kLetterRow)}, Logo},
      {3, 3, {blit(I, kLetterColumns[2], kLetterRow)}, Logo},
      {4, 4, {blit(M, kLetterColumns[3], kLetterRow)}, Logo},
      {5, 5, {blit(T, kLetterColumns[4], kLetterRow)}, Logo},
      {6, 6, {blit(A, kLetterColumns[5], kLetterRow)}, Logo},
      {7, 7, {blit(X, kLetterColumns[6], kLetterRow)}, Logo},
      {8, 14, {}, Nothing},
      {15, 15, {tunnel}, Effect},
      {16, 16, {tunnel, blit(Vemlor, 0, 0)}, Effect},
      {17, 17, {tunnel, blit(Vemlor, 0, 0), blit(Zq, 120, 155)}, Effect},
      {18, 18, {tunnel, blit(Zq, 120, 155)}, Effect},
      {19, 19, {tunnel}, Effect},
      {20, 20, {clear, blit(Tonk, 0, 0)}, Effect},
      {21, 21, {blit(Tonk, 0, 40)}, Effect},
      {22, 22, {blit(Tonk, 0, 80)}, Effect},
      {23, 23, {blit(Tonk, 0, 120)}, Effect},
      {24, 24, {clear, blit(Tonkvale, 0, 30)}, Effect},
      {25, 25, {tunnel, blit(Tonkvale, 0, 30)}, Effect},
      {26, 31, {clear}, Logo},  // fallback
      {32, 32, {clear, flares, copy(Tramnesk)}, Effect},
      {33, 33, {clear, flares, copy(Tramnesk), blit(Vindrel, 0, 0)}, Effect},
      {34, 34, {clear, blit(Murrik, 19, 155)}, Effect},
      {35, 35, {clear, flares, copy(Tramnesk), blit(Pessin, 0, 0)}, Effect},
      {36, 36, {clear, blit(Yarth, 0, 0)}, Effect},
      {37, 37, {clear, copy(Fellum), blit(Yarth, 0, 0)}, Effect},
      {38, 38, {feedback, blit(Cadrip, 0, 0)}, Logo},
      {39, 39, {feedback, blit(Cadrip, 0, 0), blit(Lumbo, 200, 20)}, Logo},
      {40, 40, {feedback, blit(Cadrip, 0, 0), blit(Lumbo, 200, 20), blit(Lumbo, 200, 60)}, Logo},
      {41, 41, {feedback, blit(Cadrip, 0, 0), blit(Lumbo, 200, 20), blit(Lumbo, 200, 60), blit(Lumbo, 200, 100)}, Logo},
      {42, 47, {clear}, Logo},  // fallback
      {48, 48, {feedback, blit(Cadrip, 0, 0), blit(Lumbo, 200, 20), blit(Lumbo, 200, 60), blit(Lumbo, 200, 100),
                blit(Lumbo, 200, 140)}, Logo},
      {49, 49, {tunnel}, Effect},
      {50, 50, {tunnel, blit(Skarrow, 0, 0)}, Effect},
      {51, 51, {tunnel, blit(Skarrow, 0, 0), blit(Ninquo, 0, 60)}, Effect},
      {52, 52, {tunnel, blit(Jx, 0, 0), blit(Ninquo, 0, 60)}, Effect},
      {53, 53, {tunnel, blit(Jx, 0, 0), blit(Wembil, 0, 130)}, Effect},
      {54, 54, {tunnel, blit(Taf, 0, 60), blit(Wembil, 0, 130)}, Effect},
      {55, 55, {tunnel, blit(Taf, 0, 60)}, Effect},
      {56, 63, {clear}, Logo},  // fallback
      {64, 64, {feedback, blit(Orlimet, 0, 0)}, Logo},
      {65, 65, {endRun}, Nothing},
  });
}();

// Every value no row names: 0 (before the first code arrives), negatives, above 65.
inline constexpr Scene kFallback{0, 0, {Step{Action::Clear, Picture::Newmap, 0, 0}}, Presents::Logo};

constexpr bool drawsOnPresentedSurface(Action action) {
  return action == Action::Clear || action == Action::Blit || action == Action::Copy;
}

// The rows cover 1 to 65 without gap or overlap, and a row that presents nothing has
// no surface for its clears, blits and copies.
constexpr bool wellFormed() {
  std::int32_t next = 1;
  for (const Scene& scene : kScenes) {
    if (scene.firstCode != next || scene.lastCode < scene.firstCode) return false;
    next = scene.lastCode + 1;
    for (const Step& step : scene.steps) {
      if (scene.presents == Presents::Nothing && drawsOnPresentedSurface(step.action)) return false;
    }
  }
  return next == 66;
}
static_assert(wellFormed(), "the scene rows must cover codes 1 to 65 once each, in order");

// The code whose row ends the show: the one row whose step is Action::End.
constexpr std::int32_t findEndCode() {
  std::int32_t found = 0;
  for (const Scene& scene : kScenes) {
    for (const Step& step : scene.steps) {
      if (step.action == Action::End) found = found == 0 ? scene.firstCode : -1;
    }
  }
  return found;
}
inline constexpr std::int32_t kEndCode = findEndCode();
static_assert(kEndCode > 0, "exactly one scene row must end the show");

}  // namespace show
