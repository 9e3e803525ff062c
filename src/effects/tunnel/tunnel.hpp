// The tunnel: an endless tube with a rippling cross-section, seen from a camera on
// its axis, ray-cast at a coarse grid and filled from a 256 x 256 map with shading.
#pragma once

class Surface;

// Draws one frame for the current time into target (320 x 200, pitch 1280) from map
// (256 x 256, top-down, no gap). Returns 0, or 1 without drawing when it refuses.
int drawTunnel(Surface& target, Surface& map);
