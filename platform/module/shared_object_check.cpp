/*
 * Judges a library file by its headers, without mapping it. The ELF header is read first and
 * compared with the one of the library this code runs in; then the program headers are read and
 * each load segment is measured against the file's size. The order matters, because the table's
 * size is computed from header fields that the comparison has already accepted.
 */
#include "shared_object_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "qv/fileapi.h"

// The ELF header of this library itself, placed by the linker: what a loadable library must match.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace qvp {
namespace {

// pread may deliver less than asked, so it is repeated; reaching the end of the file early counts
// as failure.
bool ReadExactly(int fd, void* buffer, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Subtracts instead of adding, since offset + length could wrap. For a file of 100 bytes, offset
// 90 and length 20 fail because 20 > 10.
bool InsideFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

// PN_XNUM is refused because it marks a header count that is stored elsewhere.
bool IsOurKind(const ElfW(Ehdr)& header) {
  const ElfW(Ehdr)& own = __ehdr_start;
  return memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
         header.e_ident[EI_DATA] == own.e_ident[EI_DATA] && header.e_ident[EI_VERSION] == EV_CURRENT &&
         header.e_type == ET_DYN && header.e_machine == own.e_machine && header.e_version == EV_CURRENT &&
         header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum != 0 && header.e_phnum != PN_XNUM;
}

bool SegmentsInside(int fd, const ElfW(Ehdr)& header, uint64_t fileSize) {
  const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!InsideFile(header.e_phoff, tableBytes, fileSize)) return false;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!ReadExactly(fd, segments.data(), tableBytes, header.e_phoff)) return false;
  for (const ElfW(Phdr)& segment : segments) {
    // Measures p_filesz, not p_memsz: the extra memory is zero-filled and has no bytes in the
    // file.
    if (segment.p_type == PT_LOAD && !InsideFile(segment.p_offset, segment.p_filesz, fileSize)) return false;
  }
  return true;
}

}  // namespace

bool IsWholeSharedObject(const std::string& path) {
  const int fd = OpenOrdinary(path, O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st;
  ElfW(Ehdr) header;
  const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof header) &&
                     ReadExactly(fd, &header, sizeof header, 0) && IsOurKind(header) &&
                     SegmentsInside(fd, header, static_cast<uint64_t>(st.st_size));
  close(fd);
  return whole;
}

}  // namespace qvp
