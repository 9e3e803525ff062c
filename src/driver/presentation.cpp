// Start-up, main loop and shutdown of the presentation, in the fixed order the
// show relies on: clock, sound, display, table, work surfaces, pictures, swarm, music.
#include "driver/presentation.hpp"

#include <cstdio>

#include "compose/compose.hpp"
#include "driver/cycle_clock.hpp"
#include "driver/scene_table.hpp"
#include "effects/flares/flares.hpp"
#include "music/music_player.hpp"
#include "platform/console.hpp"
#include "platform/surface.hpp"

namespace {

// These two must equal show::kScreenWidth and show::kScreenHeight: the work surfaces are created
// at this size, while sceneSizeNeed judges pictures against the other pair.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

void say(const char* line) {
  std::fputs(line, stdout);
  // Flushing puts the message out at once, even where stdout is buffered.
  std::fflush(stdout);
}

}  // namespace

int runPresentation() {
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
    const PictureFile& file = kPictureFiles[i];
    pictures[i].loadPicture(file.onConsole ? &console : nullptr, file.path,
                            file.onConsole ? kConsoleLayout : kFreeLayout);
    // A result of 0 means the conversion failed and ends the start-up.
    if (pictures[i].convert(Format::ARGB8888) == 0) {
      console.close();
      say("could not convert image\n");
      freeSaturationTable(saturationTable);
      // Counts down from the picture that failed, since the later ones have not been loaded: a
      // failure at i = 2 destroys 2, 1 and 0.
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
  // Needs the handle of the playing module, so it follows play.
  MIDASsetMusicSyncCallback(player.playHandle(), syncCallback);

  // Holds borrowed pointers only; the picture entries start null and the loop below must fill them
  // before the first drawScene.
  SceneSurfaces scene{&logoScreen, &scratchScreen, &effectScreen, {}, saturationTable};
  for (int i = 0; i < kPictureCount; ++i) scene.pictures[i] = &pictures[i];

  bool endRequested = false;
  for (;;) {
    // Read once per pass, so a whole frame is drawn from one code even if syncCode changes
    // meanwhile.
    const auto code = static_cast<std::int32_t>(syncCode.load());
    drawScene(code, scene, endRequested);
    const int keyPressed = console.key();
    // Tested after drawing, so the pass that sets endRequested is also the last one.
    if (keyPressed != 0 || endRequested) break;
  }

  // No scene is drawn after the loop, so the table can go first; pictures and surfaces follow in
  // reverse order of creation, and the console closes after them.
  freeSaturationTable(saturationTable);
  for (int i = kPictureCount - 1; i >= 0; --i) pictures[i].destroy();
  effectScreen.destroy();
  scratchScreen.destroy();
  logoScreen.destroy();
  console.close();
  player.shutdown();
  return 0;
}
