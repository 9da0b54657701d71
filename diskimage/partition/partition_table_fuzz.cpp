// Feeds arbitrary MBR/EBR chains to the partition table reader. The input is a small disk whose
// sectors repeat endlessly, so every link lands on some input sector and chains loop often.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "device/disk_device.h"
#include "engine/disk_image_engine.h"

namespace {

class RepeatingDisk : public DiskDevice {
 public:
  RepeatingDisk(const uint8_t* data, size_t size) : sectors_((size + 511) / 512 * 512) {
    if (size != 0) std::memcpy(sectors_.data(), data, size);
  }
  bool Read(void* buffer, uint32_t& count, uint64_t offset) override {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
      out[i] = sectors_.empty() ? 0 : sectors_[(offset + i) % sectors_.size()];
    }
    return true;
  }
  bool Close() override { return true; }
  uint64_t reads = 0;

 private:
  std::vector<uint8_t> sectors_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 512) return 0;
  DiskImageEngine engine;
  engine.AttachDevice(std::make_unique<RepeatingDisk>(data, size), -1, 0, 0);
  if (!engine.ReadPartitionTable()) std::abort();  // reads never fail here
  if (engine.Partitions().Count() > uint32_t(kMaxPartitions)) std::abort();
  for (uint32_t i = 0; i < engine.Partitions().Count(); ++i) {
    const DiskPartition* p = engine.GetPartition(i);
    if (p == nullptr || p->EntrySlot > 3 || p->VolumeSize > p->PartitionSize) std::abort();
  }
  if (engine.GetPartition(engine.Partitions().Count()) != nullptr) std::abort();
  return 0;
}
