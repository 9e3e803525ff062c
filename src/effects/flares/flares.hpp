// The flare swarm: fifty points moving through the Lorenz system, seen by a slowly
// circling camera and drawn as depth-scaled flares added into the target.
#pragma once

#include <cstdint>

class Surface;

// Creates the one swarm of the program and scatters its particles. Called once at
// start-up, before the music starts.
void createFlareSwarm();

// One frame: steps the swarm once and adds every visible flare into target (already
// cleared by the caller). Returns 0, or 1 without drawing when it refuses.
int drawFlareFrame(Surface& target, Surface& flarePicture, const std::uint8_t* saturationTable);
