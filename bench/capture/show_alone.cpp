// show_alone: the presentation on the offline back-end with no sinks at all, from the
// directory that holds data/, so that the render thread's speed can be set beside the
// capture tool's. Prints the show's length and how many times real time the thread ran.
#include <time.h>

#include <cstdio>

#include "driver/presentation.hpp"
#include "platform/offline/offline.hpp"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  offline::Settings settings;
  offline::configure(settings);
  const double began = threadSeconds();
  const int result = runPresentation();
  const double spent = threadSeconds() - began;
  if (result != 0) {
    std::fprintf(stderr, "show_alone: the presentation failed (exit code %d)\n", result);
    return 1;
  }
  const double showSeconds = static_cast<double>(offline::framesEmitted()) / settings.framesPerSecond;
  std::printf("show alone: %llu frames (%.2f s of show at %d fps) in %.3f s of thread time: %.1fx real time\n",
              static_cast<unsigned long long>(offline::framesEmitted()), showSeconds, settings.framesPerSecond, spent,
              spent > 0.0 ? showSeconds / spent : 0.0);
  return 0;
}
