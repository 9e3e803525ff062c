// The scene table: what each scene code draws and which work surface it presents.
#pragma once

#include <cstdint>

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
