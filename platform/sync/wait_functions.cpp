// WaitForSingleObject and what the named-object functions share.
#include <time.h>

#include "qv/winerror.h"
#include "sync/sync_objects.h"

namespace qvp {

HANDLE HandleFor(std::shared_ptr<KernelObject> object) { return RegisterHandle(std::move(object)); }

struct timespec DeadlineAfter(DWORD milliseconds) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // INFINITE yields the current time, which must not be used as a time limit.
  if (milliseconds == INFINITE) return now;
  now.tv_sec += milliseconds / 1000;
  now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // Both nanosecond parts are below one second, so one carry is enough: 10.7 s plus 1500 ms gives
  // 11 s and 1200000000 ns, then 12.2 s.
  if (now.tv_nsec >= 1000000000L) {
    now.tv_sec += 1;
    now.tv_nsec -= 1000000000L;
  }
  return now;
}

}  // namespace qvp

extern "C" {

QVAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = qvp::LookupHandle(handle);
  if (!object) return WAIT_FAILED;
  // A section handle is a KernelObject but no WaitableObject, so it is refused here as invalid.
  auto* waitable = dynamic_cast<qvp::WaitableObject*>(object.get());
  if (waitable == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (!waitable->Allows(SYNCHRONIZE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  return waitable->Wait(milliseconds);
}

}  // extern "C"
