// The scene table: for every scene code the short list of drawing steps that make its
// frame, and the work surface the frame is presented from.
#include "driver/scene_table.hpp"

#include <array>

#include "compose/compose.hpp"
#include "effects/feedback/feedback.hpp"
#include "effects/flares/flares.hpp"
#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel.hpp"
#include "platform/surface.hpp"

namespace {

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
constexpr int kMostSteps = 6;

struct Scene {
  std::int32_t firstCode;
  std::int32_t lastCode;
  std::array<Step, kMostSteps> steps;  // run in order up to the first Action::None
  Presents presents;
};

constexpr Step tunnel{Action::Tunnel, Picture::Newmap, 0, 0};
constexpr Step flares{Action::Flares, Picture::Flare, 0, 0};
constexpr Step feedback{Action::Feedback, Picture::Newmap, 0, 0};
constexpr Step clear{Action::Clear, Picture::Newmap, 0, 0};
constexpr Step endRun{Action::End, Picture::Newmap, 0, 0};
constexpr Step blit(Picture picture, std::int32_t x, std::int32_t y) { return {Action::Blit, picture, x, y}; }
constexpr Step copy(Picture picture) { return {Action::Copy, picture, 0, 0}; }

constexpr Presents Logo = Presents::Logo;
constexpr Presents Effect = Presents::Effect;
constexpr Presents Nothing = Presents::Nothing;

using enum Picture;

// Every code from 1 to 65 in exactly one row, in order. The letters step by 42 pixels
// from x = 14; the seventh stands at 254, closer to the sixth than the step would put it.
constexpr Scene kScenes[] = {
    {1, 1, {blit(G, 14, 78)}, Logo},
    {2, 2, {blit(L, 56, 78)}, Logo},
    {3, 3, {blit(I, 98, 78)}, Logo},
    {4, 4, {blit(M, 140, 78)}, Logo},
    {5, 5, {blit(T, 182, 78)}, Logo},
    {6, 6, {blit(A, 224, 78)}, Logo},
    {7, 7, {blit(X, 254, 78)}, Logo},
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
};

// Every value no row names: 0 (before the first code arrives), negatives, above 65.
constexpr Scene kFallback{0, 0, {clear}, Logo};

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
      if (scene.presents == Nothing && drawsOnPresentedSurface(step.action)) return false;
    }
  }
  return next == 66;
}
static_assert(wellFormed(), "the scene rows must cover codes 1 to 65 once each, in order");

constexpr bool copiedWhole(Picture which) {
  for (const Scene& scene : kScenes)
    for (const Step& step : scene.steps)
      if (step.action == Action::Copy && step.picture == which) return true;
  return false;
}

const Scene& sceneFor(std::int32_t code) {
  for (const Scene& scene : kScenes) {
    if (code >= scene.firstCode && code <= scene.lastCode) return scene;
  }
  return kFallback;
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

void drawScene(std::int32_t code, const SceneSurfaces& surfaces, bool& endRequested) {
  const Scene& scene = sceneFor(code);
  Surface* shown = presentedSurface(scene.presents, surfaces);
  for (const Step& step : scene.steps) {
    if (step.action == Action::None) break;
    // The effects' refusals are not the scene's concern: the rest of the row still runs.
    switch (step.action) {
      case Action::Tunnel: drawTunnel(*surfaces.effectScreen, surfaces.picture(Newmap)); break;
      case Action::Flares:
        drawFlareFrame(*surfaces.effectScreen, surfaces.picture(Flare), surfaces.saturationTable);
        break;
      case Action::Feedback: drawFeedbackFrame(*surfaces.logoScreen, *surfaces.scratchScreen); break;
      case Action::Clear: clearSurface(*shown, 0); break;
      case Action::Blit: blitKeyed(surfaces.picture(step.picture), *shown, step.x, step.y); break;
      case Action::Copy: copyKeyed(surfaces.picture(step.picture), *shown); break;
      case Action::End: endRequested = true; break;
      case Action::None: break;
    }
  }
  if (shown != nullptr) shown->update();
}

std::string sceneSizeNeed(Picture which, int width, int height) {
  const std::string side = std::to_string(kTunnelMapSide);
  if (which == Newmap && (width != kTunnelMapSide || height != kTunnelMapSide))
    return "the tunnel needs " + side + " x " + side;
  if (copiedWhole(which) && (width != kFrameWidth || height > kFrameHeight))
    return "it is copied over the whole " + std::to_string(kFrameWidth) + " x " + std::to_string(kFrameHeight) +
           " frame, so it must be " + std::to_string(kFrameWidth) + " wide and at most " +
           std::to_string(kFrameHeight) + " high";
  return {};
}
