// Flare swarm entry points (not yet written: the swarm is empty and every frame refuses).
#include "effects/flares/flares.hpp"

void createFlareSwarm() {}
int drawFlareFrame(Surface&, Surface&, const std::uint8_t*) { return 1; }
