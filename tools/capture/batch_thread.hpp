// How the capture's writing threads share a processor with the render thread: with
// their fair share of it, but without taking it from the render thread when they wake.
#pragma once

namespace capture {

// Marks the calling thread as batch work (SCHED_BATCH where the system has it): waking
// up, it does not preempt the thread that is running, so on a processor it shares with
// the render thread it runs when that thread waits or has used its time slice, not in
// the middle of a frame with the cache it needs. Its share of the processor is the
// same. Only advice: where it cannot be set, nothing changes.
void markAsBatchWork();

}  // namespace capture
