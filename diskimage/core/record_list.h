// An append-only list of byte records in one growing block; records are addressed by offset.
#pragma once
#include <cstdint>

#include "core/heap_buffer.h"

class RecordList {
 public:
  bool Append(const void* record, uint32_t size, uint32_t* offset);
  uint8_t* Data() const { return data_.Data(); }
  uint32_t Used() const { return used_; }
  uint32_t Count() const { return count_; }

 private:
  HeapBuffer data_;
  uint32_t used_ = 0;
  uint32_t count_ = 0;
};
