// The square-tree feedback effect: four trees of rotating squares drawn into the
// canvas, which is then zoomed, swayed, warped into the scratch surface and blurred
// back, so everything on the canvas streams outward in soft trails.
#pragma once

class Surface;

// One frame into canvas (the effect's memory from frame to frame), using scratch as
// working space. Returns 0, or 1 and changes nothing when a surface yields no pixels.
int drawFeedbackFrame(Surface& canvas, Surface& scratch);
