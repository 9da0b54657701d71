/*
 * Lays the weights, sons and parents out in the caller's memory, builds the starting tree and
 * rebuilds it with halved weights. A son entry below nodes_ is the first of two adjacent children,
 * while nodes_ + s marks the leaf of symbol s. Attach must come before Reset.
 */
#include "zip/huffman_model.h"

#include <cstring>

void HuffmanModel::Attach(uint16_t* memory, const ZipShape& shape) {
  symbols_ = shape.symbols;
  nodes_ = shape.nodes;
  root_ = shape.root;
  freq_ = memory;
  son_ = freq_ + nodes_;
  prnt_ = son_ + nodes_;
}

void HuffmanModel::Reset() {
  for (uint32_t s = 0; s < symbols_; ++s) {
    freq_[s] = 1;
    son_[s] = static_cast<uint16_t>(nodes_ + s);
    prnt_[nodes_ + s] = static_cast<uint16_t>(s);
  }
  for (uint32_t i = 0, j = symbols_; j < nodes_; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<uint16_t>(i);
    prnt_[i] = prnt_[i + 1] = static_cast<uint16_t>(j);
  }
  prnt_[root_] = static_cast<uint16_t>(nodes_);
  IndexRuns();
}

void HuffmanModel::IndexRuns() {
  // Ascending k lets the last position of each weight win. The root is left out, as its weight can
  // reach 0x8000, one past the table.
  for (uint32_t k = 0; k < root_; ++k) runEnd_[freq_[k]] = static_cast<uint16_t>(k);
}

void HuffmanModel::RebuildModel() {
  uint32_t j = 0;
  for (uint32_t k = 0; k < nodes_; ++k) {
    if (son_[k] >= nodes_) {
      freq_[j] = static_cast<uint16_t>((freq_[k] + 1) / 2);
      son_[j] = son_[k];
      ++j;
    }
  }
  for (uint32_t i = 0, j = symbols_; j < nodes_; i += 2, ++j) {
    const uint32_t weight = freq_[i] + freq_[i + 1];
    // The search needs no lower bound: weight exceeds freq_[i + 1], so l stops there at the
    // latest.
    uint32_t l = j - 1;
    while (weight < freq_[l]) --l;
    ++l;
    const size_t moving = (j - l) * sizeof(uint16_t);
    std::memmove(freq_ + l + 1, freq_ + l, moving);
    std::memmove(son_ + l + 1, son_ + l, moving);
    freq_[l] = static_cast<uint16_t>(weight);
    son_[l] = static_cast<uint16_t>(i);
  }
  for (uint32_t k = 0; k < nodes_; ++k) SetParentOfChildren(k);
  IndexRuns();
}
