// What the selected boot code slot gives a freshly formatted FAT boot sector: the jump, the code
// area and the OEM name. The format selects the slot of its FAT type first (SelectSlot).
#pragma once
#include <cstdint>

#include "boot/loader_code_table.h"

constexpr uint32_t kOemNameOffset = 3;
constexpr uint32_t kOemNameBytes = 8;

// Bytes 3..10: the slot's OEM name when set (cut at 8, padded with zero bytes); else the code's own
// name when the slot holds code whose byte 3 is not 0; else "QVN_____".
void FillOemName(const LoaderCodeTable& table, uint8_t* sector);

// Bytes 0..2 and the code area (62..509 for FAT12/16, 90..509 for FAT32): the selected code's when
// bootable with code, else the plain jump (EB 3C 90 or EB 58 90) and a zeroed code area.
void FillBootCode(const LoaderCodeTable& table, bool fat32, bool bootable, uint8_t* sector);
