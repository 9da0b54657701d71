#include "xprs/compress_file.h"

#include <cstdlib>

#include "ce/ce_compress.h"

namespace {

// Process-wide, so the function is not re-entrant (as documented for callers).
unsigned char g_sourceBlock[kXprsBlockSize];
unsigned char g_compressedBlock[kXprsBlockSize];

void* HeapAllocate(void*, DWORD bytes) { return std::malloc(bytes); }
void HeapFree(void*, void* block) { std::free(block); }

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool WriteWord(FILE* file, DWORD value) {
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16),
                            static_cast<unsigned char>(value >> 24)};
  return std::fwrite(bytes, 1, 4, file) == 4;
}

struct OpenFiles {
  CECOMPRESS_ENCODER encoder = nullptr;
  FILE* source = nullptr;
  FILE* destination = nullptr;
  ~OpenFiles() {
    CeCompressEncodeClose(encoder, nullptr, HeapFree);
    if (source) std::fclose(source);
    if (destination) std::fclose(destination);
  }
};

}  // namespace

int CeCompressEncodeFile(const char* source, const char* destination) {
  if (!source || !destination) {
    Say("\nCeCompressEncodeFile: bad arguments\n");
    return 1;
  }
  OpenFiles files;
  files.encoder = CeCompressEncodeCreate(kXprsBlockSize, nullptr, HeapAllocate, 9);
  if (!files.encoder) {
    Say("\nCeCompressEncodeFile: CeCompressEncodeCreate() failed\n");
    return 20;
  }
  DWORD total = 0;
  if (OpenForReading(source, &files.source, &total) != 0) {
    Say("\nCeCompressEncodeFile: OpenForReading() failed\n");
    return 1;
  }
  if (OpenForWriting(destination, &files.destination, files.source) != 0) {
    Say("\nCeCompressEncodeFile: OpenForWriting() failed\n");
    return 2;
  }
  if (std::fwrite("XPRS", 1, 4, files.destination) != 4 || !WriteWord(files.destination, total)) {
    Say("\nCeCompressEncodeFile: fwrite() failed\n");
    return 4;
  }
  DWORD done = 0;
  while (done < total) {
    // Never past the length announced in the header, even if the file grows meanwhile.
    DWORD want = total - done < kXprsBlockSize ? total - done : kXprsBlockSize;
    size_t got = std::fread(g_sourceBlock, 1, want, files.source);
    // A file that shrank meanwhile is a read error too: the header already promised more.
    if (got == 0 || std::ferror(files.source)) {
      Say("\nCeCompressEncodeFile: fread() failed\n");
      return 3;
    }
    DWORD count = DWORD(got);
    done += count;
    DWORD packed = CeCompressEncode(files.encoder, g_compressedBlock, kXprsBlockSize, g_sourceBlock,
                                    count);
    if (packed == 0) {
      Say("\nCeCompressEncodeFile: CeCompressEncode() failed\n");
      return 7;
    }
    bool raw = packed >= count;
    DWORD header = raw ? (count | kXprsRawBlock) : packed;
    bool last = done == total;
    if (last) header |= kXprsLastBlock;
    if (!WriteWord(files.destination, header) || (last && !WriteWord(files.destination, count))) {
      Say("\nCeCompressEncodeFile: fwrite() failed\n");
      return 4;
    }
    const unsigned char* payload = raw ? g_sourceBlock : g_compressedBlock;
    DWORD payloadLength = raw ? count : packed;
    if (std::fwrite(payload, 1, payloadLength, files.destination) != payloadLength) return 4;
  }
  return 0;
}

extern "C" QVAPI INT CompressFile(LPCSTR source, LPCSTR destination) {
  CeCompressEncodeFile(source, destination);
  return 1;
}
