/*
 * Serves reads, writes and seeks on a window of a file descriptor that the object owns. The file
 * pointer counts from the window's start, so position p lies at start_ + p in the descriptor.
 * SetRange must supply a descriptor before data can move; without one reads and writes fail, but
 * seeks and flushes still work.
 */
#include "disk_range_object.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace qvp {

DiskRangeObject::~DiskRangeObject() { CloseRange(); }

void DiskRangeObject::SetRange(int fd, uint64_t start, uint64_t length, bool writable) {
  // Closes the descriptor held so far, so fd must not be that same one.
  CloseRange();
  fd_ = fd;
  start_ = start;
  length_ = length;
  writable_ = writable;
  position_ = 0;
}

void DiskRangeObject::CloseRange() {
  if (fd_ >= 0) close(fd_);
  // Marks it closed, so the destructor after Close does not close a number that may since have
  // been reused.
  fd_ = -1;
}

bool DiskRangeObject::Close() {
  CloseRange();
  return true;
}

// Subclasses override this to refuse writes; Write asks it each time, even for zero bytes.
bool DiskRangeObject::MayWrite() { return true; }

bool DiskRangeObject::Read(void* buffer, DWORD length, DWORD* done) {
  if (done) *done = 0;
  if (fd_ < 0) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  // At or past the end a block device reads nothing, which is no failure.
  const uint64_t left = position_ < length_ ? length_ - position_ : 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(length, left));
  auto* bytes = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < want) {
    const ssize_t n = pread(fd_, bytes + got, want - got, static_cast<off_t>(start_ + position_ + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      // The position stays and done remains 0, even if earlier rounds filled part of the buffer.
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  position_ += got;
  if (done) *done = static_cast<DWORD>(got);
  return true;
}

bool DiskRangeObject::Write(const void* buffer, DWORD length, DWORD* done) {
  if (done) *done = 0;
  if (!writable_ || fd_ < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!MayWrite()) return false;
  if (length == 0) return true;
  const uint64_t left = position_ < length_ ? length_ - position_ : 0;
  if (left == 0) {
    SetLastError(ERROR_DISK_FULL);  // as ENOSPC at the end of a block device
    return false;
  }
  // A write that crosses the end is shortened and succeeds; only one that starts at or past the
  // end fails.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(length, left));
  const auto* bytes = static_cast<const char*>(buffer);
  size_t put = 0;
  while (put < want) {
    const ssize_t n = pwrite(fd_, bytes + put, want - put, static_cast<off_t>(start_ + position_ + put));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying it could loop forever.
    if (n <= 0) {
      if (n < 0) SetLastErrorFromErrno(); else SetLastError(ERROR_WRITE_FAULT);
      // Bytes already written are reported and the position moves past them.
      position_ += put;
      if (done) *done = static_cast<DWORD>(put);
      return false;
    }
    put += static_cast<size_t>(n);
  }
  position_ += put;
  if (done) *done = static_cast<DWORD>(put);
  return true;
}

bool DiskRangeObject::Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) {
  LONGLONG base = 0;
  switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = static_cast<LONGLONG>(position_); break;
    case FILE_END: base = static_cast<LONGLONG>(length_); break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
  }
  if (distance < 0 && base + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  // Compared by subtraction because base + distance itself could overflow. Landing past the end is
  // allowed.
  if (distance > 0 && base > INT64_MAX - distance) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  position_ = static_cast<uint64_t>(base + distance);
  if (newPosition) *newPosition = static_cast<LONGLONG>(position_);
  return true;
}

bool DiskRangeObject::Flush() {
  if (fd_ >= 0 && fsync(fd_) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace qvp
