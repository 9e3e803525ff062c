// The tunnel: an endless tube with a rippling cross-section, seen from a camera on
// its axis, ray-cast at a coarse grid and filled from a 256 x 256 map with shading.
#pragma once

class Surface;

// Draws one frame for the current time into target (320 x 200, pitch 1280) from map
// (256 x 256, top-down, no gap). Returns 0, or 1 without drawing when it refuses.
int drawTunnel(Surface& target, Surface& map);

// The same frame for a given number of seconds since start-up. Refuses (returns 1,
// target untouched) a target whose pitch is not 1280 bytes, that has no pixels or
// fewer than 320 x 200 of them, a map that is not 256 x 256 with rows 1024 bytes
// apart or has no pixels, and a call whose working grid cannot be obtained.
int drawTunnelAt(Surface& target, Surface& map, double seconds);
