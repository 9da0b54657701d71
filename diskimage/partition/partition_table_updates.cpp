// Clearing a disk before a new layout, and setting a partition's type byte after formatting.
#include <algorithm>
#include <cstring>

#include "access/disk_access.h"
#include "core/heap_buffer.h"
#include "partition/partition_entry.h"
#include "partition/partition_table.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

// Also the step between two progress reports, and so between two chances to cancel.
constexpr uint32_t kClearChunkBytes = 0x80000;
constexpr uint32_t kTypeByteInEntry = 4;

// Cuts or lengthens the file to end and leaves its file pointer there.
bool SetFileEnd(HANDLE file, uint64_t end) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(end);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

// Sector 0 is written first, empty but for the boot signature, so PartitionTable::Read then finds
// a valid table without partitions. Without zeroRest nothing else changes.
bool ClearDisk(DiskAccess& disk, bool zeroRest, HANDLE imageFile, uint64_t imageBase) {
  const uint32_t bytesPerSector = disk.BytesPerSector();
  const uint64_t usableSize = disk.UsableSize();
  HeapBuffer buffer;
  if (!buffer.Reserve(bytesPerSector, true)) return disk.Fail(ERROR_NOT_ENOUGH_MEMORY);
  SetBootSignature(buffer.Data());
  uint32_t length = bytesPerSector;
  if (!disk.WriteRaw(buffer.Data(), length, 0)) return false;
  if (length != bytesPerSector) return disk.Fail(ERROR_GEN_FAILURE);
  if (!zeroRest) return true;

  uint32_t chunkBytes = kClearChunkBytes;
  HeapBuffer zeros;
  if (!zeros.ReserveRounded(chunkBytes, bytesPerSector, true)) {
    return disk.Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!disk.ReportProgress(usableSize, ProgressNewPhase)) return disk.Fail(ERROR_CANCELLED);
  // An image file reads zeros where nothing was written: it is cut behind sector 0 and then
  // lengthened as far as the clearing got, so that its unwritten parts stay sparse. A disk gets
  // its zeros written.
  uint64_t position = bytesPerSector;
  // Captures position by reference, so each call sets the length for the progress made by then.
  // The disk's sector 0 lies imageBase bytes into the file.
  auto lengthenImageFile = [&]() {
    if (SetFileEnd(imageFile, imageBase + position)) return true;
    disk.SetError(GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE);
    return false;
  };
  if (imageFile != nullptr && !lengthenImageFile()) return false;
  while (position < usableSize) {
    // The last chunk may be shorter: with 512-byte sectors and a usable size of 1 MiB, the chunks
    // are 524288 and 523776 bytes.
    const uint32_t chunk = uint32_t(std::min<uint64_t>(chunkBytes, usableSize - position));
    if (imageFile == nullptr) {
      length = chunk;
      if (!disk.WriteRaw(zeros.Data(), length, position)) return false;
      if (length != chunk) return disk.Fail(ERROR_GEN_FAILURE);
    }
    position += chunk;
    if (!disk.ReportProgress(position, ProgressReport)) {
      // The cancelled file keeps the length reached so far. Whether this call succeeds makes no
      // difference: the result is ERROR_CANCELLED.
      if (imageFile != nullptr) lengthenImageFile();
      return disk.Fail(ERROR_CANCELLED);
    }
  }
  // The loop only counts for an image file; its full length is set here.
  return imageFile == nullptr || lengthenImageFile();
}

// Reads the whole sector back and changes one byte, so the boot code, the other entries and the
// link to the next table survive.
bool PartitionTable::SetType(DiskAccess& disk, uint32_t index, uint32_t type) {
  if (index >= count_) return disk.Fail(ERROR_INTERNAL_ERROR);
  DiskPartition& record = records_[index];
  const uint32_t bytesPerSector = disk.BytesPerSector();
  HeapBuffer buffer;
  if (!buffer.Reserve(bytesPerSector, true)) return disk.Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint8_t* sector = buffer.Data();
  uint32_t length = bytesPerSector;
  if (!disk.ReadRaw(sector, length, record.TableSectorOffset)) return false;
  // Sector contents may differ from what Read saw; without a signature nothing is written.
  if (!HasBootSignature(sector) || record.EntrySlot >= kMbrEntryCount) {
    return disk.Fail(ERROR_SECTOR_NOT_FOUND);
  }
  sector[kPartitionEntryOffset + record.EntrySlot * kPartitionEntryBytes + kTypeByteInEntry] =
      uint8_t(type);
  length = bytesPerSector;
  if (!disk.WriteRaw(sector, length, record.TableSectorOffset)) return false;
  if (length != bytesPerSector) return disk.Fail(ERROR_GEN_FAILURE);
  // Changed only after a complete write, so that the record matches the disk when a write fails.
  record.Type = type;
  return true;
}
