// The 32-byte short (8.3) directory entry: where each field lies.
#pragma once
#include <cstdint>

// Directory entry attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrLongName = 0x0F;  // the mark of a long-name entry

constexpr uint32_t kDirEntryBytes = 32;

namespace fatdir {

constexpr uint32_t kName = 0;              // 11 bytes: 8 of base, 3 of extension, blank-padded
constexpr uint32_t kNameBytes = 11;
constexpr uint32_t kExtension = 8;
constexpr uint32_t kAttributes = 11;
constexpr uint32_t kCreationTenMs = 13;    // creation time's remainder in units of 10 ms (0..199)
constexpr uint32_t kCreationTime = 14;
constexpr uint32_t kCreationDate = 16;
constexpr uint32_t kAccessDate = 18;
constexpr uint32_t kFirstClusterHigh = 20; // zero below FAT32
constexpr uint32_t kWriteTime = 22;
constexpr uint32_t kWriteDate = 24;
constexpr uint32_t kFirstClusterLow = 26;
constexpr uint32_t kFileSize = 28;

// First name byte: the end of the directory, a deleted entry, and a name that begins with 0xE5.
constexpr uint8_t kEndMark = 0x00;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr uint8_t kEscapedE5 = 0x05;

}  // namespace fatdir
