// The boot code built into the library, assembled from this folder's .asm sources by the build.
#pragma once
#include <cstdint>

constexpr uint32_t kBuiltinMbrCodeBytes = 219;
constexpr uint32_t kBootSectorBytes = 512;

extern const uint8_t kBuiltinMbrCode[kBuiltinMbrCodeBytes];
extern const uint8_t kBootSectorMsdos50[kBootSectorBytes];
extern const uint8_t kBootSectorWindrivr[kBootSectorBytes];
extern const uint8_t kBootSectorWince41[kBootSectorBytes];
extern const uint8_t kBootSectorWinnt40[kBootSectorBytes];
extern const uint8_t kBootSectorWince42[kBootSectorBytes];

// One built-in boot sector and the loader program name that goes with it (empty when the loader
// needs no root directory entry made for it).
struct BuiltinBootSector {
  const uint8_t* Image;
  const char16_t* PrgName;
};

// The boot sector of BootType 1..5; Image is null for any other value.
BuiltinBootSector GetBuiltinBootSector(uint32_t bootType);
