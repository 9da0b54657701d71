// Owned resources: a handle or a file descriptor that closes itself when its owner lets go, on
// every path out of a scope, so no caller closes by hand. Both move and never copy.
#pragma once
#ifdef __cplusplus
#include <unistd.h>

#include <utility>

#include "qv/fileapi.h"

namespace qvp {

// A handle of this layer closed with Close (CloseHandle for files, disks, events, tokens;
// FindClose for searches). Null and INVALID_HANDLE_VALUE both mean "no handle", since the
// Windows functions answer one or the other on failure.
template <BOOL (*Close)(HANDLE)>
class BasicOwnedHandle {
 public:
  BasicOwnedHandle() = default;
  explicit BasicOwnedHandle(HANDLE handle) : handle_(handle) {}
  ~BasicOwnedHandle() { Reset(); }
  BasicOwnedHandle(BasicOwnedHandle&& other) noexcept : handle_(other.Release()) {}
  BasicOwnedHandle& operator=(BasicOwnedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  BasicOwnedHandle(const BasicOwnedHandle&) = delete;
  BasicOwnedHandle& operator=(const BasicOwnedHandle&) = delete;

  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return IsValid(); }
  HANDLE Get() const { return handle_; }
  // Gives the handle up without closing it.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes the held handle (if any) and takes the new one.
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsValid()) Close(handle_);
    handle_ = handle;
  }
  // Closes now and answers Close's result, for callers that report a failed close.
  bool CloseNow() {
    const bool closed = !IsValid() || Close(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

using OwnedHandle = BasicOwnedHandle<CloseHandle>;
using OwnedFindHandle = BasicOwnedHandle<FindClose>;

// A Linux file descriptor, closed with close(2); -1 means none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  bool IsValid() const { return fd_ >= 0; }
  explicit operator bool() const { return IsValid(); }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and answers whether close(2) succeeded (errno is left as it set it).
  bool CloseNow() {
    const bool closed = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_ = -1;
};

}  // namespace qvp
#endif
