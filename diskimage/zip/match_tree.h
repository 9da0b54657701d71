// The encoder's match finder: one binary search tree per first byte over the strings of F bytes that
// start at each window position (read around the ring). Inserting a position also finds its longest
// match in the window, the nearest one among equally long matches.
#pragma once
#include <cstdint>

#include "zip/zip_format.h"

class MatchTree {
 public:
  // Bytes of the tree's arrays: dad[N + 1], lson[N + 1], rson[N + 257].
  static uint32_t MemoryBytes(const ZipShape& shape) { return 6 * shape.window + 518; }

  // window: N bytes; memory: MemoryBytes() bytes, 2-byte aligned. Both owned by the caller.
  void Attach(uint8_t* window, uint16_t* memory, const ZipShape& shape);
  // All trees empty.
  void Reset();

  // Adds the string at r and sets MatchLength() and MatchPosition() for it. Between the insertion
  // of r and that of r + 1 only the byte at r + F may change (the encoder's order).
  void InsertString(uint32_t r);
  // Takes the string at p out of its tree; nothing when it is not in one.
  void DeleteString(uint32_t p);

  uint32_t MatchLength() const { return matchLength_; }
  // Distance back from r minus one, as the stream carries it.
  uint32_t MatchPosition() const { return matchPosition_; }
  void LimitMatchLength(uint32_t length) {
    if (matchLength_ > length) matchLength_ = length;
  }

 private:
  void ReplaceNode(uint32_t p, uint32_t r);

  uint8_t* window_ = nullptr;
  uint16_t* dad_ = nullptr;
  uint16_t* lson_ = nullptr;
  uint16_t* rson_ = nullptr;
  uint32_t size_ = 0;     // N, also the "none" link
  uint32_t mask_ = 0;     // N - 1
  uint32_t longest_ = 0;  // F
  uint32_t matchLength_ = 0;
  uint32_t matchPosition_ = 0;
  // The last comparison of the previous insertion: the pair one further on shares all but one of
  // its equal bytes, which spares comparing runs (empty disk space) byte for byte again.
  uint32_t lastR_ = 0;
  uint32_t lastP_ = 0;
  uint32_t lastLength_ = 0;
};
