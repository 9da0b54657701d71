// Windows share modes between handles on one host file, across processes and within one.
//
// Each handle's open file description holds shared OFD locks (F_OFD_SETLK) on six bytes far past
// any data: one byte for each kind of access it has (read, write, delete) and one for each kind
// its share mode does not allow. A new handle first takes its own bytes, then looks for another
// handle's lock on the bytes that would refuse it; the locks go when the descriptor closes. Two
// opens racing each other may both be refused, never both admitted.
#pragma once
#include <string>

#include "qv/wintypes.h"

namespace qvp {

struct ShareAccess {
  bool read = false;
  bool write = false;
  bool remove = false;  // DELETE, also implied by FILE_FLAG_DELETE_ON_CLOSE
};

// Takes the locks of a new handle with this access and share mode on fd. False with 32 (and no
// locks kept) when an open handle does not share what is asked, or holds what this share mode
// refuses. A descriptor that cannot lock (not opened for reading, or a file system without locks)
// is checked against the others where it can be and excludes nobody.
bool AdmitHandle(int fd, const ShareAccess& access, DWORD shareMode);

// False with 32 while a handle on the file does not share deleting (delete, rename, replace).
bool AdmitRemoval(const std::string& linuxPath);

}  // namespace qvp
