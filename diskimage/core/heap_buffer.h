// A reusable block of heap memory that only grows. Never throws: allocation failure returns false.
#pragma once
#include <cstdint>

class HeapBuffer {
 public:
  HeapBuffer() = default;
  ~HeapBuffer();
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  // At least size bytes; a new block loses the old content.
  bool Reserve(uint32_t size, bool zeroFill);
  // size rounded up to a multiple of unit and written back, then Reserve.
  bool ReserveRounded(uint32_t& size, uint32_t unit, bool zeroFill);
  // At least size bytes rounded up to whole KiB, keeping the content.
  bool GrowTo(uint32_t size, bool zeroFill);
  void Free();
  void TakeFrom(HeapBuffer& other);

  uint8_t* Data() const { return data_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
};
