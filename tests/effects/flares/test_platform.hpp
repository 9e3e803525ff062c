// The hand-set cycle counter of the flare tests' platform stand-ins.
#pragma once

#include <cstdint>

namespace flares_test {
extern std::uint64_t simulatedCycles;
}
