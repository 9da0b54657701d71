// CreateMutexA, OpenMutexA, ReleaseMutex.
#include "qv/winerror.h"
#include "sync/sync_objects.h"

extern "C" {

QVAPI HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCSTR name) {
  bool existed = false;
  // Only the creator takes initial ownership, before any other process can see the mutex; an
  // existing mutex is answered as it is.
  auto file = qvp::SharedObjectFile::Create(
      name, qvp::ObjectKind::Mutex, 0, 0,
      [&](void* state) {
        qvp::MutexObject::Initialise(state);
        if (initialOwner) pthread_mutex_lock(&static_cast<qvp::MutexState*>(state)->owner);
      },
      existed);
  if (!file) return nullptr;
  HANDLE handle = qvp::HandleFor(std::make_shared<qvp::MutexObject>(std::move(file), MUTEX_ALL_ACCESS));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

QVAPI HANDLE OpenMutexA(DWORD access, BOOL, LPCSTR name) {
  auto file = qvp::SharedObjectFile::Open(name, qvp::ObjectKind::Mutex);
  if (!file) return nullptr;
  return qvp::HandleFor(std::make_shared<qvp::MutexObject>(std::move(file), access));
}

QVAPI BOOL ReleaseMutex(HANDLE handle) {
  auto object = qvp::LookupHandle(handle);
  if (!object) return FALSE;
  auto* mutex = dynamic_cast<qvp::MutexObject*>(object.get());
  if (mutex == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return mutex->Release() ? TRUE : FALSE;
}

}  // extern "C"
