/*
 * A plain switch pairs each image with its loader name; callers get a pointer to the constant
 * array, not a copy.
 */
#include "boot/builtin_boot_images.h"

BuiltinBootSector GetBuiltinBootSector(uint32_t bootType) {
  switch (bootType) {
    case 1: return {kBootSectorMsdos50, u""};
    case 2: return {kBootSectorWindrivr, u""};
    case 3: return {kBootSectorWince41, u"BLDR"};
    case 4: return {kBootSectorWinnt40, u"NTLDR"};
    case 5: return {kBootSectorWince42, u"BLDR"};
    default: return {nullptr, u""};
  }
}
