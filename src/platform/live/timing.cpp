// Live time services: the processor's time-stamp counter where it runs at a constant
// rate (else the monotonic clock scaled to nanoseconds), sleeping, thread priority.
// Depends on: Linux (gettid, setpriority), the compiler's cpuid and rdtsc on x86;
// platform/timing.hpp.
#include "platform/timing.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

bool hasInvariantTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000007u) return false;
  if (__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & (1u << 8)) != 0;
#else
  return false;
#endif
}

const bool useTimeStampCounter = hasInvariantTimeStampCounter();

}  // namespace

std::uint64_t readCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  if (useTimeStampCounter) return __rdtsc();
#endif
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void sleepMilliseconds(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool setThreadPriority(ThreadPriority priority) {
  // A lower nice value for this thread where the system grants it; never a real-time
  // class, which would starve the audio thread while the main loop runs flat out.
  const int wanted = priority == ThreadPriority::TimeCritical ? -10 : -5;
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, thread, wanted) == 0) return true;
  // Unprivileged: keep the current priority, or return to it after a raise.
  return false;
}
