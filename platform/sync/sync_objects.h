// The kernel objects behind event, mutex and section handles. Each handle holds the shared object
// file and the rights it was opened with.
#pragma once
#include <pthread.h>

#include <memory>

#include "qv/sync.h"
#include "handles/kernel_object.h"
#include "sync/shared_object_file.h"

namespace qvp {

// An object WaitForSingleObject can wait on.
class WaitableObject : public KernelObject {
 public:
  WaitableObject(std::shared_ptr<SharedObjectFile> file, DWORD access) : file_(std::move(file)), access_(access) {}
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  virtual DWORD Wait(DWORD milliseconds) = 0;
  bool Allows(DWORD right) const { return (access_ & right) == right; }

 protected:
  std::shared_ptr<SharedObjectFile> file_;
  DWORD access_;
};

struct EventState {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  uint32_t signaled;
  uint32_t manualReset;
};

class EventObject : public WaitableObject {
 public:
  using WaitableObject::WaitableObject;
  static void Initialise(void* state, bool manualReset, bool signaled);
  DWORD Wait(DWORD milliseconds) override;
  bool Set();
  bool Reset();

 private:
  EventState& State() const { return *static_cast<EventState*>(file_->State()); }
};

struct MutexState {
  pthread_mutex_t owner;  // robust and recursive: ownership is the lock itself
};

class MutexObject : public WaitableObject {
 public:
  using WaitableObject::WaitableObject;
  static void Initialise(void* state);
  DWORD Wait(DWORD milliseconds) override;
  bool Release();

 private:
  MutexState& State() const { return *static_cast<MutexState*>(file_->State()); }
};

class SectionObject : public KernelObject {
 public:
  SectionObject(std::shared_ptr<SharedObjectFile> file, DWORD access) : file_(std::move(file)), access_(access) {}
  const std::shared_ptr<SharedObjectFile>& File() const { return file_; }
  bool Allows(DWORD right) const { return (access_ & right) == right; }

 private:
  std::shared_ptr<SharedObjectFile> file_;
  DWORD access_;
};

// A handle for a new kernel object, or null when the table cannot take it.
HANDLE HandleFor(std::shared_ptr<KernelObject> object);

// The absolute CLOCK_MONOTONIC time milliseconds from now.
struct timespec DeadlineAfter(DWORD milliseconds);

}  // namespace qvp
