/*
 * Each function forwards to the disk's own table and passes the returned code through one helper,
 * which turns it into a bool.
 */
#include "boot/disk_loader_code.h"

#include "access/disk_access.h"

namespace {

// Success leaves an earlier error of the disk in place, so the last error means something only
// after a false result.
bool Succeeded(DiskAccess& disk, uint32_t error) {
  if (error == 0) return true;
  disk.SetError(error);
  return false;
}

}  // namespace

bool SelectLoaderSlot(DiskAccess& disk, uint32_t loaderCode) {
  return Succeeded(disk, disk.LoaderCode().SelectSlot(loaderCode));
}

bool ApplyLoaderBootType(DiskAccess& disk, uint32_t bootType) {
  return Succeeded(disk, disk.LoaderCode().ApplyBootType(bootType));
}

bool AdjustLoaderCodeSlot(DiskAccess& disk, uint32_t loaderCode, const char16_t* fileName,
                          const char16_t* oemName, const char16_t* prgName) {
  return Succeeded(disk,
                   disk.LoaderCode().AdjustLoaderCode(loaderCode, fileName, oemName, prgName));
}
