// The scene table: what each scene code draws and which work surface it presents.
#pragma once

#include <cstdint>
#include <string>

#include "driver/show_manifest.hpp"

class Surface;

// Everything a scene draws with; owned by the entry point.
struct SceneSurfaces {
  Surface* logoScreen;
  Surface* scratchScreen;
  Surface* effectScreen;
  Surface* pictures[kPictureCount];
  const std::uint8_t* saturationTable;

  Surface& picture(Picture which) const { return *pictures[static_cast<int>(which)]; }
};

// Draws and presents the frame for one scene code; code 65 sets endRequested and
// draws nothing.
void drawScene(std::int32_t code, const SceneSurfaces& surfaces, bool& endRequested);

// What the scenes need of a picture's size, as words for a message ("the tunnel needs
// 256 x 256"), or empty when every scene that shows the picture can show one of
// width x height pixels. The tunnel reads its map as 256 rows of 256 pixels, and a
// picture that a scene copies whole onto its work surface must be as wide as the
// surface and no taller, or the copy draws nothing or writes past the surface's end.
std::string sceneSizeNeed(Picture which, int width, int height);
