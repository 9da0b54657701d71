// Character rules, case mapping, short-name checksum and DOS time stamps of FAT directory entries.
#pragma once
#include <cstdint>

#include "qv/wintypes.h"

// Simple (one to one) upper-case mapping of a UTF-16 unit, as the file system compares names.
char16_t FatUpperCase(char16_t c);
// Characters below 0x80 allowed in long names; from 0x80 up everything is allowed.
bool IsLongNameChar(char16_t c);
// Bytes below 0x80 allowed in short names; from 0x80 up everything is allowed.
bool IsShortNameChar(uint8_t c);
// Checksum of the 11 short-name bytes that every long-name entry of the group carries.
uint8_t ShortNameChecksum(const uint8_t shortName[11]);

// FILETIME ticks (100 ns since 1601) <-> DOS date and time (2-second steps, 1980 to 2107).
// False when the time lies outside what a DOS stamp can hold.
bool TicksToDos(uint64_t ticks, uint16_t& date, uint16_t& time);
// False when the fields do not form a valid date and time.
bool DosToTicks(uint16_t date, uint16_t time, uint64_t& ticks);

inline uint64_t FileTimeTicks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME TicksFileTime(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<uint32_t>(ticks);
  ft.dwHighDateTime = static_cast<uint32_t>(ticks >> 32);
  return ft;
}
// The current local time as a FILETIME.
FILETIME CurrentLocalFileTime();
