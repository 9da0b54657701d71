// Bits packed most significant first. The writer hands each completed byte to its sink; the reader
// fetches a byte only when its bits are used up, and reads 0 bytes once its source has run dry.
#pragma once
#include <cstdint>

template <class Sink>
class BitWriter {
 public:
  explicit BitWriter(Sink& sink) : sink_(sink) {}

  // The count (at most 32) low bits of value, highest first. False when the sink refuses a byte.
  bool Write(uint32_t count, uint32_t value) {
    const uint64_t mask = (uint64_t{1} << count) - 1;
    held_ = (held_ << count) | (value & mask);
    heldBits_ += count;
    while (heldBits_ >= 8) {
      heldBits_ -= 8;
      if (!sink_.Put(static_cast<uint8_t>(held_ >> heldBits_))) return false;
    }
    held_ &= (uint64_t{1} << heldBits_) - 1;
    return true;
  }

  // Completes the last partial byte with zero bits; bits beyond it are dropped.
  bool Finish() {
    if (!Write(7, 0)) return false;
    held_ = 0;
    heldBits_ = 0;
    return true;
  }

 private:
  Sink& sink_;
  uint64_t held_ = 0;
  uint32_t heldBits_ = 0;
};

template <class Source>
class BitReader {
 public:
  explicit BitReader(Source& source) : source_(source) {}

  uint32_t Bit() {
    if (left_ == 0) Fetch();
    --left_;
    return (byte_ >> left_) & 1;
  }

  // count bits (at most 32), highest first.
  uint32_t Bits(uint32_t count) {
    uint32_t value = 0;
    while (count > 0) {
      if (left_ == 0) Fetch();
      const uint32_t take = count < left_ ? count : left_;
      left_ -= take;
      value = (value << take) | ((byte_ >> left_) & ((1u << take) - 1));
      count -= take;
    }
    return value;
  }

 private:
  void Fetch() {
    uint8_t next = 0;
    if (!source_.Next(next)) next = 0;
    byte_ = next;
    left_ = 8;
  }

  Source& source_;
  uint32_t byte_ = 0;
  uint32_t left_ = 0;
};
