/*
 * Ties a volume to one partition of a disk and resolves the paths and byte offsets used on it.
 * Mount copies the partition's start and size; ReadBytes and WriteBytes check offsets against that
 * size and add the start, so Mount has to succeed before either is used. Relative paths start from
 * currentDir_, which Mount resets to the root. Errors found here are stored in the disk through
 * Fail.
 */
#include "volume/volume.h"

#include <new>
#include <string>

#include "access/disk_access.h"
#include "partition/disk_partition.h"
#include "qv/winerror.h"

bool Volume::Fail(uint32_t code) {
  disk_->SetError(code);
  return false;
}

bool Volume::Mount(uint32_t partitionIndex) {
  // Unmount runs before the fields below change, so the derived class still sees the old
  // partition. bound_ then stays false until they are all set, so a failed Mount leaves the volume
  // unbound.
  Unmount();
  bound_ = false;
  if (!currentDir_.AssignWide(u"\\")) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const DiskPartition* partition = disk_->GetPartition(partitionIndex);
  if (partition == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
  partitionIndex_ = partitionIndex;
  volumeSize_ = partition->VolumeSize;
  volumeStart_ = partition->AbsoluteStart;
  tableSectorOffset_ = partition->TableSectorOffset;
  partitionType_ = static_cast<uint8_t>(partition->Type);
  bound_ = true;
  return true;
}

bool Volume::Format(const char16_t*, uint32_t, bool) {
  return disk_->SetPartitionType(partitionIndex_, partitionType_);
}

bool Volume::SetCurrentDir(const char16_t* path) {
  // Built apart first, so a failure leaves currentDir_ as it was.
  WideString normalised;
  if (!NormalisePath(path, normalised)) return false;
  currentDir_.TextBuffer().TakeFrom(normalised.TextBuffer());
  return true;
}

bool Volume::NormalisePath(const char16_t* path, WideString& out) {
  if (path == nullptr) path = u"";
  std::u16string text;
  try {
    if (path[0] != u'\\') {
      const char16_t* current = currentDir_.GetWide();
      text = current[0] == u'\\' ? current : u"\\";
    }
    text += path;
    if (text.back() != u'\\') text += u'\\';
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // Collapse "\.\" and "\..\" in place; a ".." removes the component written before it.
  const size_t n = text.size();
  size_t read = 0, write = 0;
  while (read < n) {
    if (text[read] == u'\\' && read + 2 < n && text[read + 1] == u'.' && text[read + 2] == u'\\') {
      read += 2;
      continue;
    }
    if (text[read] == u'\\' && read + 3 < n && text[read + 1] == u'.' && text[read + 2] == u'.' &&
        text[read + 3] == u'\\') {
      // Skips to the slash after the dots, which can start the next component. For "\A\..\" write
      // goes from 2 back to 0 and that slash gives "\"; at the root write stays 0, so ".." cannot
      // climb above it.
      read += 3;
      size_t back = write;
      while (back > 0 && text[back - 1] != u'\\') --back;
      write = back > 0 ? back - 1 : 0;
      continue;
    }
    text[write++] = text[read++];
  }
  text.resize(write);
  if (!out.AssignWide(text.c_str())) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

bool Volume::SplitPath(const char16_t* path, WideString& directory, WideString& name) {
  if (path == nullptr) path = u"";
  std::u16string text;
  try {
    text = path;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  const size_t slash = text.rfind(u'\\');
  const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  // The name is taken before resize cuts it off: "\A\B.TXT" has nameStart 3, giving "B.TXT" and
  // "\A\". Without a slash the directory text is empty and resolves to the current directory.
  if (!name.AssignWide(text.c_str() + nameStart)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  text.resize(nameStart);
  return NormalisePath(text.c_str(), directory);
}

bool Volume::ReadBytes(void* buffer, uint32_t& length, uint64_t offset) {
  if (offset >= volumeSize_) return Fail(ERROR_SECTOR_NOT_FOUND);
  // The check above keeps the subtraction from wrapping. The caller sees the shortened length
  // through the reference.
  if (length > volumeSize_ - offset) length = static_cast<uint32_t>(volumeSize_ - offset);
  return disk_->ReadRaw(buffer, length, volumeStart_ + offset);
}

bool Volume::WriteBytes(const void* buffer, uint32_t& length, uint64_t offset) {
  if (offset >= volumeSize_) return Fail(ERROR_SECTOR_NOT_FOUND);
  if (length > volumeSize_ - offset) length = static_cast<uint32_t>(volumeSize_ - offset);
  return disk_->WriteRaw(buffer, length, volumeStart_ + offset);
}

bool Volume::StartProgress(uint64_t total) {
  progressPosition_ = 0;
  if (!disk_->ReportProgress(total, ProgressNewPhase)) return Fail(ERROR_CANCELLED);
  return true;
}

bool Volume::AdvanceProgress(uint64_t bytes) {
  // The disk gets the running total, not the size of this step.
  progressPosition_ += bytes;
  if (!disk_->ReportProgress(progressPosition_, ProgressReport)) return Fail(ERROR_CANCELLED);
  return true;
}
