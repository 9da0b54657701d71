// Default answers of a kernel object and the process-wide handle table.
#include "kernel_object.h"

#include <stdint.h>

#include <mutex>
#include <vector>

namespace qvp {

namespace {
bool Unsupported() {
  SetLastError(ERROR_INVALID_FUNCTION);
  return false;
}

// Handles are (slot + 1) * 4, like Windows handle values: small, non-null, never -1.
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex lock;
  // A null pointer marks a free slot. The vector never shrinks; freed slots are reused.
  std::vector<std::shared_ptr<KernelObject>> slots;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may close during exit
  return *table;
}

// Reverses the handle formula: 4 gives slot 0 and 8 gives slot 1. There is no upper limit here, so
// callers must compare the slot with the table size while holding the lock.
bool SlotOf(HANDLE handle, size_t& slot) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % kHandleStep != 0) return false;
  slot = value / kHandleStep - 1;
  return true;
}
}  // namespace

// The defaults leave the output parameters untouched, so callers set them beforehand.
bool KernelObject::Read(void*, DWORD, DWORD*) { return Unsupported(); }
bool KernelObject::Write(const void*, DWORD, DWORD*) { return Unsupported(); }
bool KernelObject::Seek(LONGLONG, DWORD, LONGLONG*) { return Unsupported(); }
bool KernelObject::SetEnd() { return Unsupported(); }
bool KernelObject::Flush() { return Unsupported(); }
bool KernelObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*) { return Unsupported(); }
bool KernelObject::GetInformation(BY_HANDLE_FILE_INFORMATION*) { return Unsupported(); }
bool KernelObject::SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) { return Unsupported(); }

// Takes the lowest free slot, so a closed handle's value soon stands for another object. The
// object must not be null: its slot would still count as free and the handle as unknown.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot = 0;
  while (slot < table.slots.size() && table.slots[slot]) ++slot;
  if (slot == table.slots.size()) table.slots.emplace_back();
  table.slots[slot] = std::move(object);
  return reinterpret_cast<HANDLE>((slot + 1) * kHandleStep);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t slot;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    // Returns a copy of the pointer made under the lock, so the object survives a close by another
    // thread while the caller uses it.
    if (SlotOf(handle, slot) && slot < table.slots.size() && table.slots[slot]) return table.slots[slot];
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

std::shared_ptr<KernelObject> UnregisterHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t slot;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    if (SlotOf(handle, slot) && slot < table.slots.size() && table.slots[slot]) {
      // Moving from a shared_ptr leaves it empty, which frees the slot and makes a second close
      // fail. The caller receives the table's reference, so the object's Close() and destructor
      // run outside the lock.
      return std::move(table.slots[slot]);
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace qvp
