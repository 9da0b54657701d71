#include "sync/shared_object_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "qv/winerror.h"
#include "sync/object_namespace.h"

namespace qvp {

namespace {

constexpr uint32_t kObjectMagic = 0x424F5651;  // "QVOB"

struct ObjectHeader {
  uint32_t magic;
  uint32_t kind;
  uint64_t dataSize;
  uint32_t protect;
};
static_assert(sizeof(ObjectHeader) <= kObjectStateOffset, "header must leave room for the state");

// The objects this process holds, by file identity, so each is mapped once. Recursive because a
// reference dropped while the table is locked may run the releasing destructor on the same thread.
struct ProcessObjects {
  std::recursive_mutex lock;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SharedObjectFile>> byFile;
};

ProcessObjects& Objects() {
  static ProcessObjects* objects = new ProcessObjects;  // never destroyed: handles may close during exit
  return *objects;
}

// Holds the namespace's guard lock for one create, open or release.
class GuardLock {
 public:
  explicit GuardLock(const std::string& folder)
      : fd_(open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (!fd_) {
      SetLastErrorFromErrno();
      return;
    }
    fchmod(fd_.Get(), 0666);  // every user of a shared namespace takes this lock; fails harmlessly if not ours
    while (flock(fd_.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  bool Held() const { return fd_.IsValid(); }

 private:
  OwnedFd fd_;  // closing it lets go of the lock
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool NamedPath(const char* name, std::string& path, std::string& folder) {
  std::string fileName;
  if (!ObjectFileName(name, fileName)) return false;
  folder = ObjectNamespaceFolder();
  if (folder.empty()) return false;
  path = folder + "/" + fileName;
  return true;
}

size_t FileSizeFor(uint64_t dataSize) {
  const uint64_t page = kObjectHeaderPage;
  return static_cast<size_t>(kObjectHeaderPage + (dataSize + page - 1) / page * page);
}

void* MapHeader(int fd) {
  void* header = mmap(nullptr, kObjectHeaderPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (header == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  return header;
}

bool LockShared(int fd) {
  while (flock(fd, LOCK_SH) != 0) {
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  return true;
}

// A file nobody holds is left over from processes that ended: it counts as absent.
bool HeldByOthers(int fd) { return flock(fd, LOCK_EX | LOCK_NB) != 0; }

// The object when it is of this kind; else null with ERROR_INVALID_HANDLE, and the reference goes to
// discard, which the caller drops only after it let go of the guard (releasing takes the guard too).
std::shared_ptr<SharedObjectFile> OfKind(std::shared_ptr<SharedObjectFile> object, ObjectKind kind,
                                         std::shared_ptr<SharedObjectFile>& discard) {
  if (!object) return nullptr;
  auto* header = reinterpret_cast<const ObjectHeader*>(static_cast<const char*>(object->State()) -
                                                       kObjectStateOffset);
  if (header->magic == kObjectMagic && header->kind == static_cast<uint32_t>(kind)) return object;
  discard = std::move(object);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool Initialise(int fd, ObjectKind kind, uint64_t dataSize, uint32_t protect) {
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(FileSizeFor(dataSize))) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  ObjectHeader header{kObjectMagic, static_cast<uint32_t>(kind), dataSize, protect};
  if (pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

std::shared_ptr<SharedObjectFile> CachedObject(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return nullptr;
  auto found = Objects().byFile.find({info.st_dev, info.st_ino});
  return found == Objects().byFile.end() ? nullptr : found->second.lock();
}

}  // namespace

std::shared_ptr<SharedObjectFile> SharedObjectFile::Adopt(OwnedFd fd, const std::string& path) {
  void* header = MapHeader(fd.Get());
  if (header == nullptr) return nullptr;
  std::shared_ptr<SharedObjectFile> object(new SharedObjectFile);
  object->fd_ = std::move(fd);
  object->header_ = header;
  object->path_ = path;
  struct stat info;
  if (fstat(object->fd_.Get(), &info) == 0) {
    object->device_ = info.st_dev;
    object->inode_ = info.st_ino;
  }
  if (!path.empty()) Objects().byFile[{object->device_, object->inode_}] = object;
  return object;
}

std::shared_ptr<SharedObjectFile> SharedObjectFile::Create(const char* name, ObjectKind kind, uint64_t dataSize,
                                                           uint32_t protect,
                                                           const std::function<void(void*)>& init,
                                                           bool& existed) {
  existed = false;
  if (name == nullptr || *name == '\0') {
    OwnedFd fd(memfd_create("qv-object", MFD_CLOEXEC));
    if (!fd) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    if (!Initialise(fd.Get(), kind, dataSize, protect)) return nullptr;
    auto object = Adopt(std::move(fd), "");
    if (object) init(object->State());
    return object;
  }

  std::string path, folder;
  if (!NamedPath(name, path, folder)) return nullptr;
  std::lock_guard<std::recursive_mutex> cache(Objects().lock);
  std::shared_ptr<SharedObjectFile> discard;
  GuardLock guard(folder);
  if (!guard.Held()) return nullptr;
  OwnedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  if (auto cached = CachedObject(fd.Get())) {
    existed = true;
    return OfKind(cached, kind, discard);
  }
  if (HeldByOthers(fd.Get())) {
    if (!LockShared(fd.Get())) return nullptr;
    existed = true;
    return OfKind(Adopt(std::move(fd), path), kind, discard);
  }
  // New, or left over: this process makes it afresh. Others wait on the guard meanwhile.
  if (!Initialise(fd.Get(), kind, dataSize, protect) || !LockShared(fd.Get())) {
    unlink(path.c_str());
    return nullptr;
  }
  auto object = Adopt(std::move(fd), path);
  if (object) init(object->State());
  return object;
}

std::shared_ptr<SharedObjectFile> SharedObjectFile::Open(const char* name, ObjectKind kind) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path, folder;
  if (!NamedPath(name, path, folder)) return nullptr;
  std::lock_guard<std::recursive_mutex> cache(Objects().lock);
  std::shared_ptr<SharedObjectFile> discard;
  GuardLock guard(folder);
  if (!guard.Held()) return nullptr;
  OwnedFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) {
    SetLastErrorFromErrno();
    if (errno == ENOENT) SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (auto cached = CachedObject(fd.Get())) return OfKind(cached, kind, discard);
  if (!HeldByOthers(fd.Get())) {
    unlink(path.c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!LockShared(fd.Get())) return nullptr;
  return OfKind(Adopt(std::move(fd), path), kind, discard);
}

SharedObjectFile::~SharedObjectFile() {
  if (header_ != nullptr) munmap(header_, kObjectHeaderPage);
  if (path_.empty()) return;
  std::lock_guard<std::recursive_mutex> cache(Objects().lock);
  auto entry = Objects().byFile.find({device_, inode_});
  if (entry != Objects().byFile.end() && entry->second.expired()) Objects().byFile.erase(entry);
  GuardLock guard(FolderOf(path_));
  fd_.Reset();  // lets go of this process's hold before looking for other holders
  if (!guard.Held()) return;
  // The last holder removes the name, unless it already names a newer object.
  OwnedFd check(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!check) return;
  struct stat info;
  if (fstat(check.Get(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_ &&
      !HeldByOthers(check.Get())) {
    unlink(path_.c_str());
  }
}

uint64_t SharedObjectFile::DataSize() const {
  return reinterpret_cast<const ObjectHeader*>(header_)->dataSize;
}

uint32_t SharedObjectFile::Protect() const {
  return reinterpret_cast<const ObjectHeader*>(header_)->protect;
}

}  // namespace qvp
