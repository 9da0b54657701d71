// A handle on a whole disk ("\\.\PhysicalDriveN").
#pragma once
#include <memory>

#include "disk_range_object.h"
#include "disk_table.h"

namespace qvp {

class DiskDeviceObject : public DiskRangeObject {
 public:
  // Null with the Windows error set when the disk cannot be opened with this access.
  static std::shared_ptr<DiskDeviceObject> Open(unsigned number, DWORD access);

  bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override;

 protected:
  bool MayWrite() override;

 private:
  bool RereadPartitionTable();
  DiskEntry disk_;
};

}  // namespace qvp
