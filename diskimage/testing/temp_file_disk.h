// Test helpers for the disk image library (header only; include "testing/temp_file_disk.h"):
//   qvtest::TempFileDisk disk(8 << 20);   // a sparse temporary file of 8 MiB
//   ASSERT_TRUE(disk.Ok()) << disk.Error();
//   disk.Engine().ReadRaw(...) / WriteRaw(...)  // an engine opened on the file as a raw disk
// The engine sees the file as disk -1 with base offset 0, the default geometry (or the one given)
// and a usable size of the whole cylinders of the file. The file is removed at destruction.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"
#include "qv/win.h"

namespace qvtest {

struct TempFileDiskOptions {
  uint32_t heads = 32;
  uint32_t sectorsPerTrack = 63;
  uint32_t bytesPerSector = 512;
  bool writeProtect = false;
};

class TempFileDisk {
 public:
  explicit TempFileDisk(uint64_t size, const TempFileDiskOptions& options = {}) {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr && *folder != 0 ? folder : "/var/tmp") + "/qvdisk-XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) {
      error_ = "mkstemp " + path_ + ": " + std::strerror(errno);
      path_.clear();
      return;
    }
    bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (!sized) error_ = std::string("ftruncate: ") + std::strerror(errno);
    close(fd);
    if (!sized) return;
    if (!engine_.SetDiskGeometry(options.heads, options.sectorsPerTrack, options.bytesPerSector)) {
      error_ = "geometry refused with " + std::to_string(engine_.GetError());
      return;
    }
    HANDLE file =
        CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error_ = "CreateFileA failed with " + std::to_string(GetLastError());
      return;
    }
    auto device = std::make_unique<DirectDiskDevice>();
    device->AttachFile(file, options.writeProtect);
    engine_.AttachDevice(std::move(device), -1, 0, static_cast<int64_t>(size));
    if (!engine_.SetUsableSize(static_cast<int64_t>(size))) {
      error_ = "usable size refused with " + std::to_string(engine_.GetError());
      engine_.CloseDevice();
      return;
    }
    ok_ = true;
  }

  ~TempFileDisk() {
    engine_.CloseDevice();
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFileDisk(const TempFileDisk&) = delete;
  TempFileDisk& operator=(const TempFileDisk&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  // The backing file (Linux path), for outside checkers such as sfdisk, fsck.fat or mtools.
  const std::string& Path() const { return path_; }
  DiskImageEngine& Engine() { return engine_; }

 private:
  std::string path_;
  std::string error_;
  bool ok_ = false;
  DiskImageEngine engine_;
};

}  // namespace qvtest
