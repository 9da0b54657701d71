// FatVolume: names to 8.3 short names in the OEM code page, with numeric tails.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "qv/codepage.h"
#include "qv/winerror.h"

namespace {

constexpr uint32_t kMaxTailNumber = 9999999;  // "~" and seven digits fill the 8 base bytes

uint8_t AsciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

// Folds ASCII letters alone; bytes from 0x80 up must match exactly.
bool SameBytesIgnoringCase(const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

uint32_t DigitCount(uint32_t n) {
  uint32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// A tail of n digits needs n + 1 of the 8 base bytes. A full base puts ~1 at 6 and ~10 at 5, while
// a base of 3 bytes keeps both at 3.
uint32_t TailPosition(uint32_t baseKept, uint32_t digits) {
  const uint32_t limit = 8 - (digits + 1);
  return baseKept < limit ? baseKept : limit;
}

}  // namespace

// The first number whose tailed name no short entry in use carries, in one pass over the directory:
// every entry that has the shape of such a name marks its number as taken.
bool FatVolume::FindFreeTail(uint8_t shortName[11], uint32_t baseKept) {
  std::vector<uint8_t> taken;
  try {
    // An entry can match one tail length at most, so dirCapacity_ entries cannot take all the
    // numbers from 1 to dirCapacity_ + 1, and one in that range stays free. Larger numbers need no
    // mark.
    taken.assign(static_cast<size_t>(dirCapacity_) + 2, 0);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  for (uint32_t index = 0; dir_.Data() != nullptr && index < dirCapacity_; ++index) {
    const uint8_t* e = DirEntry(index);
    if (e[fatdir::kName] == fatdir::kEndMark) break;
    if (e[fatdir::kName] == fatdir::kDeletedMark || e[fatdir::kAttributes] == kAttrLongName) continue;
    // Names with another extension do not clash, so their numbers stay free.
    if (!SameBytesIgnoringCase(e + fatdir::kExtension, shortName + fatdir::kExtension, 3)) continue;
    for (uint32_t digits = 1; digits <= 7; ++digits) {
      const uint32_t at = TailPosition(baseKept, digits);
      // Tails are written without leading zeros, so ~01 is no rival.
      if (e[at] != '~' || e[at + 1] == '0') continue;
      uint32_t number = 0;
      bool shaped = true;
      for (uint32_t k = 1; k <= digits && shaped; ++k) {
        const uint8_t c = e[at + k];
        shaped = c >= '0' && c <= '9';
        number = number * 10 + (c - '0');
      }
      // What follows the digits must be blank, which keeps ~12 from counting as ~1.
      for (uint32_t k = at + 1 + digits; k < 8 && shaped; ++k) shaped = e[k] == ' ';
      if (shaped && SameBytesIgnoringCase(e, shortName, at) && number < taken.size()) {
        taken[number] = 1;
      }
    }
  }
  uint32_t number = 1;
  while (number < taken.size() && taken[number]) ++number;
  if (number > kMaxTailNumber) return Fail(ERROR_INVALID_NAME);
  char tail[12];
  const uint32_t digits = DigitCount(number);
  std::snprintf(tail, sizeof(tail), "~%u", number);
  // Copying digits + 1 bytes leaves out the terminator. Behind the tail comes either the extension
  // or blank padding, so nothing needs clearing.
  std::memcpy(shortName + TailPosition(baseKept, digits), tail, digits + 1);
  return true;
}

// A short entry of the loaded directory (labels aside) already carries this short name.
bool FatVolume::ShortNameInUse(const uint8_t shortName[11]) const {
  for (uint32_t index = 0; dir_.Data() != nullptr && index < dirCapacity_; ++index) {
    const uint8_t* e = DirEntry(index);
    if (e[fatdir::kName] == fatdir::kEndMark) break;
    const uint8_t attributes = e[fatdir::kAttributes];
    if (e[fatdir::kName] == fatdir::kDeletedMark || attributes == kAttrLongName || (attributes & kAttrLabel))
      continue;
    if (SameBytesIgnoringCase(e, shortName, 11)) return true;
  }
  return false;
}

// Puts an 8.3 name into info.ShortName and, if that name does not say it all, the original
// spelling into info.Name. The flag lossy gathers what was dropped or replaced: x.tar.gz loses a
// dot, gives XTAR and GZ, and so ends as XTAR~1 with GZ. With makeTail false the directory is not
// scanned.
bool FatVolume::NameToEntry(const char16_t* name, VolumeEntryInfo& info, bool makeTail) {
  char16_t upper[257];
  uint32_t length = 0;
  for (; name[length] != 0; ++length) {
    if (length >= 255) return Fail(ERROR_INVALID_NAME);
    if (!IsLongNameChar(name[length])) return Fail(ERROR_INVALID_NAME);
    upper[length] = FatUpperCase(name[length]);
  }
  upper[length] = 0;
  if (length == 0) return Fail(ERROR_INVALID_NAME);
  const char16_t firstChar = name[0], lastChar = name[length - 1];
  if (firstChar == u'.' || firstChar == u' ' || lastChar == u'.' || lastChar == u' ') {
    return Fail(ERROR_INVALID_NAME);
  }
  char oem[1024];
  BOOL usedDefault = FALSE;
  // The length is passed, so no terminator is converted; characters the OEM code page lacks become
  // an underscore and set usedDefault.
  const int converted = WideCharToMultiByte(CP_OEMCP, 0, upper, static_cast<int>(length), oem,
                                            sizeof(oem), "_", &usedDefault);
  if (converted <= 0) return Fail(ERROR_INVALID_NAME);
  bool lossy = usedDefault != FALSE;

  uint8_t shortName[11];
  std::memset(shortName, ' ', 11);
  // The last dot starts the extension; without a dot, -1 matches no index and the whole name is
  // base.
  int lastDot = -1;
  for (int i = 0; i < converted; ++i) {
    if (oem[i] == '.') lastDot = i;
  }
  uint32_t baseKept = 0, extKept = 0;
  bool inExtension = false;
  for (int i = 0; i < converted; ++i) {
    uint8_t c = static_cast<uint8_t>(oem[i]);
    if (i == lastDot) {
      inExtension = true;
      continue;
    }
    if (c == ' ' || c == '.') {
      lossy = true;
      continue;
    }
    if (c < 0x80 && !IsShortNameChar(c)) {
      c = '_';
      lossy = true;
    }
    if (!inExtension) {
      if (baseKept >= 8) {
        lossy = true;
        continue;
      }
      // 0xE5 as the first byte would mark the entry as deleted, so 0x05 is stored for it.
      if (baseKept == 0 && c == 0xE5) c = 0x05;
      shortName[baseKept++] = c;
    } else {
      if (extKept >= 3) {
        lossy = true;
        continue;
      }
      shortName[8 + extKept++] = c;
    }
  }

  info.Name[0] = 0;
  if (useLongNames_) {
    // A valid 8.3 name may equal the short name made for another file's long name; two entries
    // with one short name would be a damaged directory, so this one gets a tail too.
    if (!lossy && makeTail && ShortNameInUse(shortName)) lossy = true;
    if (lossy && makeTail && !FindFreeTail(shortName, baseKept)) return false;
    // A difference in case is enough to keep the long name: readme.txt gets one without a tail,
    // NOTES.TXT gets none.
    bool keepLongName = lossy;
    for (uint32_t i = 0; i < length && !keepLongName; ++i) keepLongName = name[i] != upper[i];
    if (keepLongName) {
      std::memcpy(info.Name, name, length * sizeof(char16_t));
      info.Name[length] = 0;
    }
  } else if (lossy) {
    // With no long name to hold what was lost, the name is refused instead of shortened.
    return Fail(ERROR_INVALID_NAME);
  }
  std::memcpy(info.ShortName, shortName, 11);
  return true;
}
