// The scene table: runs the steps of a scene code's row (show_manifest.hpp holds the
// rows) and presents the work surface the row names.
#include "driver/scene_table.hpp"

#include "compose/compose.hpp"
#include "effects/feedback/feedback.hpp"
#include "effects/flares/flares.hpp"
#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel.hpp"
#include "platform/surface.hpp"

using namespace show;

namespace {

// The first row whose range holds the code wins: 45 falls in the row 42 to 47, while 0, -3 or 66
// match none and get kFallback. Both results have static storage, so the reference stays valid.
const Scene& sceneFor(std::int32_t code) {
  for (const Scene& scene : kScenes) {
    if (code >= scene.firstCode && code <= scene.lastCode) return scene;
  }
  return kFallback;
}

// Looks at the action as well as the picture, because steps such as clear and the unused entries
// also carry Newmap without copying it.
constexpr bool copiedWhole(Picture which) {
  for (const Scene& scene : kScenes)
    for (const Step& step : scene.steps)
      if (step.action == Action::Copy && step.picture == which) return true;
  return false;
}

Surface* presentedSurface(Presents presents, const SceneSurfaces& surfaces) {
  switch (presents) {
    case Presents::Logo: return surfaces.logoScreen;
    case Presents::Effect: return surfaces.effectScreen;
    case Presents::Nothing: break;
  }
  return nullptr;
}

}  // namespace

// Rows without a clear draw over what the surface already holds, which is how the letters of codes
// 1 to 7 gather on logoScreen.
void drawScene(std::int32_t code, const SceneSurfaces& surfaces, bool& endRequested) {
  const Scene& scene = sceneFor(code);
  Surface* shown = presentedSurface(scene.presents, surfaces);
  for (const Step& step : scene.steps) {
    // Unused entries of a row are zero-initialised and so read as None. The test stands before the
    // switch because a break inside it would leave only the switch.
    if (step.action == Action::None) break;
    // The effects' refusals are not the scene's concern: the rest of the row still runs.
    switch (step.action) {
      case Action::Tunnel: drawTunnel(*surfaces.effectScreen, surfaces.picture(Picture::Newmap)); break;
      case Action::Flares:
        drawFlareFrame(*surfaces.effectScreen, surfaces.picture(Picture::Flare), surfaces.saturationTable);
        break;
      case Action::Feedback: drawFeedbackFrame(*surfaces.logoScreen, *surfaces.scratchScreen); break;
      // Dereferencing shown here and in the next two cases relies on wellFormed, which rejects at
      // compile time a row that presents nothing yet clears, blits or copies.
      case Action::Clear: clearSurface(*shown, 0); break;
      case Action::Blit: blitKeyed(surfaces.picture(step.picture), *shown, step.x, step.y); break;
      case Action::Copy: copyKeyed(surfaces.picture(step.picture), *shown); break;
      case Action::End: endRequested = true; break;
      case Action::None: break;
    }
  }
  // Null for codes 8 to 14 and 65, which update no surface.
  if (shown != nullptr) shown->update();
}

std::string sceneSizeNeed(Picture which, int width, int height) {
  const std::string side = std::to_string(kTunnelMapSide);
  if (which == Picture::Newmap && (width != kTunnelMapSide || height != kTunnelMapSide))
    return "the tunnel needs " + side + " x " + side;
  // Width must match exactly but height may fall short: Fellum passes at 320 x 150 and is refused
  // at 319 x 200.
  if (copiedWhole(which) && (width != kScreenWidth || height > kScreenHeight))
    return "it is copied over the whole " + std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) +
           " frame, so it must be " + std::to_string(kScreenWidth) + " wide and at most " +
           std::to_string(kScreenHeight) + " high";
  return {};
}
