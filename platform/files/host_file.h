// A regular host file (or a folder opened for its information) behind a HANDLE.
#pragma once
#include <string>

#include "handles/kernel_object.h"

namespace qvp {

class HostFile : public KernelObject {
 public:
  HostFile(int fd, std::string linuxPath, bool canRead, bool canWrite, bool deleteOnClose);
  ~HostFile() override;

  bool Read(void* buffer, DWORD length, DWORD* done) override;
  bool Write(const void* buffer, DWORD length, DWORD* done) override;
  bool Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) override;
  bool SetEnd() override;
  bool Flush() override;
  bool GetInformation(BY_HANDLE_FILE_INFORMATION* info) override;
  bool SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) override;
  bool Close() override;

 private:
  bool Refuse(bool allowed);

  int fd_;
  std::string linuxPath_;
  bool canRead_;
  bool canWrite_;
  bool deleteOnClose_;
};

// Opens a host file as CreateFileA does for a path that is not a device; the share mode admits or
// refuses it against the file's other handles (share_modes.h).
HANDLE OpenHostFile(const std::string& hostPath, DWORD access, DWORD shareMode, DWORD creation,
                    DWORD flagsAndAttributes);

}  // namespace qvp
