#include "core/record_list.h"

#include <algorithm>
#include <cstring>

bool RecordList::Append(const void* record, uint32_t size, uint32_t* offset) {
  uint64_t end = uint64_t{used_} + size;
  if (end > 0xFFFFFFFFu) return false;
  // The block grows by half its size at least, so that a long list is not copied once per
  // kilobyte; when that much cannot be had, exactly what is needed is tried.
  if (end > data_.Capacity()) {
    const uint64_t roomy = std::min<uint64_t>(end + data_.Capacity() / 2, 0xFFFFFC00u);
    if (!data_.GrowTo(static_cast<uint32_t>(roomy), false) &&
        !data_.GrowTo(static_cast<uint32_t>(end), false))
      return false;
  }
  if (size != 0) std::memcpy(data_.Data() + used_, record, size);
  if (offset != nullptr) *offset = used_;
  used_ = static_cast<uint32_t>(end);
  ++count_;
  return true;
}
