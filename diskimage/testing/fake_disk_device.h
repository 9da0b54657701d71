// A DiskDevice in memory for tests (header only; include "testing/fake_disk_device.h"): reads and
// writes a byte vector, and can be told to fail or to transfer short.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/wide_string.h"
#include "device/disk_device.h"
#include "qv/winerror.h"

namespace qvtest {

class FakeDiskDevice : public DiskDevice {
 public:
  explicit FakeDiskDevice(uint64_t size) : bytes(size) {}

  bool Read(void* buffer, uint32_t& count, uint64_t offset) override {
    ++reads;
    if (readError != 0 && (readErrorAt == 0 || offset + count > readErrorAt)) return Fail(readError);
    count = Clip(count, offset, shortReadAt);
    if (count != 0) std::memcpy(buffer, bytes.data() + offset, count);
    return true;
  }
  bool Write(const void* buffer, uint32_t& count, uint64_t offset) override {
    ++writes;
    if (writeError != 0) return Fail(writeError);
    count = Clip(count, offset, shortWriteAt);
    if (count != 0) std::memcpy(bytes.data() + offset, buffer, count);
    return true;
  }
  bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) override {
    size = static_cast<int64_t>(bytes.size());
    mediaType = 12;
    busType = 0;
    text.AssignAnsi("");
    return true;
  }
  bool Close() override {
    ++closes;
    if (closeError != 0) return Fail(closeError);
    return true;
  }

  std::vector<uint8_t> bytes;
  uint32_t readError = 0;    // nonzero: every read fails with it,
  uint64_t readErrorAt = 0;  // or, when nonzero, every read that ends beyond this byte offset
  uint32_t writeError = 0;   // nonzero: every write fails with it
  uint32_t closeError = 0;
  uint64_t shortReadAt = UINT64_MAX;  // transfers stop at this byte offset
  uint64_t shortWriteAt = UINT64_MAX;
  int reads = 0;
  int writes = 0;
  int closes = 0;

 private:
  static bool Fail(uint32_t code) {
    SetLastError(code);
    return false;
  }
  uint32_t Clip(uint32_t count, uint64_t offset, uint64_t stop) const {
    uint64_t end = std::min<uint64_t>({offset + count, bytes.size(), std::max(stop, offset)});
    return offset >= end ? 0 : static_cast<uint32_t>(end - offset);
  }
};

}  // namespace qvtest
