// Time services of the platform: the processor's cycle counter, a millisecond sleep
// and the thread priorities the presentation asks for. The live back-end reads real
// hardware; the capture back-end simulates them.
#pragma once

#include <cstdint>

// A free-running 64-bit counter of processor cycles (or of an equivalent fixed-rate
// clock where the processor has no invariant counter).
std::uint64_t readCycleCounter();

void sleepMilliseconds(unsigned milliseconds);

enum class ThreadPriority { TimeCritical, AboveNormal };
// Asks for the priority for the calling thread; granted as far as the system allows
// without privileges. The result is ignored by callers.
bool setThreadPriority(ThreadPriority priority);
