// Process-shared robust mutexes: a process that ends while holding one does not block the others.
#pragma once
#include <pthread.h>

namespace qvp {

void InitialiseSharedMutex(pthread_mutex_t* mutex, bool recursive);

// Holds a shared mutex for a scope; a lock left by an ended holder is taken over.
class RobustLock {
 public:
  explicit RobustLock(pthread_mutex_t* mutex);
  ~RobustLock() { pthread_mutex_unlock(mutex_); }
  RobustLock(const RobustLock&) = delete;
  RobustLock& operator=(const RobustLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

}  // namespace qvp
