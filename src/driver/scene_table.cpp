// The scene table (only the fallback scene and the end code so far).
#include "driver/scene_table.hpp"

#include "compose/compose.hpp"
#include "platform/surface.hpp"

void drawScene(std::int32_t code, const SceneSurfaces& surfaces, bool& endRequested) {
  if (code == 65) {
    endRequested = true;
    return;
  }
  clearSurface(*surfaces.logoScreen, 0);
  surfaces.logoScreen->update();
}
