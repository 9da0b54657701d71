// The Windows calls that act on any handle: each one hands the work to the handle's object.
#include <stdint.h>

#include "kernel_object.h"

namespace {

// Overlapped transfers are not offered; every object works synchronously.
bool RefuseOverlapped(void* overlapped) {
  if (overlapped == nullptr) return false;
  SetLastError(ERROR_INVALID_PARAMETER);
  return true;
}

// The checks ReadFile and WriteFile share; transfer moves the bytes.
template <typename Move>
BOOL Transfer(HANDLE file, bool hasBuffer, DWORD length, LPDWORD reported, void* overlapped, Move transfer) {
  // Cleared before any check, so a refused call reports 0 bytes instead of whatever the caller's
  // variable held.
  if (reported != nullptr) *reported = 0;
  if (RefuseOverlapped(overlapped)) return FALSE;
  // The shared pointer keeps the object alive through the transfer even if another thread closes
  // the handle meanwhile.
  auto object = qvp::LookupHandle(file);
  if (!object) return FALSE;
  // A null buffer is accepted for a zero-length transfer, which still reaches the object.
  if (!hasBuffer && length != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD done = 0;
  bool ok = transfer(*object, &done);
  // Written on failure too, so bytes moved before an error are still reported.
  if (reported != nullptr) *reported = done;
  return ok ? TRUE : FALSE;
}

}  // namespace

extern "C" {

QVAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped) {
  return Transfer(file, buffer != nullptr, toRead, read, overlapped, [&](qvp::KernelObject& object, DWORD* done) {
    return object.Read(buffer, toRead, done);
  });
}

QVAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped) {
  return Transfer(file, buffer != nullptr, toWrite, written, overlapped, [&](qvp::KernelObject& object, DWORD* done) {
    return object.Write(buffer, toWrite, done);
  });
}

QVAPI BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPointer,
                            DWORD moveMethod) {
  auto object = qvp::LookupHandle(file);
  if (!object) return FALSE;
  // The move methods run from FILE_BEGIN (0) to FILE_END (2), so one comparison on the unsigned
  // value rejects the rest before the object sees them.
  if (moveMethod > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG position = 0;
  if (!object->Seek(distance.QuadPart, moveMethod, &position)) return FALSE;
  if (newPointer != nullptr) newPointer->QuadPart = position;
  return TRUE;
}

// Moves the pointer by a distance given as one signed 32-bit value or as two halves of a 64-bit
// one. Whether distanceHigh is null decides how the distance is read, how large the new position
// may be and where its upper half goes.
QVAPI DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod) {
  auto object = qvp::LookupHandle(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  if (moveMethod > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high word the low word is signed: -1 moves back one byte.
  LONGLONG distance = distanceLow;
  if (distanceHigh != nullptr) {
    // With a high word the low half must be taken as unsigned, or its sign would overwrite the
    // upper bits. High 1 and low 16 give 0x100000010; high 0 and low -1 give 0xFFFFFFFF, not -1.
    distance = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                     static_cast<DWORD>(distanceLow));
  }
  LONGLONG before = 0;
  // The old position is needed only for the undo below, so calls with a high word skip this query.
  if (distanceHigh == nullptr && !object->Seek(0, FILE_CURRENT, &before)) return INVALID_SET_FILE_POINTER;
  LONGLONG position = 0;
  if (!object->Seek(distance, moveMethod, &position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh == nullptr && position > 0xFFFFFFFFLL) {
    // Without a high word the new position must be a 32-bit value; stay where we were.
    LONGLONG ignored;
    // From 0xFFFFFFF0 a move by 32 reaches 0x100000010, which doesn't fit, so the pointer goes
    // back to 0xFFFFFFF0. The error is set after this seek, so nothing the seek does to the last
    // error can replace it.
    object->Seek(before, FILE_BEGIN, &ignored);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
  DWORD low = static_cast<DWORD>(position);
  // A low word that looks like the failure value is told apart by a cleared error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

QVAPI BOOL SetEndOfFile(HANDLE file) {
  auto object = qvp::LookupHandle(file);
  // An unknown handle and a failing object both end in FALSE; the error comes from the lookup or
  // from the object.
  return object && object->SetEnd() ? TRUE : FALSE;
}

QVAPI BOOL FlushFileBuffers(HANDLE file) {
  auto object = qvp::LookupHandle(file);
  return object && object->Flush() ? TRUE : FALSE;
}

QVAPI BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  auto object = qvp::LookupHandle(file);
  if (!object) return FALSE;
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return object->GetInformation(info) ? TRUE : FALSE;
}

// Built on GetFileInformationByHandle, as are GetFileSize and GetFileTime, so an object that
// overrides GetInformation supports all of them. The info structure is read only after that call
// succeeds.
QVAPI BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FALSE;
  if (size != nullptr) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 16 give 0x100000010.
    size->QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  }
  return TRUE;
}

QVAPI DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return INVALID_FILE_SIZE;
  if (sizeHigh != nullptr) *sizeHigh = info.nFileSizeHigh;
  // A file of 0xFFFFFFFF bytes has the same low word as the failure value; the cleared error tells
  // the caller that the size is real.
  if (info.nFileSizeLow == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return info.nFileSizeLow;
}

QVAPI BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FALSE;
  if (creation != nullptr) *creation = info.ftCreationTime;
  if (lastAccess != nullptr) *lastAccess = info.ftLastAccessTime;
  if (lastWrite != nullptr) *lastWrite = info.ftLastWriteTime;
  return TRUE;
}

QVAPI BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                       const FILETIME* lastWrite) {
  auto object = qvp::LookupHandle(file);
  // Null times are passed on as they are, so the object decides what a missing time means.
  return object && object->SetTimes(creation, lastAccess, lastWrite) ? TRUE : FALSE;
}

QVAPI BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize,
                           LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned, void* overlapped) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  if (RefuseOverlapped(overlapped)) return FALSE;
  auto object = qvp::LookupHandle(device);
  if (!object) return FALSE;
  DWORD returned = 0;
  bool ok = object->IoControl(ioControlCode, inBuffer, inSize, outBuffer, outSize, &returned);
  // Copied out whether or not the request succeeded, so a failing request can still report a
  // count.
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return ok ? TRUE : FALSE;
}

QVAPI BOOL CloseHandle(HANDLE object) {
  // Out of the table first, so that two closes of one handle never both reach Close().
  auto closing = qvp::UnregisterHandle(object);
  if (!closing) return FALSE;
  // The handle is already invalid at this point, even when Close() fails. A call still running on
  // another thread holds its own reference, so the object may outlive this function.
  return closing->Close() ? TRUE : FALSE;
}

}  // extern "C"
