// Events: a flag and a condition variable in shared memory. An auto-reset event lets one waiter
// through per SetEvent and clears itself; a manual-reset event stays set until ResetEvent.
#include <errno.h>

#include "qv/winerror.h"
#include "sync/robust_lock.h"
#include "sync/sync_objects.h"

namespace qvp {

void EventObject::Initialise(void* state, bool manualReset, bool signaled) {
  auto* event = static_cast<EventState*>(state);
  InitialiseSharedMutex(&event->lock, false);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  // Timed waits must measure on the clock the deadline is given in; a monotonic one is not moved
  // by changes to the system time.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&event->changed, &attributes);
  pthread_condattr_destroy(&attributes);
  event->signaled = signaled ? 1 : 0;
  event->manualReset = manualReset ? 1 : 0;
}

DWORD EventObject::Wait(DWORD milliseconds) {
  EventState& event = State();
  // Taken once, before the lock, so time spent on the lock or on wakeups without a signal counts
  // against the same deadline.
  const struct timespec deadline = DeadlineAfter(milliseconds);
  RobustLock guard(&event.lock);
  while (!event.signaled) {
    if (milliseconds == 0) return WAIT_TIMEOUT;
    int result = milliseconds == INFINITE ? pthread_cond_wait(&event.changed, &event.lock)
                                          : pthread_cond_timedwait(&event.changed, &event.lock, &deadline);
    // The wait took the lock back from a holder that died; unless it is marked consistent,
    // unlocking would make it unusable for good.
    if (result == EOWNERDEAD) pthread_mutex_consistent(&event.lock);
    // A signal that arrives together with the timeout still wins.
    if (result == ETIMEDOUT && !event.signaled) return WAIT_TIMEOUT;
  }
  if (!event.manualReset) event.signaled = 0;
  return WAIT_OBJECT_0;
}

bool EventObject::Set() {
  EventState& event = State();
  RobustLock guard(&event.lock);
  event.signaled = 1;
  // Wakes all waiters; for an auto-reset event the first to get the lock clears the flag and the
  // others wait again.
  pthread_cond_broadcast(&event.changed);
  return true;
}

bool EventObject::Reset() {
  EventState& event = State();
  RobustLock guard(&event.lock);
  event.signaled = 0;
  return true;
}

}  // namespace qvp
