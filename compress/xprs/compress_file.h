// CompressFile: writes a file into the "XPRS" block container, one Plain LZ77 stream (or the raw
// bytes) per 65536 bytes of source. Messages go to standard output.
#pragma once
#include <cstdio>

#include "qv/wintypes.h"

constexpr DWORD kXprsBlockSize = 65536;
constexpr DWORD kXprsLastBlock = 0x40000000u;
constexpr DWORD kXprsRawBlock = 0x80000000u;

// 0 success, 1 bad arguments, 2 open failed, 3 seek failed, 4 position query failed,
// 5 file of 4 GiB or more.
int OpenForReading(const char* path, FILE** file, DWORD* size);
// 0 success, 1 bad arguments, 2 open failed (also when path names the open file source).
int OpenForWriting(const char* path, FILE** file, FILE* source = nullptr);
// 0 success, 1 bad arguments or source not opened, 2 destination not opened, 3 read error,
// 4 write error, 7 block compression failed, 20 encoder creation failed.
int CeCompressEncodeFile(const char* source, const char* destination);

// Always 1; the outcome shows in the destination file and the messages.
extern "C" QVAPI INT CompressFile(LPCSTR source, LPCSTR destination);
