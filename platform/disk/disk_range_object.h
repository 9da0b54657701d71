// A handle on a byte range of a disk (the whole disk or one volume): reads, writes and the file
// pointer, bounded by the range's end as a block device bounds them.
#pragma once
#include <cstdint>

#include "handles/kernel_object.h"

namespace qvp {

class DiskRangeObject : public KernelObject {
 public:
  ~DiskRangeObject() override;
  bool Read(void* buffer, DWORD length, DWORD* done) override;
  bool Write(const void* buffer, DWORD length, DWORD* done) override;
  bool Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) override;
  bool Flush() override;
  bool Close() override;

 protected:
  // Takes ownership of fd (may be -1 for a range that holds no data).
  void SetRange(int fd, uint64_t start, uint64_t length, bool writable);
  // Whether a write may go ahead now; false with the error set.
  virtual bool MayWrite();
  int fd() const { return fd_; }
  uint64_t start() const { return start_; }
  uint64_t length() const { return length_; }
  void CloseRange();

 private:
  int fd_ = -1;
  uint64_t start_ = 0;
  uint64_t length_ = 0;
  uint64_t position_ = 0;
  bool writable_ = false;
};

}  // namespace qvp
