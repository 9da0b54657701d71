// The three boot code slots (MBR, FAT12/16 boot sector, FAT32 boot sector) and the selection.
#pragma once
#include <cstdint>

#include "core/heap_buffer.h"
#include "core/wide_string.h"

enum LoaderCode : uint32_t { LoaderCodeMbr = 0, LoaderCodeFat16 = 1, LoaderCodeFat32 = 2 };

class LoaderCodeTable {
 public:
  struct Slot {
    HeapBuffer Code;  // whole 512-byte sectors, empty when the slot is empty
    uint32_t Bytes = 0;
    WideString OemName;
    WideString PrgName;
  };

  Slot Slots[3];
  // The selection made by SelectSlot.
  uint32_t SelectedSectors = 0;
  const uint8_t* SelectedCode = nullptr;
  const char* SelectedOemName = "";
  const char16_t* SelectedPrgName = u"";
};
