// The engine's boot code operations on its own loader code table.
#include "boot/disk_loader_code.h"
#include "engine/disk_image_engine.h"

bool DiskImageEngine::SelectSlot(uint32_t loaderCode) { return SelectLoaderSlot(*this, loaderCode); }

bool DiskImageEngine::ApplyBootType(uint32_t bootType) {
  return ApplyLoaderBootType(*this, bootType);
}

bool DiskImageEngine::AdjustLoaderCode(uint32_t loaderCode, const char16_t* fileName,
                                       const char16_t* oemName, const char16_t* prgName) {
  return AdjustLoaderCodeSlot(*this, loaderCode, fileName, oemName, prgName);
}
