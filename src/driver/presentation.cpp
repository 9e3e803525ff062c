// Start-up, main loop and shutdown of the presentation, in the fixed order the
// show relies on: clock, sound, display, table, work surfaces, pictures, swarm, music.
#include "driver/presentation.hpp"

#include <cstdio>
#include <string>

#include "compose/compose.hpp"
#include "driver/cycle_clock.hpp"
#include "driver/scene_table.hpp"
#include "driver/show_manifest.hpp"
#include "effects/flares/flares.hpp"
#include "music/music_player.hpp"
#include "platform/console.hpp"
#include "platform/surface.hpp"

namespace {

using show::kScreenHeight;
using show::kScreenWidth;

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

int runPresentation(const std::string& dataDirectory) {
  MusicPlayer player;
  calibrateCycleClock();
  player.init();

  Console console;
  if (!console.open(kScreenWidth, kScreenHeight, kModeVirtual32, -1, -1, -1)) {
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
  logoScreen.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kFreeLayout);
  scratchScreen.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kFreeLayout);
  effectScreen.createBlank(&console, kScreenWidth, kScreenHeight, Format::ARGB8888, kConsoleLayout);

  Surface pictures[kPictureCount];
  for (int i = 0; i < kPictureCount; ++i) {
    const show::PictureFile& file = show::kPictures[i];
    const bool onConsole = file.form == show::PictureForm::Console;
    const std::string path = dataDirectory + "/" + file.file;
    pictures[i].loadPicture(onConsole ? &console : nullptr, path.c_str(), onConsole ? kConsoleLayout : kFreeLayout);
    const bool converted = pictures[i].convert(Format::ARGB8888) != 0;
    const std::string problem = pictureProblem(static_cast<Picture>(i), pictures[i], converted);
    if (!problem.empty()) {
      console.close();
      say("could not convert image\n");
      std::fprintf(stderr, "vantrelle: %s: %s\n", path.c_str(), problem.c_str());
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
  player.play((dataDirectory + "/" + show::kModuleFile).c_str());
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
