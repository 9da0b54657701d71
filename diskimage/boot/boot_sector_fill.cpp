/*
 * Two independent writers patch separate byte ranges of a sector owned by the caller and leave the
 * parameter block between the OEM name and the code area as it is. Both read the table's current
 * selection, not its slots, and neither writes bytes 510 and 511.
 */
#include "boot/boot_sector_fill.h"

#include <cstring>

namespace {

constexpr uint32_t kCodeEnd = 510;
constexpr uint32_t kFat16CodeOffset = 62;
constexpr uint32_t kFat32CodeOffset = 90;
constexpr char kDefaultOemName[] = "QVN_____";

}  // namespace

void FillOemName(const LoaderCodeTable& table, uint8_t* sector) {
  uint8_t* name = sector + kOemNameOffset;
  std::memset(name, 0, kOemNameBytes);
  const char* oem = table.SelectedOemName;
  if (oem != nullptr && oem[0] != 0) {
    std::memcpy(name, oem, strnlen(oem, kOemNameBytes));
  } else if (table.SelectedCode != nullptr && table.SelectedCode[kOemNameOffset] != 0) {
    std::memcpy(name, table.SelectedCode + kOemNameOffset, kOemNameBytes);
  } else {
    std::memcpy(name, kDefaultOemName, kOemNameBytes);
  }
}

void FillBootCode(const LoaderCodeTable& table, bool fat32, bool bootable, uint8_t* sector) {
  const uint32_t codeOffset = fat32 ? kFat32CodeOffset : kFat16CodeOffset;
  if (bootable && table.SelectedCode != nullptr) {
    std::memcpy(sector, table.SelectedCode, 3);
    std::memcpy(sector + codeOffset, table.SelectedCode + codeOffset, kCodeEnd - codeOffset);
    return;
  }
  // The jump counts from the end of its two-byte instruction, so 2 + 0x3C = 62 and 2 + 0x58 = 90,
  // the two code offsets.
  const uint8_t jump[3] = {0xEB, uint8_t(fat32 ? 0x58 : 0x3C), 0x90};
  std::memcpy(sector, jump, 3);
  std::memset(sector + codeOffset, 0, kCodeEnd - codeOffset);
}
