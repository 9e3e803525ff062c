// Batch scheduling of the capture's writing threads.
#include "tools/capture/batch_thread.hpp"

#include <sched.h>

namespace capture {

void markAsBatchWork() {
#ifdef SCHED_BATCH
  // On Linux, 0 is the calling thread, not the whole process.
  const sched_param parameters{};
  sched_setscheduler(0, SCHED_BATCH, &parameters);
#endif
}

}  // namespace capture
