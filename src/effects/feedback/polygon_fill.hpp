// The effect's canvas record and its only drawing primitive: a solid fill of a convex
// polygon whose vertices all lie inside the canvas.
#pragma once

#include <cstdint>

// The canvas the whole effect draws into, filled in from the canvas surface at the
// start of every frame.
struct DrawTarget {
  std::uint32_t* pixels = nullptr;  // first pixel of the top row
  std::int32_t pitch = 0;           // bytes from one row to the next, negative when stored bottom-up
  std::int32_t width = 0;           // in pixels
  std::int32_t height = 0;          // in pixels
};

// The effect's one canvas record, shared by the filler, the square trees and the frame.
extern DrawTarget drawTarget;

// A vertex in canvas pixels, x to the right and y downward; integer coordinates are
// pixel positions.
struct PolyVertex {
  float x = 0.0f;
  float y = 0.0f;
};

// Fills the convex polygon given by `count` vertex pointers in boundary order with
// `colour`, written unchanged into every covered pixel. Row y starts y * drawTarget.pitch
// bytes after `pixels`. Walking forward from the topmost vertex must run down the
// polygon's left side (counter-clockwise on screen); the opposite order draws nothing.
//
// Covered: rows ceil(top y) up to but not including ceil(bottom y), and on each row the
// columns from the ceiling of the left boundary's x up to but not including the ceiling
// of the right boundary's x. So a pixel on the top or left boundary is filled and one on
// the bottom or right boundary is not, and polygons sharing an edge neither overlap nor
// leave a gap.
//
// No clipping: every vertex must satisfy 0 <= x <= drawTarget.width - 1 and
// 0 <= y <= drawTarget.height - 1. Fewer than 3 vertices, or a vertex that is not a
// finite number, draw nothing.
void fillConvexPolygon(const PolyVertex* const* vertices, int count, std::uint32_t colour, std::uint32_t* pixels);

// fillConvexPolygon for four corners in boundary order whose topmost corner (one of
// them, if several share the least y) is `top` (0 to 3) and whose bottommost is the
// one opposite it, as in every rectangle: the same pixels, found without searching for
// the top and bottom or walking the outline for its edges. The same canvas rules apply.
void fillQuadFromTop(const PolyVertex (&corners)[4], int top, std::uint32_t colour, std::uint32_t* pixels);
