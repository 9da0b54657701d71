// The adaptive Huffman model of literals and match lengths, identical on both sides of a stream.
// Positions are kept in non-decreasing weight order; the weights are halved when the root reaches
// 32768 so that they fit 16 bits.
#pragma once
#include <cstdint>

#include "zip/zip_format.h"

class HuffmanModel {
 public:
  // Bytes of the model's arrays for a shape.
  static uint32_t MemoryBytes(const ZipShape& shape) { return 14 * shape.symbols; }

  // memory: MemoryBytes() bytes, 2-byte aligned, owned by the caller.
  void Attach(uint16_t* memory, const ZipShape& shape);
  // Every symbol with weight 1, in the initial balanced tree.
  void Reset();

  // Writes the code of symbol (root side first), then updates the model.
  template <class Writer>
  bool EncodeSymbol(uint32_t symbol, Writer& writer);
  template <class Reader>
  uint32_t DecodeSymbol(Reader& reader);

  void UpdateModel(uint32_t symbol);
  void RebuildModel();

  uint32_t RootWeight() const { return freq_[root_]; }
  uint32_t LeafPosition(uint32_t symbol) const { return prnt_[nodes_ + symbol]; }

 private:
  void ExchangeNodes(uint32_t k, uint32_t l, uint16_t weight);
  void SetParentOfChildren(uint32_t position);

  uint16_t* freq_ = nullptr;
  uint16_t* son_ = nullptr;
  uint16_t* prnt_ = nullptr;
  uint32_t symbols_ = 0;
  uint32_t nodes_ = 0;
  uint32_t root_ = 0;
};

template <class Writer>
bool HuffmanModel::EncodeSymbol(uint32_t symbol, Writer& writer) {
  // The path is collected leaf first; deep codes spill into whole 32-bit words.
  constexpr uint32_t kMaxWords = (2 * (kZipMaxLongest + 254)) / 32 + 1;
  uint32_t spilled[kMaxWords];
  uint32_t words = 0;
  uint32_t current = 0;
  uint32_t bits = 0;
  for (uint32_t k = prnt_[nodes_ + symbol]; k != root_; k = prnt_[k]) {
    current |= (k & 1u) << bits;
    if (++bits == 32) {
      spilled[words++] = current;
      current = 0;
      bits = 0;
    }
  }
  if (bits > 0 && !writer.Write(bits, current)) return false;
  while (words > 0) {
    if (!writer.Write(32, spilled[--words])) return false;
  }
  UpdateModel(symbol);
  return true;
}

template <class Reader>
uint32_t HuffmanModel::DecodeSymbol(Reader& reader) {
  uint32_t k = son_[root_];
  while (k < nodes_) k = son_[k + reader.Bit()];
  const uint32_t symbol = k - nodes_;
  UpdateModel(symbol);
  return symbol;
}
