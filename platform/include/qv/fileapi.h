// Files, host paths, search, attributes and temporary files.
// Host paths take the Windows form ("C:\home\op\NK.BIN" is /home/op/NK.BIN); Linux paths are
// accepted too. "\\.\PhysicalDriveN" and "\\.\X:" open disks and volumes through the disk table.
#pragma once
#include "qv/wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define MAXIMUM_ALLOWED 0x02000000u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x01u
#define FILE_ATTRIBUTE_HIDDEN 0x02u
#define FILE_ATTRIBUTE_SYSTEM 0x04u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_DEVICE 0x40u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define FILE_ATTRIBUTE_OFFLINE 0x1000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x1u

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA;

QV_EXTERN_C_BEGIN
QVAPI HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                         SECURITY_ATTRIBUTES* security, DWORD creationDisposition,
                         DWORD flagsAndAttributes, HANDLE templateFile);
QVAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
QVAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
QVAPI DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod);
QVAPI BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPointer,
                            DWORD moveMethod);
QVAPI BOOL SetEndOfFile(HANDLE file);
QVAPI BOOL FlushFileBuffers(HANDLE file);
QVAPI DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
QVAPI BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
QVAPI BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
QVAPI BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
QVAPI BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                       const FILETIME* lastWrite);
QVAPI BOOL CloseHandle(HANDLE object);

QVAPI DWORD GetFileAttributesA(LPCSTR fileName);
QVAPI BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes);
QVAPI BOOL DeleteFileA(LPCSTR fileName);
QVAPI BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security);
QVAPI BOOL RemoveDirectoryA(LPCSTR pathName);
QVAPI BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
QVAPI BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);

QVAPI HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
QVAPI BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData);
QVAPI BOOL FindClose(HANDLE find);

// $TMPDIR when set, else /var/tmp; in the Windows form with a trailing "\".
QVAPI DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Creates the file atomically when unique is 0 and returns the number used.
QVAPI UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);
// The running executable's path (module NULL) or a loaded module's, in the Windows form.
QVAPI DWORD GetModuleFileNameA(HANDLE module, LPSTR fileName, DWORD size);
QVAPI DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
QV_EXTERN_C_END

#ifdef __cplusplus
#include <sys/types.h>

#include <string>
namespace qvp {
// A host path (Windows or Linux form, ANSI) as the Linux path to hand to the kernel (UTF-8).
// False with the Windows error set (3 for a letter with no mounted volume, 123 for a bad name).
QVAPI bool HostPathToLinux(const std::string& hostPath, std::string& linuxPath);
// A Linux path (UTF-8) in the Windows form ("/a/b" -> "C:\a\b", ANSI).
QVAPI std::string LinuxPathToHost(const std::string& linuxPath);

// What OpenOrdinary answers for a name that is neither a regular file nor a folder.
constexpr int kNotOrdinaryFile = -2;
// open(2) of a Linux path with flags and mode (O_CLOEXEC added), for a name that must be an
// ordinary file or a folder, without waiting on what is not one: a FIFO without a writer (or
// reader), a terminal waiting for its line, a device. A descriptor of a regular file or a folder,
// blocking as usual (a file under another process's lease is opened once the lease is let go); -1
// with errno when the open fails; kNotOrdinaryFile when the name (a link followed) is anything else.
// Such a name is never opened in a way that can wait: it is looked at first, and the open itself is
// non-blocking until fstat has seen what it got.
QVAPI int OpenOrdinary(const std::string& linuxPath, int flags, mode_t mode);
}  // namespace qvp
#endif
