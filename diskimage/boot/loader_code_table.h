// The three boot code slots (MBR, FAT12/16 boot sector, FAT32 boot sector) and the selection that
// the partition writer and the format read.
#pragma once
#include <cstdint>

#include "core/heap_buffer.h"
#include "core/wide_string.h"

enum LoaderCode : uint32_t { LoaderCodeMbr = 0, LoaderCodeFat16 = 1, LoaderCodeFat32 = 2 };

enum BootType : uint32_t {
  BootTypeNone = 0,
  BootTypeMsdos50 = 1,
  BootTypeWindrivr = 2,
  BootTypeWince41 = 3,
  BootTypeWinnt40 = 4,
  BootTypeWince42 = 5,
  BootTypeLoaderCode = 256,
};

constexpr uint32_t kLoaderSectorBytes = 512;
// Loader code files are read up to this many bytes (64 sectors).
constexpr uint32_t kLoaderFileReadLimit = 32768;
constexpr uint32_t kMbrDiskSignatureOffset = 440;
constexpr uint32_t kMbrDiskSignature = 0xAABBCCDD;

class LoaderCodeTable {
 public:
  struct Slot {
    HeapBuffer Code;  // whole 512-byte sectors, empty when the slot is empty
    uint32_t Bytes = 0;
    WideString OemName;
    WideString PrgName;

    uint32_t SectorCount() const { return Bytes / kLoaderSectorBytes; }
    bool HasCode() const { return Bytes != 0; }
    void Clear();
  };

  // Windows error codes, 0 on success.
  uint32_t SelectSlot(uint32_t n);
  uint32_t ApplyBootType(uint32_t bootType);
  // fileName is a host path; empty leaves the slot without code.
  uint32_t AdjustLoaderCode(uint32_t n, const char16_t* fileName, const char16_t* oemName,
                            const char16_t* prgName);

  Slot Slots[3];
  // The selection made by SelectSlot.
  uint32_t SelectedSectors = 0;
  const uint8_t* SelectedCode = nullptr;
  const char* SelectedOemName = "";
  const char16_t* SelectedPrgName = u"";

 private:
  uint32_t FillMbrSlot();
  void ClearSlot(uint32_t n);

  int selected_ = -1;  // the slot the selection points into
};
