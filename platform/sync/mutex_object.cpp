// Mutexes: ownership is a robust recursive pthread mutex in shared memory, so only the owning
// thread releases it, it may be taken again by its owner, and an owner that ends leaves it abandoned.
#include <errno.h>

#include "qv/winerror.h"
#include "sync/robust_lock.h"
#include "sync/sync_objects.h"

namespace qvp {

void MutexObject::Initialise(void* state) {
  InitialiseSharedMutex(&static_cast<MutexState*>(state)->owner, true);
}

DWORD MutexObject::Wait(DWORD milliseconds) {
  pthread_mutex_t* owner = &State().owner;
  int result;
  if (milliseconds == INFINITE) {
    result = pthread_mutex_lock(owner);
  } else if (milliseconds == 0) {
    result = pthread_mutex_trylock(owner);
  } else {
    const struct timespec deadline = DeadlineAfter(milliseconds);
    result = pthread_mutex_clocklock(owner, CLOCK_MONOTONIC, &deadline);
  }
  switch (result) {
    case 0:
      return WAIT_OBJECT_0;
    case EOWNERDEAD:
      pthread_mutex_consistent(owner);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      SetLastError(WinErrorFromErrno(result));
      return WAIT_FAILED;
  }
}

bool MutexObject::Release() {
  int result = pthread_mutex_unlock(&State().owner);
  if (result == 0) return true;
  SetLastError(result == EPERM ? ERROR_NOT_OWNER : WinErrorFromErrno(result));
  return false;
}

}  // namespace qvp
