/*
 * Translates between what Linux records about a file and the attributes, times, size and identity
 * a Windows caller expects. Reading takes one statx result and lays two extended attributes over
 * it, which hold what Linux has no field for. Storing splits the same way: chmod carries
 * read-only, utimensat the access and write times, and setxattr the rest. Both directions share
 * the little-endian helpers, so stored values keep a fixed size and byte order.
 */
#include "host_file_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>

#include "qv/winerror.h"
#include "time/file_time_conversion.h"

namespace qvp {
namespace {

constexpr const char* kAttributesName = "user.qv.attributes";
constexpr const char* kCreationName = "user.qv.creation";
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Only an exact size counts: a shorter value returns a smaller number and a longer one fails, so
// both read as absent, like any other error, and the caller falls back to its default.
bool ReadStoredValue(const std::string& path, const char* name, void* value, size_t size) {
  return getxattr(path.c_str(), name, value, size) == static_cast<ssize_t>(size);
}

// A file system without extended attributes simply keeps none; anything else is an error.
bool StoreValue(const std::string& path, const char* name, const void* value, size_t size) {
  if (setxattr(path.c_str(), name, value, size, 0) == 0) return true;
  if (errno == ENOTSUP) return true;
  SetLastErrorFromErrno();
  return false;
}

FILETIME FromStatx(const struct statx_timestamp& t) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t.tv_sec);
  ts.tv_nsec = static_cast<long>(t.tv_nsec);
  return FileTimeFromTimespec(ts);
}

// Lowest byte first: 0x22 in 4 bytes becomes 22 00 00 00.
void PutLittleEndian(unsigned char* out, ULONGLONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

ULONGLONG GetLittleEndian(const unsigned char* in, int bytes) {
  ULONGLONG value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

// Reaches the open file even after its name was changed or removed. The descriptor must stay open
// while the path is in use.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool ReadHostFileFacts(const std::string& path, const std::string& name, HostFileFacts& facts) {
  struct statx sx;
  // Flags of 0 follow links, which a /proc/self/fd path needs: otherwise the link itself would be
  // described.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  bool isDirectory = S_ISDIR(sx.stx_mode);

  DWORD attributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((sx.stx_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  unsigned char stored[4];
  // A stored 0 still counts as present, so a file whose archive bit was cleared does not regain it
  // from the default below.
  if (ReadStoredValue(path, kAttributesName, stored, sizeof stored)) {
    attributes |= static_cast<DWORD>(GetLittleEndian(stored, 4)) & kStoredBits;
  } else if (!isDirectory) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;  // as a new file on Windows
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  facts.attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;

  facts.lastAccess = FromStatx(sx.stx_atime);
  facts.lastWrite = FromStatx(sx.stx_mtime);
  unsigned char creation[8];
  if (ReadStoredValue(path, kCreationName, creation, sizeof creation)) {
    facts.creation = FileTimeFromTicks(GetLittleEndian(creation, 8));
  } else {
    // The mask tells whether the file system supplied a birth time; without one, the last write
    // stands in.
    facts.creation = (sx.stx_mask & STATX_BTIME) != 0 ? FromStatx(sx.stx_btime) : facts.lastWrite;
  }
  facts.size = isDirectory ? 0 : sx.stx_size;
  facts.links = sx.stx_nlink;
  // Major 8, minor 1 gives 0x0000000800000001.
  facts.device = (static_cast<ULONGLONG>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  facts.inode = sx.stx_ino;
  return true;
}

bool StoreHostFileAttributes(const std::string& path, DWORD attributes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  // Not symmetric: 0666 becomes 0444 when set read-only, and 0644 when that is lifted, because
  // only the owner's bit returns.
  const mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~static_cast<mode_t>(0222))
                                                                    : (mode | S_IWUSR);
  unsigned char stored[4];
  PutLittleEndian(stored, attributes & kStoredBits, 4);
  unsigned char present[4];
  const bool unchanged = ReadStoredValue(path, kAttributesName, present, sizeof present) &&
                         memcmp(present, stored, sizeof stored) == 0;
  if (!unchanged) {
    // Only who may write a file may change its extended attributes: the owner of a read-only file
    // gets the write bit back for the change, and read-only is set only after it.
    const mode_t writable = mode | S_IWUSR;
    if (writable != mode && chmod(path.c_str(), writable) != 0) {
      SetLastErrorFromErrno();
      return false;
    }
    if (!StoreValue(path, kAttributesName, stored, sizeof stored)) {
      if (writable != mode) chmod(path.c_str(), mode);
      return false;
    }
    // Tracks the bits now on disk. For a 0444 file staying read-only, mode is now 0644, so the
    // chmod below restores 0444; with the old value it would be skipped.
    mode = writable;
  }
  if (wanted != mode && chmod(path.c_str(), wanted) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool StoreHostFileTimes(const std::string& path, const FILETIME* creation, const FILETIME* lastAccess,
                        const FILETIME* lastWrite) {
  struct timespec times[2];
  // With UTIME_OMIT the seconds field is ignored, so it can stay unset.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess != nullptr && FileTimeTicks(*lastAccess) != 0) times[0] = TimespecFromFileTime(*lastAccess);
  if (lastWrite != nullptr && FileTimeTicks(*lastWrite) != 0) times[1] = TimespecFromFileTime(*lastWrite);
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // Linux has no call to set a birth time, so it is stored beside the file's data, where
  // ReadHostFileFacts prefers it.
  if (creation != nullptr && FileTimeTicks(*creation) != 0) {
    unsigned char stored[8];
    PutLittleEndian(stored, FileTimeTicks(*creation), 8);
    return StoreValue(path, kCreationName, stored, sizeof stored);
  }
  return true;
}

}  // namespace qvp
