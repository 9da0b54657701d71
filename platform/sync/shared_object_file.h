// The shared file behind one named object. Its first page holds a header and the kind's shared state
// (process-shared primitives); a section's data follows from the second page.
//
// Lifetime follows Windows: an object exists while some process holds it. Every process that holds
// the object keeps one shared flock on its file, so a process that ends releases its hold with it;
// the last holder to let go removes the name, and a file that nobody holds any more counts as absent.
// Create, open and release are serialised across processes by a lock on the namespace's guard file.
// Each process maps an object once, however many handles it has to it (process-shared robust mutexes
// must be used at one address).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qv/owned.h"
#include "qv/wintypes.h"

namespace qvp {

enum class ObjectKind : uint32_t { Event = 1, Mutex = 2, Section = 3 };

constexpr size_t kObjectHeaderPage = 4096;
constexpr size_t kObjectStateOffset = 64;  // kind state within the header page

class SharedObjectFile {
 public:
  // Makes the object, or answers the existing one with existed = true. init prepares the kind state
  // of a new object (its data size is dataSize). A null or empty name makes an unnamed object.
  static std::shared_ptr<SharedObjectFile> Create(const char* name, ObjectKind kind, uint64_t dataSize,
                                                  uint32_t protect, const std::function<void(void*)>& init,
                                                  bool& existed);
  // Null with ERROR_FILE_NOT_FOUND when absent, ERROR_INVALID_HANDLE when of another kind.
  static std::shared_ptr<SharedObjectFile> Open(const char* name, ObjectKind kind);

  ~SharedObjectFile();
  SharedObjectFile(const SharedObjectFile&) = delete;
  SharedObjectFile& operator=(const SharedObjectFile&) = delete;

  void* State() const { return static_cast<char*>(header_) + kObjectStateOffset; }
  uint64_t DataSize() const;
  uint32_t Protect() const;
  int Descriptor() const { return fd_.Get(); }

 private:
  SharedObjectFile() = default;
  static std::shared_ptr<SharedObjectFile> Adopt(OwnedFd fd, const std::string& path);

  OwnedFd fd_;
  void* header_ = nullptr;
  std::string path_;  // empty for unnamed objects
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace qvp
