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
  void IndexRuns();
  void UpdateFrom(uint32_t leafPosition);

  // Weights below the root never exceed 0x7FFF, the root's before an update.
  static constexpr uint32_t kRunEnds = 0x8000;

  uint16_t* freq_ = nullptr;
  uint16_t* son_ = nullptr;
  uint16_t* prnt_ = nullptr;
  uint32_t symbols_ = 0;
  uint32_t nodes_ = 0;
  uint32_t root_ = 0;
  // The last position below the root holding each weight, so that an incremented node finds the
  // end of its run of equal weights at once. Right for the weights present, stale for the others.
  uint16_t runEnd_[kRunEnds];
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

inline void HuffmanModel::SetParentOfChildren(uint32_t position) {
  const uint32_t child = son_[position];
  // A leaf has one entry: it is set twice rather than branching.
  prnt_[child] = static_cast<uint16_t>(position);
  prnt_[child < nodes_ ? child + 1 : child] = static_cast<uint16_t>(position);
}

inline void HuffmanModel::ExchangeNodes(uint32_t k, uint32_t l, uint16_t weight) {
  freq_[k] = freq_[l];
  freq_[l] = weight;
  const uint16_t moved = son_[k];
  son_[k] = son_[l];
  son_[l] = moved;
  SetParentOfChildren(k);
  SetParentOfChildren(l);
}

// Weights are non-decreasing by position, so a raised node moves to the last position of its run
// of equal weights, trading places with the node there; below the root, as the root weighs more.
// The run ends are kept without branching where a stale entry does no harm.
inline void HuffmanModel::UpdateFrom(uint32_t k) {
  {
    // A leaf trades places about every other time: no branch for it. Trading with itself only
    // raises its weight.
    const uint32_t old = freq_[k];
    const uint16_t weight = static_cast<uint16_t>(old + 1);
    const uint32_t l = freq_[k + 1] == old ? runEnd_[old] : k;
    ExchangeNodes(k, l, weight);
    runEnd_[old] = static_cast<uint16_t>(l - 1);
    const bool joins = l + 1 != root_ && freq_[l + 1] == weight;
    runEnd_[weight] = joins ? runEnd_[weight] : static_cast<uint16_t>(l);
    k = prnt_[l];
  }
  while (k != root_) {
    const uint32_t old = freq_[k];
    const uint16_t weight = static_cast<uint16_t>(old + 1);
    uint32_t l = k;
    if (freq_[k + 1] == old) {
      l = runEnd_[old];
      ExchangeNodes(k, l, weight);
    } else {
      freq_[k] = weight;
    }
    // What is left of the old run ends just before l (or is empty).
    runEnd_[old] = static_cast<uint16_t>(l - 1);
    const bool joins = l + 1 != root_ && freq_[l + 1] == weight;
    runEnd_[weight] = joins ? runEnd_[weight] : static_cast<uint16_t>(l);
    k = prnt_[l];
  }
  ++freq_[root_];
}

inline void HuffmanModel::UpdateModel(uint32_t symbol) {
  if (freq_[root_] == 0x8000) RebuildModel();
  UpdateFrom(prnt_[nodes_ + symbol]);
}

template <class Reader>
uint32_t HuffmanModel::DecodeSymbol(Reader& reader) {
  // The walk ends at the leaf's position, where the update starts unless the model is rebuilt.
  uint32_t position = root_;
  if constexpr (requires(const uint16_t* links) { reader.WalkToLeaf(links, root_, nodes_); }) {
    position = reader.WalkToLeaf(son_, root_, nodes_);
  } else {
    for (uint32_t k = son_[root_]; k < nodes_; k = son_[position]) position = k + reader.Bit();
  }
  const uint32_t k = son_[position];
  if (freq_[root_] == 0x8000) {
    RebuildModel();
    position = prnt_[k];
  }
  UpdateFrom(position);
  return k - nodes_;
}
