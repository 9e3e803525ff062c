// The one clock source of the program, as the effects read it.
#include "platform/clock.hpp"

namespace {
ClockSource source = nullptr;
}

void setClockSource(ClockSource newSource) { source = newSource; }

double secondsSinceStart() { return source != nullptr ? source() : 0.0; }
