// Long-name directory entries: a long name is stored in 13-character parts, each in an entry of its
// own in front of the short entry (part 1 nearest), tied to it by the short name's checksum.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/little_endian.h"
#include "fat/fat_dir_entry.h"

namespace fatlfn {

constexpr uint32_t kSequence = 0;        // part number 1..63, with kLastPart on the name's last part
constexpr uint32_t kAttributes = 11;     // kAttrLongName
constexpr uint32_t kChecksum = 13;       // ShortNameChecksum of the short entry
constexpr uint8_t kLastPart = 0x40;
constexpr uint8_t kSequenceMask = 0x3F;
constexpr uint32_t kCharsPerEntry = 13;
// Where the 13 UTF-16 characters of a part lie: 5 from byte 1, 6 from byte 14, 2 from byte 28.
constexpr uint8_t kCharOffsets[kCharsPerEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// How many long-name entries a name of this many characters needs.
constexpr uint32_t EntriesFor(uint32_t nameLength) {
  return (nameLength + kCharsPerEntry - 1) / kCharsPerEntry;
}

// Whether `entry` is part `sequence` of the long name of a short entry with this checksum.
inline bool IsPart(const uint8_t* entry, uint32_t sequence, uint8_t checksum) {
  return entry[kAttributes] == kAttrLongName && entry[kChecksum] == checksum &&
         (entry[kSequence] & kSequenceMask) == sequence;
}

inline bool IsLastPart(const uint8_t* entry) { return (entry[kSequence] & kLastPart) != 0; }

// Appends the characters of one part to name (at most 255 in all); `ended` turns true at the NUL
// that ends the name, and nothing after it is taken.
inline void ReadPart(const uint8_t* entry, char16_t* name, uint32_t& length, bool& ended) {
  for (uint32_t k = 0; k < kCharsPerEntry && !ended; ++k) {
    const char16_t c = Le16(entry + kCharOffsets[k]);
    if (c == 0) {
      ended = true;
    } else if (length < 255) {
      name[length++] = c;
    }
  }
}

// Writes part `sequence` of a name of nameLength characters: the characters, a NUL after the last
// one, 0xFFFF in the rest of the last part.
inline void WritePart(uint8_t* entry, uint32_t sequence, bool last, uint8_t checksum,
                      const char16_t* name, uint32_t nameLength) {
  std::memset(entry, 0, kDirEntryBytes);
  entry[kSequence] = static_cast<uint8_t>(sequence | (last ? kLastPart : 0));
  entry[kAttributes] = kAttrLongName;
  entry[kChecksum] = checksum;
  for (uint32_t k = 0; k < kCharsPerEntry; ++k) {
    const uint32_t at = (sequence - 1) * kCharsPerEntry + k;
    const uint16_t c = at < nameLength ? name[at] : at == nameLength ? 0 : 0xFFFF;
    Put16(entry + kCharOffsets[k], c);
  }
}

}  // namespace fatlfn
