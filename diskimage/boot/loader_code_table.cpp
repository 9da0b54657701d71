// Boot code slots: filled from loader code files, from the built-in images, or lazily with the
// built-in master boot code.
#include "boot/loader_code_table.h"

#include <cstring>

#include "boot/builtin_boot_images.h"
#include "qv/fileapi.h"
#include "qv/owned.h"
#include "qv/winerror.h"

namespace {

constexpr uint32_t kSlotCount = 3;

// Needs 512 readable bytes; 55 AA at the end is the mark by which a BIOS recognizes a boot sector.
bool EndsWithBootSignature(const uint8_t* sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

// Reads up to limit bytes of a host file into buffer; false with the file's Windows error.
bool ReadFileHead(const char* fileName, uint8_t* buffer, uint32_t limit, uint32_t& bytesRead,
                  uint32_t& error) {
  qvp::OwnedHandle file(CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    error = GetLastError();
    return false;
  }
  bytesRead = 0;
  // One ReadFile call may deliver less than asked, so reading goes on until the limit is reached
  // or a read of 0 bytes marks the end of the file.
  while (bytesRead < limit) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer + bytesRead, limit - bytesRead, &got, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (got == 0) break;
    bytesRead += got;
  }
  return true;
}

}  // namespace

void LoaderCodeTable::Slot::Clear() {
  Code.Free();
  Bytes = 0;
  OemName.AssignWide(u"");
  PrgName.AssignWide(u"");
}

// A bad number or a failed fill returns before any Selected member changes, so the earlier
// selection stays. The pointers set here refer to the slot's own storage and hold only until that
// slot is changed.
uint32_t LoaderCodeTable::SelectSlot(uint32_t n) {
  if (n >= kSlotCount) return ERROR_INVALID_PARAMETER;
  // Only the MBR slot has default code; an empty FAT slot is selected with 0 sectors and a null
  // code pointer.
  if (n == LoaderCodeMbr && !Slots[n].HasCode()) {
    const uint32_t error = FillMbrSlot();
    if (error != 0) return error;
  }
  Slot& slot = Slots[n];
  SelectedSectors = slot.SectorCount();
  SelectedCode = slot.HasCode() ? slot.Code.Data() : nullptr;
  SelectedOemName = slot.OemName.GetAnsi();
  SelectedPrgName = slot.PrgName.GetWide();
  selected_ = static_cast<int>(n);
  return 0;
}

uint32_t LoaderCodeTable::FillMbrSlot() {
  Slot& slot = Slots[LoaderCodeMbr];
  if (!slot.Code.Reserve(kLoaderSectorBytes, true)) return ERROR_NOT_ENOUGH_MEMORY;
  uint8_t* sector = slot.Code.Data();
  std::memcpy(sector, kBuiltinMbrCode, kBuiltinMbrCodeBytes);
  const uint32_t signature = kMbrDiskSignature;
  // Stored low byte first whatever the host's byte order: 0xAABBCCDD becomes DD CC BB AA in bytes
  // 440 to 443.
  for (int i = 0; i < 4; ++i) sector[kMbrDiskSignatureOffset + i] = uint8_t(signature >> (8 * i));
  // Set last, so after a failed Reserve the slot still counts as empty and the next selection
  // tries again.
  slot.Bytes = kLoaderSectorBytes;
  return 0;
}

uint32_t LoaderCodeTable::ApplyBootType(uint32_t bootType) {
  // 0 and values from 256 up keep the slots, while 6 to 255 go on and end with both FAT slots
  // empty.
  if (bootType == BootTypeNone || bootType >= BootTypeLoaderCode) return 0;
  ClearSlot(LoaderCodeFat16);
  ClearSlot(LoaderCodeFat32);
  const BuiltinBootSector builtin = GetBuiltinBootSector(bootType);
  if (builtin.Image == nullptr) return 0;
  Slot& slot = Slots[LoaderCodeFat16];
  if (!slot.Code.Reserve(kBootSectorBytes, false) || !slot.PrgName.AssignWide(builtin.PrgName)) {
    ClearSlot(LoaderCodeFat16);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  std::memcpy(slot.Code.Data(), builtin.Image, kBootSectorBytes);
  slot.Bytes = kBootSectorBytes;
  return 0;
}

// Works in stages: clear, store names, then load code. A number out of range changes nothing, but
// a file that cannot be read leaves the slot with its new names and without code.
uint32_t LoaderCodeTable::AdjustLoaderCode(uint32_t n, const char16_t* fileName,
                                           const char16_t* oemName, const char16_t* prgName) {
  if (n >= kSlotCount) return ERROR_INVALID_PARAMETER;
  ClearSlot(n);
  Slot& slot = Slots[n];
  if (n != LoaderCodeMbr) {
    if (!slot.OemName.AssignWide(oemName != nullptr ? oemName : u"") ||
        !slot.PrgName.AssignWide(prgName != nullptr ? prgName : u"")) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (fileName == nullptr || fileName[0] == 0) return 0;

  // Host paths reach the file functions in the ANSI code page.
  WideString path;
  if (!path.AssignWide(fileName)) return ERROR_NOT_ENOUGH_MEMORY;
  HeapBuffer data;
  if (!data.Reserve(kLoaderFileReadLimit, true)) return ERROR_NOT_ENOUGH_MEMORY;
  uint32_t bytesRead = 0;
  uint32_t error = 0;
  if (!ReadFileHead(path.GetAnsi(), data.Data(), kLoaderFileReadLimit, bytesRead, error)) {
    return error;
  }

  uint32_t sectors = 0;
  // The size is tested before the signature, so a partial last sector is not looked at: 700 bytes
  // with a valid first sector count as 1. Counting ends at the first sector without the signature,
  // even if later ones have it.
  while ((sectors + 1) * kLoaderSectorBytes <= bytesRead &&
         EndsWithBootSignature(data.Data() + sectors * kLoaderSectorBytes)) {
    ++sectors;
  }
  // A file without a valid first sector is not an error; the slot just stays without code.
  if (sectors == 0) return 0;
  const uint32_t bytes = sectors * kLoaderSectorBytes;
  if (!slot.Code.Reserve(bytes, false)) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(slot.Code.Data(), data.Data(), bytes);
  slot.Bytes = bytes;
  return 0;
}

// ApplyBootType and AdjustLoaderCode empty slots through here, so that freeing a slot also drops a
// selection of it. A selection of another slot is kept.
void LoaderCodeTable::ClearSlot(uint32_t n) {
  Slots[n].Clear();
  // A selection must never point into code that is gone.
  if (selected_ == static_cast<int>(n)) {
    SelectedSectors = 0;
    SelectedCode = nullptr;
    SelectedOemName = "";
    SelectedPrgName = u"";
    selected_ = -1;
  }
}
