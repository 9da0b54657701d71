// The 32-byte header in front of every disk image file, and its reading and writing.
#pragma once
#include <cstdint>

#include "qv/wintypes.h"

class DiskImageEngine;

constexpr uint32_t kImageMagic = 0x4A52FCE9;
constexpr uint16_t kImageVersion = 0x0200;
constexpr uint32_t kImageHeaderBytes = 32;

// Always in the current layout; an older file's fields are widened into it when read.
struct ImageFileHeader {
  uint32_t Magic = 0;
  uint16_t Version = 0;
  uint16_t Checksum = 0;
  uint32_t TotalSectors = 0;
  uint16_t Heads = 0;
  uint16_t SectorsPerTrack = 0;
  uint16_t BytesPerSector = 0;
  uint8_t Compressed = 0;  // nonzero: one "ziP" stream follows instead of raw sectors
};

// The checksum over bytes 8..31 of a stored header.
uint16_t ImageHeaderChecksum(const uint8_t bytes[kImageHeaderBytes]);
// Stores the header in the current layout with magic, version and checksum filled in.
void StoreImageHeader(const ImageFileHeader& header, uint8_t bytes[kImageHeaderBytes]);
// Checks and widens a stored header; 0 or the Windows error (13 for every kind of bad header).
uint32_t ParseImageHeader(const uint8_t* bytes, uint32_t length, ImageFileHeader& header);

// Each stores its failure as the engine's last error.
bool ReadImageHeader(DiskImageEngine& engine, HANDLE file, ImageFileHeader& header);
bool WriteImageHeader(DiskImageEngine& engine, HANDLE file, ImageFileHeader header);
bool SetImageFileSize(DiskImageEngine& engine, HANDLE file, uint64_t usableSize);
