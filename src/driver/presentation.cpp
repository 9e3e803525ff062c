// Start-up, main loop and shutdown of the presentation, in the fixed order the
// show relies on: clock, sound, display, table, work surfaces, pictures, swarm, music.
#include "driver/presentation.hpp"

#include <cstdio>
#include <string>

#include "compose/compose.hpp"
#include "driver/cycle_clock.hpp"
#include "driver/scene_table.hpp"
#include "effects/flares/flares.hpp"
#include "music/music_player.hpp"
#include "platform/console.hpp"
#include "platform/surface.hpp"

namespace {

struct PictureFile {
  const char* path;
  bool onConsole;  // made on the console (top-down, no gap) rather than free
};

// Load order; the index is the Picture value.
constexpr PictureFile kPictureFiles[kPictureCount] = {
    {"data/newmap.tga", true},   {"data/flare.tga", false},   {"data/vemlor.tga", false},
    {"data/tramnesk.tga", true}, {"data/g.tga", false},       {"data/l.tga", false},
    {"data/i.tga", false},       {"data/m.tga", false},       {"data/t.tga", false},
    {"data/a.tga", false},       {"data/x.tga", false},       {"data/tonk.tga", false},
    {"data/tonkvale.tga", false}, {"data/zq.tga", false},     {"data/vindrel.tga", false},
    {"data/murrik.tga", false},  {"data/pessin.tga", false},  {"data/yarth.tga", false},
    {"data/fellum.tga", false},  {"data/cadrip.tga", false},  {"data/lumbo.tga", false},
    {"data/skarrow.tga", false}, {"data/ninquo.tga", false},  {"data/jx.tga", false},
    {"data/wembil.tga", false},  {"data/taf.tga", false},     {"data/orlimet.tga", false},
};

void say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

// Why a picture cannot be used, for the line on standard error that goes with the one
// on standard output: the reader's or the conversion's reason, or a size the scenes
// cannot show. Empty when the picture is fine.
std::string pictureProblem(Picture which, Surface& picture, bool converted) {
  if (!converted) return picture.problem().empty() ? std::string("cannot be converted") : picture.problem();
  const std::string need = sceneSizeNeed(which, picture.width(), picture.height());
  if (need.empty()) return need;
  return std::to_string(picture.width()) + " x " + std::to_string(picture.height()) + " pixels, but " + need;
}

}  // namespace

int runPresentation() {
  MusicPlayer player;
  calibrateCycleClock();
  player.init();

  Console console;
  if (!console.open(kFrameWidth, kFrameHeight, kModeVirtual32, -1, -1, -1)) {
    console.close();
    say("could not initialize ptc\n");
    player.shutdown();
    return 1;
  }
  console.title("Vantrelle");

  std::uint8_t* saturationTable = createSaturationTable();
  if (saturationTable == nullptr) {
    console.close();
    std::fputs("vantrelle: out of memory\n", stderr);
    player.shutdown();
    return 1;
  }

  // Declared in creation order, so that every early return destroys them in reverse.
  Surface logoScreen;
  Surface scratchScreen;
  Surface effectScreen;
  logoScreen.createBlank(&console, kFrameWidth, kFrameHeight, Format::ARGB8888, kFreeLayout);
  scratchScreen.createBlank(&console, kFrameWidth, kFrameHeight, Format::ARGB8888, kFreeLayout);
  effectScreen.createBlank(&console, kFrameWidth, kFrameHeight, Format::ARGB8888, kConsoleLayout);

  Surface pictures[kPictureCount];
  for (int i = 0; i < kPictureCount; ++i) {
    const PictureFile& file = kPictureFiles[i];
    pictures[i].loadPicture(file.onConsole ? &console : nullptr, file.path,
                            file.onConsole ? kConsoleLayout : kFreeLayout);
    const bool converted = pictures[i].convert(Format::ARGB8888) != 0;
    const std::string problem = pictureProblem(static_cast<Picture>(i), pictures[i], converted);
    if (!problem.empty()) {
      console.close();
      say("could not convert image\n");
      std::fprintf(stderr, "vantrelle: %s: %s\n", file.path, problem.c_str());
      freeSaturationTable(saturationTable);
      for (int j = i; j >= 0; --j) pictures[j].destroy();
      effectScreen.destroy();
      scratchScreen.destroy();
      logoScreen.destroy();
      player.shutdown();
      return 1;
    }
  }

  createFlareSwarm();
  player.play("data/tqx_.xm");
  MIDASsetMusicSyncCallback(player.playHandle(), syncCallback);

  SceneSurfaces scene{&logoScreen, &scratchScreen, &effectScreen, {}, saturationTable};
  for (int i = 0; i < kPictureCount; ++i) scene.pictures[i] = &pictures[i];

  bool endRequested = false;
  for (;;) {
    const auto code = static_cast<std::int32_t>(syncCode.load());
    drawScene(code, scene, endRequested);
    const int keyPressed = console.key();
    if (keyPressed != 0 || endRequested) break;
  }

  freeSaturationTable(saturationTable);
  for (int i = kPictureCount - 1; i >= 0; --i) pictures[i].destroy();
  effectScreen.destroy();
  scratchScreen.destroy();
  logoScreen.destroy();
  console.close();
  player.shutdown();
  return 0;
}
