// What volumes, the FAT code and the partition code see of the open disk: raw transfers, the last
// error, progress, the loader code slots, the geometry and the partition records. The engine
// implements it; code below the engine takes this instead of the engine so the includes run one way.
#pragma once
#include <cstdint>

#include "boot/loader_code_table.h"

struct DiskPartition;

enum ProgressMode : uint32_t { ProgressReport = 0, ProgressNewPhase = 1, ProgressNewOperation = 2 };

class DiskAccess {
 public:
  DiskAccess(const DiskAccess&) = delete;
  DiskAccess& operator=(const DiskAccess&) = delete;

  // Byte offsets from the start of the disk; length is updated to what was transferred. False
  // with the last error set.
  virtual bool ReadRaw(void* buffer, uint32_t& length, uint64_t offset) = 0;
  virtual bool WriteRaw(const void* buffer, uint32_t& length, uint64_t offset) = 0;

  // A Windows error code; SetError stores 1 for 0, ClearError stores 0 (a failure that is no error).
  virtual uint32_t GetError() const = 0;
  virtual uint32_t SetError(uint32_t code) = 0;
  virtual void ClearError() = 0;
  // Stores code (1 when it is 0); always returns false for tail calls.
  bool Fail(uint32_t code) {
    SetError(code);
    return false;
  }

  // mode is a ProgressMode; false when the operator cancelled.
  virtual bool ReportProgress(uint64_t value, uint32_t mode) = 0;

  // The boot code slots new partition tables and volumes take their code from.
  virtual LoaderCodeTable& LoaderCode() = 0;

  virtual uint32_t BytesPerSector() const = 0;
  virtual uint32_t Heads() const = 0;
  virtual uint32_t SectorsPerTrack() const = 0;
  // The disk's size in whole cylinders, in bytes.
  virtual uint64_t UsableSize() const = 0;

  // The record of partition index, or null when there is none.
  virtual const DiskPartition* GetPartition(uint32_t index) const = 0;
  // Rewrites the type byte of partition index in its table sector.
  virtual bool SetPartitionType(uint32_t index, uint32_t type) = 0;

 protected:
  DiskAccess() = default;
  ~DiskAccess() = default;
};
