// The loader code table operations on a disk's table, with the table's error code kept as the
// disk's last error: false when it is not 0.
#pragma once
#include <cstdint>

class DiskAccess;

bool SelectLoaderSlot(DiskAccess& disk, uint32_t loaderCode);
bool ApplyLoaderBootType(DiskAccess& disk, uint32_t bootType);
bool AdjustLoaderCodeSlot(DiskAccess& disk, uint32_t loaderCode, const char16_t* fileName,
                          const char16_t* oemName, const char16_t* prgName);
