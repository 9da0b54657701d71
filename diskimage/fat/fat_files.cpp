// FatVolume: files copied on and off the volume, deletion and the volume's label and sizes.
#include <cstring>

#include "access/disk_access.h"
#include "fat/fat_volume.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

// Upper bound for the buffer of one pass. When the cluster size is a power of two no larger than
// this, full pieces end on cluster boundaries and only the last piece needs padding.
constexpr uint32_t kTransferPiece = 262144;
// A FAT directory entry stores the file size in 32 bits, so 4 GiB - 1 is the largest size that
// fits.
constexpr uint64_t kFourGiB = 0x100000000ull;

// Gives failures a nonzero code even when the host call left the last error at 0.
uint32_t LastErrorOrOne() {
  const DWORD error = GetLastError();
  return error != 0 ? error : 1;
}

}  // namespace

// Allocates the whole chain before copying, so a lack of clusters shows up before any data moves.
// The first cluster goes back through the reference even when a later step fails, because
// releasing the chain is left to the caller.
bool FatVolume::CopyChainFromHost(HANDLE host, uint32_t& first, uint64_t size) {
  if (!ResizeChain(first, size)) return false;
  uint32_t bufferBytes = static_cast<uint32_t>(size < kTransferPiece ? size : kTransferPiece);
  HeapBuffer buffer;
  if (!buffer.ReserveRounded(bufferBytes, clusterBytes_, false)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  int32_t cluster = static_cast<int32_t>(first);
  for (uint64_t done = 0; done < size;) {
    const uint32_t piece = static_cast<uint32_t>(size - done < bufferBytes ? size - done : bufferBytes);
    DWORD read = 0;
    if (!ReadFile(host, buffer.Data(), piece, &read, nullptr)) return Fail(LastErrorOrOne());
    if (read != piece) return Fail(ERROR_GEN_FAILURE);
    // Whole clusters are written, so the tail is zeroed to keep stale buffer bytes off the disk.
    // With 4096-byte clusters a 10000-byte piece becomes 12288 bytes, 2288 of them zero.
    const uint32_t padded = static_cast<uint32_t>(ClustersFor(piece) * clusterBytes_);
    std::memset(buffer.Data() + piece, 0, padded - piece);
    uint32_t length = padded;
    if (!WriteClusters(buffer.Data(), length, cluster)) return false;
    // The chain was sized for the full file, so a short count means it ended too early.
    if (length != padded) return Fail(ERROR_INTERNAL_ERROR);
    done += piece;
    if (!AdvanceProgress(piece)) return false;
  }
  return true;
}

// Works in the currently loaded directory. Every refusal comes before the first change to the
// volume; after that, data is copied first and the finished directory entry is stored last.
bool FatVolume::WriteFileFromHandle(HANDLE host, const VolumeEntryInfo& info, const char16_t* name,
                                    bool overwrite) {
  if (!RequireMounted(true)) return false;
  if (info.Size >= kFourGiB) return Fail(ERROR_BAD_LENGTH);
  uint32_t first = 0, firstIndex = 0, count = 0;
  VolumeEntryInfo entry;
  const bool exists = FindEntry(name, &first, &firstIndex, &count, &entry);
  uint64_t needed = ClustersFor(info.Size);
  if (exists) {
    if (entry.Attributes & kAttrDirectory) return Fail(ERROR_OPEN_FAILED);
    if (!overwrite) return Fail(ERROR_ALREADY_EXISTS);
    const uint64_t old = ClustersFor(entry.Size);
    // An overwrite reuses the old chain, so only the growth counts. With 4096-byte clusters, going
    // from 5000 to 8192 bytes needs none and going to 8193 needs one.
    needed = needed > old ? needed - old : 0;
  } else {
    std::memset(&entry, 0, sizeof(entry));
    if (!NameToEntry(name, entry, true)) return false;
  }
  if (freeClusters_ < needed) return Fail(ERROR_DISK_FULL);
  if (!StartProgress(info.Size)) return false;
  entry.Size = info.Size;
  entry.CreationTime = info.CreationTime;
  entry.LastAccessTime = info.LastAccessTime;
  entry.LastWriteTime = info.LastWriteTime;
  // Keeps the read-only, hidden, system and archive bits; the directory and label bits must not
  // reach a file entry.
  entry.Attributes = info.Attributes & 0x27;
  if (exists) {
    // While the copy runs the old entry stands as an empty file.
    SetEntry(firstIndex, count, first, nullptr);
  } else {
    first = 0;
  }
  if (!CopyChainFromHost(host, first, info.Size)) {
    // Saved first because the rollback calls can record errors of their own. The rollback also
    // releases the clusters of an overwritten file, which then remains as an empty file.
    const uint32_t error = disk_->GetError();
    ResizeChain(first, 0);
    if (exists) SetEntry(firstIndex, count, 0, nullptr);
    return Fail(error);
  }
  if (exists) {
    SetEntry(firstIndex, count, first, &entry);
    return true;
  }
  if (!AddEntry(first, nullptr, nullptr, entry)) {
    const uint32_t error = disk_->GetError();
    ResizeChain(first, 0);
    return Fail(error);
  }
  return true;
}

bool FatVolume::ReadFileToHandle(HANDLE host, const char16_t* name, VolumeEntryInfo& info) {
  if (!RequireMounted(true)) return false;
  // Seeking to 0 returns 0 on success, so the invalid value can only mean failure here.
  if (SetFilePointer(host, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return Fail(LastErrorOrOne());
  }
  uint32_t first = 0;
  if (!FindEntry(name, &first, nullptr, nullptr, &info)) return Fail(ERROR_FILE_NOT_FOUND);
  if (info.Attributes & kAttrDirectory) return Fail(ERROR_OPEN_FAILED);
  if (!StartProgress(info.Size)) return false;
  uint32_t bufferBytes = static_cast<uint32_t>(info.Size < kTransferPiece ? info.Size : kTransferPiece);
  HeapBuffer buffer;
  if (!buffer.ReserveRounded(bufferBytes, clusterBytes_, false)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  int32_t cluster = static_cast<int32_t>(first);
  for (uint64_t done = 0; done < info.Size;) {
    const uint32_t piece =
        static_cast<uint32_t>(info.Size - done < bufferBytes ? info.Size - done : bufferBytes);
    // Clusters are read whole but only the piece itself goes to the host, so the slack after the
    // end of the file is not copied out.
    const uint32_t asked = static_cast<uint32_t>(ClustersFor(piece) * clusterBytes_);
    uint32_t length = asked;
    if (!ReadClusters(buffer.Data(), length, cluster)) return false;
    if (length != asked) return Fail(ERROR_INTERNAL_ERROR);
    DWORD written = 0;
    if (!WriteFile(host, buffer.Data(), piece, &written, nullptr)) return Fail(LastErrorOrOne());
    if (written != piece) return Fail(ERROR_GEN_FAILURE);
    done += piece;
    if (!AdvanceProgress(piece)) return false;
  }
  info.Attributes = MapAttributes(info.Attributes);
  return true;
}

bool FatVolume::DeleteFile(const char16_t* name) {
  if (!RequireMounted(true)) return false;
  uint32_t first = 0, firstIndex = 0, count = 0;
  VolumeEntryInfo info;
  if (!FindEntry(name, &first, &firstIndex, &count, &info)) return Fail(ERROR_FILE_NOT_FOUND);
  if (info.Attributes & kAttrDirectory) return Fail(ERROR_OPEN_FAILED);
  // The entries go before the chain: if freeing fails, clusters are lost, but no name points at
  // freed ones.
  DeleteEntries(firstIndex, count);
  return ResizeChain(first, 0);
}

// Leaves the root as the loaded directory, so a caller working elsewhere has to change back. The
// record is zeroed first, which also ends the label string.
bool FatVolume::GetVolumeInfo(VolumeInfoRecord& info) {
  std::memset(&info, 0, sizeof(info));
  if (!RequireMounted(false)) return false;
  if (!ChangeDir(u"\\", false)) return false;
  uint32_t position = 0;
  VolumeEntryInfo label;
  if (NextEntry(position, nullptr, nullptr, nullptr, &label, kAttrLabel)) {
    for (uint32_t i = 0; i < 31 && label.Name[i] != 0; ++i) info.Label[i] = label.Name[i];
  }
  info.Format = VolumeKindFat;
  info.PartitionType = partitionType_;
  info.VolumeSize = volumeSize_;
  // Widened before multiplying: 131072 clusters of 32768 bytes would wrap to 0 in 32 bits.
  info.DataSize = static_cast<uint64_t>(clusterCount_) * clusterBytes_;
  info.FreeSize = static_cast<uint64_t>(freeClusters_) * clusterBytes_;
  return true;
}
