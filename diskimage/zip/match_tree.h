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
  // Bytes of the encoder's helpers beside the tree: a run key, a spine entry and a spine slot
  // (16 bits each) per window position.
  static uint32_t HelperBytes(const ZipShape& shape) { return 6 * shape.window; }

  // window: N bytes; memory: MemoryBytes() bytes; helpers: HelperBytes() bytes, both 2-byte
  // aligned. All owned by the caller.
  void Attach(uint8_t* window, uint16_t* memory, uint16_t* helpers, const ZipShape& shape);
  // All trees empty.
  void Reset();

  // Adds the string at r and sets MatchLength() and MatchPosition() for it. Between the insertion
  // of r and that of r + 1 only the byte at r + F may change (the encoder's order).
  void InsertString(uint32_t r);
  // Takes the string at p out of its tree; nothing when it is not in one (checked inline: most
  // positions are in another worker's trees).
  void DeleteString(uint32_t p) {
    if (dad_[p] != size_) Unlink(p);
  }

  uint32_t MatchLength() const { return matchLength_; }
  // Distance back from r minus one, as the stream carries it.
  uint32_t MatchPosition() const { return matchPosition_; }
  void LimitMatchLength(uint32_t length) {
    if (matchLength_ > length) matchLength_ = length;
  }

  // What one insertion carries to the next holds only for r and r + 1 both inserted here; a tree
  // that skips positions (another one takes their first bytes) forgets it at each skipped one.
  void Forget() {
    lastLength_ = 0;
    lastRun_ = 0;
  }
  // Hands the tree of one first byte to another match tree over an identical window; this one
  // keeps none of its strings.
  void MoveTree(uint32_t firstByte, MatchTree& to);

 private:
  void Unlink(uint32_t p);
  void ReplaceNode(uint32_t p, uint32_t r);
  uint32_t RunAt(uint32_t r) const;
  void StartSpine(uint32_t tree);
  void AppendToSpine(uint32_t p);
  void DropFromSpine(uint32_t index);
  uint32_t RunOfKey(uint32_t key) const { return key <= runLimit_ ? key : 2 * runLimit_ + 1 - key; }

  uint8_t* window_ = nullptr;
  uint16_t* dad_ = nullptr;
  uint16_t* lson_ = nullptr;
  uint16_t* rson_ = nullptr;
  // For each string in a tree: its run (how many leading bytes equal its first one, at most
  // runLimit_) and whether the byte after the run is below or above the run's byte, as one number
  // that sorts like the strings' first run + 1 bytes: run when below, 2 * runLimit_ + 1 - run when
  // above, runLimit_ for a run as long as the limit. All strings of one tree share their first
  // byte, so two different keys settle a comparison without reading the window: a card's zero
  // slack no longer costs a compare per node.
  uint16_t* runKeys_ = nullptr;
  uint32_t runLimit_ = 0;  // min(F, 255)
  // The top of one tree's right spine: spine_[0] is the root's larger son, each further entry the
  // larger son of the one before. Strings from a zero tail all sort above the older strings with
  // longer zero runs, and the way down passes those one after another along this spine; walking
  // its array instead of the links spares the long pointer chase for each position of the tail.
  // spineSlot_[p] is p's index in it plus one, 0 when p is not in it.
  uint16_t* spine_ = nullptr;
  uint16_t* spineSlot_ = nullptr;
  uint32_t spineLength_ = 0;
  uint32_t spineTree_ = 256;  // the first byte of the spine's tree; 256 for none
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
  // The run of the previous insertion: the string one further on has one byte less of it.
  uint32_t lastRunAt_ = 0;
  uint32_t lastRun_ = 0;
};
