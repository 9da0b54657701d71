// Test support for whole-disk transfers: a temporary host file opened through the platform layer,
// an engine on a temporary disk file with one-sector cylinders (any size is usable), and a progress
// recorder that can cancel.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/disk_image_engine.h"
#include "qv/win.h"
#include "testing/temp_file_disk.h"

namespace qvtest {

class HostTempFile {
 public:
  HostTempFile() {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr && *folder != 0 ? folder : "/var/tmp") + "/qvimg-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
  }
  ~HostTempFile() {
    Close();
    unlink(path_.c_str());
  }
  HostTempFile(const HostTempFile&) = delete;
  HostTempFile& operator=(const HostTempFile&) = delete;

  // Opens (and keeps open) the file for writing from its start, or for reading.
  HANDLE OpenForWriting() { return Open(GENERIC_WRITE, CREATE_ALWAYS); }
  HANDLE OpenForReading() { return Open(GENERIC_READ, OPEN_EXISTING); }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  const std::string& Path() const { return path_; }

  std::vector<uint8_t> Contents() const {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return bytes;
  }
  void SetContents(const std::vector<uint8_t>& bytes) const {
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }

 private:
  HANDLE Open(DWORD access, DWORD creation) {
    Close();
    handle_ = CreateFileA(path_.c_str(), access, 0, nullptr, creation, FILE_FLAG_SEQUENTIAL_SCAN,
                          nullptr);
    return handle_;
  }

  std::string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A disk of exactly size bytes (a multiple of 512): one head, one sector per track.
inline TempFileDiskOptions OneSectorCylinders() {
  TempFileDiskOptions options;
  options.heads = 1;
  options.sectorsPerTrack = 1;
  return options;
}

struct ProgressRecorder {
  std::vector<uint64_t> positions;
  size_t cancelAtReport = SIZE_MAX;  // the report (counting from 0) that is refused
  static bool Report(void* context, uint64_t position, uint64_t) {
    auto* self = static_cast<ProgressRecorder*>(context);
    self->positions.push_back(position);
    return self->positions.size() - 1 != self->cancelAtReport;
  }
  void Attach(DiskImageEngine& engine) { engine.SetProgressCallback(&Report, this); }
};

inline bool WriteDisk(DiskImageEngine& engine, const std::vector<uint8_t>& bytes) {
  uint32_t length = static_cast<uint32_t>(bytes.size());
  return engine.WriteRaw(bytes.data(), length, 0) && length == bytes.size();
}

inline std::vector<uint8_t> ReadDisk(DiskImageEngine& engine) {
  std::vector<uint8_t> bytes(engine.UsableSize());
  uint32_t length = static_cast<uint32_t>(bytes.size());
  if (!engine.ReadRaw(bytes.data(), length, 0)) bytes.clear();
  bytes.resize(length);
  return bytes;
}

}  // namespace qvtest
