// Keyed blits, keyed copies, clears and the saturation table (not yet written).
#include "compose/compose.hpp"

#include "platform/surface.hpp"

void blitKeyed(Surface&, Surface&, std::int32_t, std::int32_t) {}
void copyKeyed(Surface&, Surface&) {}
void clearSurface(Surface&, int) {}
std::uint8_t* createSaturationTable() { return nullptr; }
void freeSaturationTable(std::uint8_t* table) { delete[] table; }
