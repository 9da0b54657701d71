#include "core/heap_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Requests beyond 32 bits cannot be met; they fail like any other allocation.
constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;

}  // namespace

HeapBuffer::~HeapBuffer() { std::free(data_); }

bool HeapBuffer::Reserve(uint32_t size, bool zeroFill) {
  if (capacity_ < size) {
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (block == nullptr) return false;
    std::free(data_);
    data_ = block;
    capacity_ = size;
  }
  if (zeroFill && size != 0) std::memset(data_, 0, size);
  return true;
}

bool HeapBuffer::ReserveRounded(uint32_t& size, uint32_t unit, bool zeroFill) {
  if (unit == 0) unit = 1;
  uint64_t rounded = (uint64_t{size} + unit - 1) / unit * unit;
  if (rounded > kMaxBlock) return false;
  size = static_cast<uint32_t>(rounded);
  return Reserve(size, zeroFill);
}

bool HeapBuffer::GrowTo(uint32_t size, bool zeroFill) {
  uint64_t target = (uint64_t{size} + 1023) / 1024 * 1024;
  if (capacity_ >= target) return true;
  if (target > kMaxBlock) return false;
  // realloc keeps the content and, for large blocks, moves pages instead of copying them; on
  // failure the old block stays as it was.
  auto* block = static_cast<uint8_t*>(std::realloc(data_, target));
  if (block == nullptr) return false;
  if (zeroFill) std::memset(block + capacity_, 0, target - capacity_);
  data_ = block;
  capacity_ = static_cast<uint32_t>(target);
  return true;
}

void HeapBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void HeapBuffer::TakeFrom(HeapBuffer& other) {
  if (&other == this) return;
  Free();
  data_ = other.data_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.capacity_ = 0;
}
