// Tunnel entry point (not yet written: it refuses every frame).
#include "effects/tunnel/tunnel.hpp"

int drawTunnel(Surface&, Surface&) { return 1; }
