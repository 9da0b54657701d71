// Mounts damaged FAT volumes and walks them: list, read, check, then a few changes.
// Input: byte 0 picks a template volume (FAT12, FAT16, FAT32) made by the library itself, or with
// its top bit set takes the rest of the input as the start of a raw volume image. Otherwise the
// rest is a list of 8-byte patches: a region (boot area, FAT, root directory, first data clusters),
// a 16-bit offset into it and 5 bytes XORed over the template there.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wide_string.h"
#include "device/disk_device.h"
#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "qv/win.h"

namespace {

// Runs one FatVolume per input over an in-memory disk, so damaged structures meet the mount,
// listing, read, check and write paths without a real device. The volume talks to the engine, the
// engine to an OverlayDevice, and the device answers from a base image held by the caller plus the
// sectors written since. Templates are formatted once through that same chain and copied before
// patching, so the damage of one input does not reach the next. One scratch file is host-side
// source and target for all copies, so its file position is shared and has to be rewound before
// copying from it.
constexpr uint32_t kSector = 512;

// A disk of a fixed size: a read-only base image (zeros behind it) under the sectors written since.
class OverlayDevice : public DiskDevice {
 public:
  // Keeps the pointer, not a copy, so the vector must outlive the device. The size may exceed the
  // vector's; the gap reads as zeros.
  OverlayDevice(const std::vector<uint8_t>* base, uint64_t size) : base_(base), size_(size) {}
  bool Read(void* buffer, uint32_t& count, uint64_t offset) override {
    if (offset >= size_) count = 0;
    // An offset past the end has already made count 0, so the wrapped result of size_ - offset
    // does no harm here. The caller gets true with a shortened count.
    if (count > size_ - offset) count = static_cast<uint32_t>(size_ - offset);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < count;) {
      const uint64_t at = offset + done;
      const uint64_t sector = at / kSector;
      const uint32_t within = static_cast<uint32_t>(at % kSector);
      // Stops at the sector edge because neighbouring sectors may come from different places: 4
      // bytes at offset 510 are 2 from sector 0 and 2 from sector 1.
      const uint32_t n = std::min<uint32_t>(kSector - within, count - done);
      const auto written = sectors_.find(sector);
      if (written != sectors_.end()) {
        std::memcpy(out + done, written->second.data() + within, n);
      } else {
        for (uint32_t i = 0; i < n; ++i) out[done + i] = at + i < base_->size() ? (*base_)[at + i] : 0;
      }
      done += n;
    }
    return true;
  }
  bool Write(const void* buffer, uint32_t& count, uint64_t offset) override {
    if (offset >= size_) count = 0;
    if (count > size_ - offset) count = static_cast<uint32_t>(size_ - offset);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    for (uint32_t done = 0; done < count;) {
      const uint64_t at = offset + done;
      const uint64_t sector = at / kSector;
      const uint32_t within = static_cast<uint32_t>(at % kSector);
      const uint32_t n = std::min<uint32_t>(kSector - within, count - done);
      auto found = sectors_.find(sector);
      if (found == sectors_.end()) {
        std::vector<uint8_t> fresh(kSector);
        uint32_t whole = kSector;
        // The sector is not in the map yet, so this takes it from the base and a partial write
        // keeps the bytes around it. If the disk ends inside the sector, the rest of fresh stays
        // zero.
        Read(fresh.data(), whole, sector * kSector);
        found = sectors_.emplace(sector, std::move(fresh)).first;
      }
      std::memcpy(found->second.data() + within, in + done, n);
      done += n;
    }
    return true;
  }
  bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) override {
    size = static_cast<int64_t>(size_);
    mediaType = 12;
    busType = 0;
    return text.AssignAnsi("");
  }
  bool Close() override { return true; }
  // The sectors as they stand now, for the templates.
  std::vector<uint8_t> Snapshot(uint64_t bytes) {
    std::vector<uint8_t> out(bytes);
    uint32_t count = static_cast<uint32_t>(bytes);
    Read(out.data(), count, 0);
    return out;
  }

 private:
  const std::vector<uint8_t>* base_;
  uint64_t size_;
  std::map<uint64_t, std::vector<uint8_t>> sectors_;
};

void BindPartition(DiskImageEngine& engine, uint64_t size) {
  DiskPartition partition;
  partition.Type = 0x0C;
  partition.VolumeSize = size;
  engine.Partitions().Clear();
  engine.Partitions().Add(partition);
}

struct Template {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  uint64_t fatOffset = 0, rootOffset = 0, dataOffset = 0;
};

