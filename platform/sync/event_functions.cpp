// CreateEventA, OpenEventA, SetEvent, ResetEvent.
#include "qv/winerror.h"
#include "sync/sync_objects.h"

namespace {

// Resolves a handle for SetEvent and ResetEvent. The caller's holder keeps shared ownership, so
// the raw pointer returned stays valid while the caller uses it, even if another thread closes the
// handle. A handle of another kind, or one without EVENT_MODIFY_STATE, gives null with the last
// error set.
qvp::EventObject* EventOf(HANDLE handle, std::shared_ptr<qvp::KernelObject>& holder) {
  holder = qvp::LookupHandle(handle);
  if (!holder) return nullptr;
  auto* event = dynamic_cast<qvp::EventObject*>(holder.get());
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!event->Allows(EVENT_MODIFY_STATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return event;
}

}  // namespace

extern "C" {

QVAPI HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR name) {
  bool existed = false;
  auto file = qvp::SharedObjectFile::Create(
      name, qvp::ObjectKind::Event, 0, 0,
      [&](void* state) { qvp::EventObject::Initialise(state, manualReset != FALSE, initialState != FALSE); },
      existed);
  if (!file) return nullptr;
  HANDLE handle = qvp::HandleFor(std::make_shared<qvp::EventObject>(std::move(file), EVENT_ALL_ACCESS));
  // Set last, so that a caller can tell a new event from an existing one: both return a valid
  // handle.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

QVAPI HANDLE OpenEventA(DWORD access, BOOL, LPCSTR name) {
  auto file = qvp::SharedObjectFile::Open(name, qvp::ObjectKind::Event);
  if (!file) return nullptr;
  // The requested access stays with this handle, so an event opened with SYNCHRONIZE alone is
  // refused by EventOf later.
  return qvp::HandleFor(std::make_shared<qvp::EventObject>(std::move(file), access));
}

QVAPI BOOL SetEvent(HANDLE handle) {
  std::shared_ptr<qvp::KernelObject> holder;
  qvp::EventObject* event = EventOf(handle, holder);
  return event != nullptr && event->Set() ? TRUE : FALSE;
}

QVAPI BOOL ResetEvent(HANDLE handle) {
  std::shared_ptr<qvp::KernelObject> holder;
  qvp::EventObject* event = EventOf(handle, holder);
  return event != nullptr && event->Reset() ? TRUE : FALSE;
}

}  // extern "C"
