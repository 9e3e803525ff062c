// The square trees' fills gathered row by row and drawn together with masked vector
// stores on processors with AVX-512: the same pixels, in the same order, as one
// fillQuadFromTop call after another.
#pragma once

#include <cstdint>

#include "effects/feedback/polygon_fill.hpp"

namespace quad_rows {

// Whether quads can be queued for drawTarget now: the processor has AVX-512 and the
// canvas is small enough for every row's byte offset to fit 32 bits.
bool available();

// Queues fillQuadFromTop(corners, top, colour, drawTarget.pixels). A quad the rows
// cannot hold (wider than 32 pixels on a row, or with a coordinate beyond the 32-bit
// range) is drawn at once by fillQuadFromTop, after everything queued before it.
void add(const PolyVertex (&corners)[4], int top, std::uint32_t colour);

// Draws every queued row into drawTarget.pixels, in the order queued, and empties the
// queue. Nothing queued is drawn until this is called.
void draw();

}  // namespace quad_rows