// The first call creates the file and later calls return the same handle. GetTempFileNameA with 0
// already creates the file it names, so CREATE_ALWAYS opens over it; the system deletes it when
// the handle closes.
HANDLE ScratchFile() {
  static HANDLE file = [] {
    char folder[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    GetTempFileNameA(folder, "FUZ", 0, name);
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }();
  return file;
}

Template MakeTemplate(uint64_t size, uint32_t clusterSize, uint32_t fats) {
  static const std::vector<uint8_t> empty;
  Template t;
  t.size = size;
  DiskImageEngine engine;
  auto owned = std::make_unique<OverlayDevice>(&empty, size);
  // Taken before the move, since the engine owns the device afterwards; Snapshot below uses it
  // while the device is still attached.
  OverlayDevice* device = owned.get();
  engine.AttachDevice(std::move(owned), -1, 0, 0);
  BindPartition(engine, size);
  engine.Partitions().Get(0)->Type = 0;
  FatVolume volume(&engine);
  volume.Mount(0);
  volume.clusterSize_ = clusterSize;
  volume.fatNum_ = fats;
  volume.Format(u"Fuzz Volume", 0, false);
  const std::vector<uint8_t> payload(3000, 0x5A);
  HANDLE host = ScratchFile();
  DWORD written = 0;
  SetFilePointer(host, 0, nullptr, FILE_BEGIN);
  WriteFile(host, payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr);
  VolumeEntryInfo info{};
  info.Size = payload.size();
  const char16_t* dirs[] = {u"\\", u"\\Sub Folder\\", u"\\Sub Folder\\Deeper\\", u"\\DATA\\"};
  const char16_t* names[] = {u"README.TXT", u"Long File Name.text", u"x.tar.gz"};
  for (const char16_t* dir : dirs) {
    volume.ChangeDir(dir, true);
    for (const char16_t* name : names) {
      // Each copy reads from the shared handle and moves its position, so it starts again at 0 for
      // the next name.
      SetFilePointer(host, 0, nullptr, FILE_BEGIN);
      volume.WriteFileFromHandle(host, info, name, false);
    }
  }
  volume.Flush();
  t.fatOffset = volume.reservedBytes_;
  // The first byte behind the last FAT copy, where FAT12 and FAT16 keep the root directory.
  t.rootOffset = volume.reservedBytes_ + static_cast<uint64_t>(volume.fatCount_) * volume.fatBytes_;
  t.dataOffset = volume.dataOffset_;
  // Everything that was written lies in front of the first clusters' end.
  t.bytes = device->Snapshot(volume.dataOffset_ + 64ull * volume.clusterBytes_);
  engine.CloseDevice();
  return t;
}

const Template& TemplateFor(uint8_t selector) {
  // All three are built on the first call. The cluster count decides the FAT type: 1 MiB has 2048
  // sectors, below the 4085 where FAT16 starts; 4 MiB in 512-byte clusters gives about 8100; 34
  // MiB gives about 69000, above the 65525 where FAT32 starts.
  static const Template templates[3] = {
      MakeTemplate(1 << 20, 0, 2),
      MakeTemplate(4 << 20, 512, 2),
      MakeTemplate(34 << 20, 512, 1),
  };
  return templates[selector % 3];
}

void Walk(FatVolume& volume, const std::u16string& path, int depth, int& budget) {
  // A damaged directory can lead back to its own parent, so depth ends such a loop, and the
  // budget, shared by the whole recursion, bounds the entries listed.
  if (depth > 6 || budget <= 0) return;
  if (!volume.ChangeDir(path.c_str(), false)) return;
  std::vector<VolumeEntryInfo> entries;
  VolumeEntryInfo info;
  for (bool restart = true; budget > 0 && volume.FindNext(restart, 0, info); restart = false) {
    entries.push_back(info);
    --budget;
  }
  // Runs after the listing is complete because recursion moves the volume's current directory; for
  // the same reason the directory is entered again before each file is read.
  for (const VolumeEntryInfo& entry : entries) {
    if (entry.Attributes & 0x10) {
      std::u16string name(entry.Name);
      // A backslash inside a damaged name would be taken as a path separator, so such a folder is
      // not entered.
      if (name.find(u'\\') == std::u16string::npos) Walk(volume, path + name + u"\\", depth + 1, budget);
    } else if (entry.Size <= 256 * 1024 && volume.ChangeDir(path.c_str(), false)) {
      VolumeEntryInfo read;
      volume.ReadFileToHandle(ScratchFile(), entry.Name, read);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> raw;
  const Template* t = nullptr;
  uint64_t volumeSize = 0;
  if (data[0] & 0x80) {
    raw.assign(data + 1, data + size);
    volumeSize = raw.size() < 64 * 1024 ? 64 * 1024 : raw.size();
  } else {
    t = &TemplateFor(data[0]);
    raw = t->bytes;
    volumeSize = t->size;
    const uint64_t regions[4] = {0, t->fatOffset, t->rootOffset, t->dataOffset};
    // A tail shorter than 8 bytes is ignored. For example 1, 4, 0 aims the five bytes at offset 4
    // of the FAT, and a zero among them leaves its byte unchanged.
    for (size_t at = 1; at + 8 <= size; at += 8) {
      const uint64_t base = regions[data[at] % 4];
      const uint64_t offset = base + (data[at + 1] | (data[at + 2] << 8));
      for (int k = 0; k < 5 && offset + k < raw.size(); ++k) raw[offset + k] ^= data[at + 3 + k];
    }
  }
  DiskImageEngine engine;
  // The device points into raw, which is declared before the engine and therefore destroyed after
  // it.
  engine.AttachDevice(std::make_unique<OverlayDevice>(&raw, volumeSize), -1, 0, 0);
  BindPartition(engine, volumeSize);
  FatVolume volume(&engine);
  if (volume.Mount(0) && volume.fatType_ != FatNone) {
    VolumeInfoRecord info;
    volume.GetVolumeInfo(info);
    int budget = 200;
    Walk(volume, u"\\", 0, budget);
    VolumeCheckRecord check;
    if (volume.Check(check)) {
      // A few changes on top, then write everything back.
      HANDLE host = ScratchFile();
      SetFilePointer(host, 0, nullptr, FILE_BEGIN);
      VolumeEntryInfo record{};
      record.Size = 100;
      if (volume.ChangeDir(u"\\Sub Folder\\New\\", true)) {
        volume.WriteFileFromHandle(host, record, u"fuzz written.txt", true);
        volume.DeleteFile(u"README.TXT");
      }
      if (volume.ChangeDir(u"\\", false)) volume.DeleteDir(u"DATA");
      volume.Flush();
      // Checks again so that the structures left by the writes and deletions are walked too.
      volume.Check(check);
    }
  }
  engine.CloseDevice();
  return 0;
}
