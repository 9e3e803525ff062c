// The square-tree feedback effect: four trees of rotating squares drawn into the
// canvas, which is then zoomed, swayed, warped into the scratch surface and blurred
// back, so everything on the canvas streams outward in soft trails.
#pragma once

class Surface;

// One frame into canvas (the effect's memory from frame to frame), using scratch as
// working space. Returns 0, or 1 and changes nothing when a surface yields no pixels.
// Reads the clock once.
int drawFeedbackFrame(Surface& canvas, Surface& scratch);

// The same frame for a given time in seconds since start-up. Also returns 1 and changes
// nothing unless both surfaces are distinct 320 x 200 ARGB8888 surfaces whose rows are
// whole pixels apart and do not overlap, which is what the warp and the blur read and
// write; the two may differ in row order and row gaps.
int drawFeedbackFrameAt(Surface& canvas, Surface& scratch, double seconds);
