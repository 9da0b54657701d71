// What the layer reports of a host file: attributes, times, size, identity.
// Read-only is the owner's write bit; hidden is a leading "." or the stored attribute; hidden, system
// and archive are stored in the extended attribute "user.qv.attributes" (when the file system keeps
// extended attributes), and a creation time that was set in "user.qv.creation".
#pragma once
#include <string>

#include "qv/fileapi.h"

namespace qvp {

struct HostFileFacts {
  DWORD attributes = 0;
  FILETIME creation{};
  FILETIME lastAccess{};
  FILETIME lastWrite{};
  ULONGLONG size = 0;
  DWORD links = 0;
  ULONGLONG device = 0;
  ULONGLONG inode = 0;
};

// path: a Linux path (or /proc/self/fd/N); name: the file's own name, for the hidden rule.
// False with errno set.
bool ReadHostFileFacts(const std::string& path, const std::string& name, HostFileFacts& facts);

// Sets read-only through the write bits and stores hidden, system and archive. False with the
// Windows error set.
bool StoreHostFileAttributes(const std::string& path, DWORD attributes);

// Null or zero times stay as they are. False with the Windows error set.
bool StoreHostFileTimes(const std::string& path, const FILETIME* creation, const FILETIME* lastAccess,
                        const FILETIME* lastWrite);

// The path through which a descriptor's file is reached by path-based calls.
std::string DescriptorPath(int fd);

}  // namespace qvp
