// Everything a HANDLE can stand for. Each kind overrides what it supports; the defaults fail with
// ERROR_INVALID_FUNCTION so a call on the wrong kind of handle answers as Windows would.
#pragma once
#include <memory>
#include <string>

#include "qv/win.h"

namespace qvp {

class QVAPI KernelObject {
 public:
  virtual ~KernelObject() = default;
  // All return false with the thread's last error set on failure.
  virtual bool Read(void* buffer, DWORD length, DWORD* done);
  virtual bool Write(const void* buffer, DWORD length, DWORD* done);
  virtual bool Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition);
  virtual bool SetEnd();
  virtual bool Flush();
  virtual bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* returned);
  virtual bool GetInformation(BY_HANDLE_FILE_INFORMATION* info);
  virtual bool SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write);
  // Called by CloseHandle before the object is dropped; false keeps the error of a failed close.
  virtual bool Close() { return true; }
};

// The handle table: handles are small non-null values, never INVALID_HANDLE_VALUE.
QVAPI HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// Null with ERROR_INVALID_HANDLE when the handle is unknown.
QVAPI std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the handle; null with ERROR_INVALID_HANDLE when unknown.
QVAPI std::shared_ptr<KernelObject> UnregisterHandle(HANDLE handle);

// Opens "\\.\<name>" (name = "PhysicalDrive3", "E:") through the disk table.
HANDLE OpenDevicePath(const std::string& name, DWORD access, DWORD share, DWORD creation,
                      DWORD flags);

}  // namespace qvp
