// The feedback frame: the four trees into the canvas, the warp of the canvas into the
// scratch surface, and the blur of the scratch surface back into the canvas.
#include "effects/feedback/feedback.hpp"

#include <cmath>
#include <cstdint>

#include "effects/feedback/blur.hpp"
#include "effects/feedback/polygon_fill.hpp"
#include "effects/feedback/square_tree.hpp"
#include "effects/feedback/warp_grid.hpp"
#include "platform/clock.hpp"
#include "platform/surface.hpp"

namespace {

constexpr int kFrameWidth = WarpGrid::kCellSize * (WarpGrid::kColumns - 1);  // 320
constexpr int kFrameHeight = WarpGrid::kCellSize * (WarpGrid::kRows - 1);    // 200
constexpr float kRootSize = 50.0f;
// Tree k starts from corner k of the central square; the colours are ARGB8888 words.
constexpr std::uint32_t kRootColours[4] = {0x00381EE4u, 0x001E381Eu, 0x0038E438u, 0x00E4E4E4u};

// Kept for the life of the program and rebuilt in full every frame.
WarpGrid warpGrid;

// The warp writes and reads exactly 320 x 200 whole 32-bit pixels on each surface.
bool fitsTheWarp(const Surface& surface) {
  const int pitch = surface.pitch();
  return surface.format() == Format::ARGB8888 && surface.width() == kFrameWidth &&
         surface.height() == kFrameHeight && pitch % 4 == 0 && (pitch >= kFrameWidth * 4 || pitch <= -kFrameWidth * 4);
}

}  // namespace

int drawFeedbackFrame(Surface& canvas, Surface& scratch) {
  return drawFeedbackFrameAt(canvas, scratch, secondsSinceStart());
}

int drawFeedbackFrameAt(Surface& canvas, Surface& scratch, double seconds) {
  drawTarget.pitch = canvas.pitch();
  auto* const canvasPixels = static_cast<std::uint32_t*>(canvas.lock());
  if (canvasPixels == nullptr) return 1;
  auto* const scratchPixels = static_cast<std::uint32_t*>(scratch.lock());
  if (scratchPixels == nullptr) return 1;
  if (&canvas == &scratch || !fitsTheWarp(canvas) || !fitsTheWarp(scratch)) return 1;

  drawTarget.pixels = canvasPixels;
  drawTarget.width = canvas.width();
  drawTarget.height = canvas.height();

  // Never drawn: its corners are where the four trees grow from.
  Square central(static_cast<float>(drawTarget.width / 2), static_cast<float>(drawTarget.height / 2),
                 static_cast<float>(drawTarget.height / 4), 0);

  const double t = seconds * 5.0;
  const double sway = std::sin(t * 0.5);
  const float zoom = static_cast<float>(sway * 0.05 + 0.9);
  const float turn = static_cast<float>(sway * 0.09);
  buildWarpGrid(warpGrid, turn, zoom, WarpGrid::kColumns, WarpGrid::kRows, WarpGrid::kCellSize, kFrameWidth - 1,
                kFrameHeight - 1);

  const float centralAngle = static_cast<float>(t * 0.4);
  central.rotate(centralAngle);
  const float rootAngle = static_cast<float>(centralAngle * 1.11);
  for (int k = 0; k < 4; ++k) {
    drawSquareTree(central.corners[k].x, central.corners[k].y, kRootSize, rootAngle, kRootColours[k], k);
  }

  mapThroughGrid(warpGrid, scratchPixels, canvasPixels, scratch.pitch(), canvas.pitch());
  blurNeighbours(canvasPixels, scratchPixels, canvas.pitch(), scratch.pitch(), scratch.width(), canvas.height());
  return 0;
}
