// The hand-set cycle counter behind the tests' clock.
#pragma once

#include <cstdint>

extern std::uint64_t testCycleCounter;
