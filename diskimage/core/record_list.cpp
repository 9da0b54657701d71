#include "core/record_list.h"

#include <cstring>

bool RecordList::Append(const void* record, uint32_t size, uint32_t* offset) {
  uint64_t end = uint64_t{used_} + size;
  if (end > 0xFFFFFFFFu) return false;
  if (!data_.GrowTo(static_cast<uint32_t>(end), false)) return false;
  if (size != 0) std::memcpy(data_.Data() + used_, record, size);
  if (offset != nullptr) *offset = used_;
  used_ = static_cast<uint32_t>(end);
  ++count_;
  return true;
}
