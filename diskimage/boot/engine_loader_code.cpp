// The engine's boot code operations: the loader code table's results become the last error.
#include "engine/disk_image_engine.h"

namespace {

bool Succeeded(DiskImageEngine& engine, uint32_t error) {
  if (error == 0) return true;
  engine.SetError(error);
  return false;
}

}  // namespace

bool DiskImageEngine::SelectSlot(uint32_t loaderCode) {
  return Succeeded(*this, loaderCode_.SelectSlot(loaderCode));
}

bool DiskImageEngine::ApplyBootType(uint32_t bootType) {
  return Succeeded(*this, loaderCode_.ApplyBootType(bootType));
}

bool DiskImageEngine::AdjustLoaderCode(uint32_t loaderCode, const char16_t* fileName,
                                       const char16_t* oemName, const char16_t* prgName) {
  return Succeeded(*this, loaderCode_.AdjustLoaderCode(loaderCode, fileName, oemName, prgName));
}
