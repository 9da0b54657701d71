/*
 * Prepares a pthread mutex for use by several processes and takes it even after its holder died.
 */
#include "sync/robust_lock.h"

#include <errno.h>

namespace qvp {

void InitialiseSharedMutex(pthread_mutex_t* mutex, bool recursive) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

RobustLock::RobustLock(pthread_mutex_t* mutex) : mutex_(mutex) {
  // EOWNERDEAD still grants the lock; unlocking without pthread_mutex_consistent would leave the
  // mutex permanently unusable.
  if (pthread_mutex_lock(mutex_) == EOWNERDEAD) pthread_mutex_consistent(mutex_);
}

}  // namespace qvp
