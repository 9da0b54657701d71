// A handle on the volume of a drive letter ("\\.\E:"): reads and writes its byte range, answers
// which disk it lies on, and locks, unlocks and dismounts it.
#pragma once
#include <memory>

#include "disk/disk_range_object.h"
#include "drive_table.h"

namespace qvp {

class VolumeObject : public DiskRangeObject {
 public:
  // Null with the Windows error set when the letter names no volume that can be opened.
  static std::shared_ptr<VolumeObject> Open(char letter, DWORD access);
  ~VolumeObject() override;

  bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override;
  bool Close() override;

 protected:
  // A mounted file system owns its sectors: writing needs the lock.
  bool MayWrite() override;

 private:
  bool Lock();
  bool Unlock();
  bool Dismount();
  bool RereadRealDisk();
  void ReleaseLock();

  DriveLetter drive_;
  int lockFd_ = -1;
  bool locked_ = false;
};

}  // namespace qvp
