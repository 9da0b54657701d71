#include "zip/match_tree.h"

#include <bit>
#include <cstring>

void MatchTree::Attach(uint8_t* window, uint16_t* memory, uint16_t* helpers, const ZipShape& shape) {
  window_ = window;
  runKeys_ = helpers;
  spine_ = runKeys_ + shape.window;
  spineSlot_ = spine_ + shape.window;
  runLimit_ = shape.longest < 255 ? shape.longest : 255;
  size_ = shape.window;
  mask_ = shape.window - 1;
  longest_ = shape.longest;
  dad_ = memory;
  lson_ = dad_ + size_ + 1;
  rson_ = lson_ + size_ + 1;
}

void MatchTree::Reset() {
  const uint16_t none = static_cast<uint16_t>(size_);
  for (uint32_t b = 0; b < 256; ++b) rson_[size_ + 1 + b] = none;
  for (uint32_t p = 0; p < size_; ++p) dad_[p] = none;
  for (uint32_t p = 0; p < size_; ++p) spineSlot_[p] = 0;
  spineLength_ = 0;
  spineTree_ = 256;
  matchLength_ = 0;
  matchPosition_ = 0;
  lastLength_ = 0;
  lastRun_ = 0;
}

namespace {

// Number of equal leading bytes of the F-byte strings at r and p, F when all are equal, knowing
// that the first `known` bytes are equal; cmp gets the sign of the first difference (new byte minus
// old byte). Free function so the hot loop is inlined rather than called through the library's
// symbol table.
inline uint32_t CommonLength(const uint8_t* window, uint32_t mask, uint32_t longest, uint32_t r,
                             uint32_t p, uint32_t known, int& cmp) {
  uint32_t i = known;
  const uint32_t size = mask + 1;
  if (r + longest <= size && p + longest <= size) {
    // Neither string wraps around the ring: compare eight bytes at a time.
    static_assert(std::endian::native == std::endian::little);
    const uint8_t* a = window + r;
    const uint8_t* b = window + p;
    for (; i + 8 <= longest; i += 8) {
      uint64_t wordA;
      uint64_t wordB;
      std::memcpy(&wordA, a + i, 8);
      std::memcpy(&wordB, b + i, 8);
      if (const uint64_t diff = wordA ^ wordB) {
        i += static_cast<uint32_t>(std::countr_zero(diff)) / 8;
        cmp = int{a[i]} - int{b[i]};
        return i;
      }
    }
    for (; i < longest; ++i) {
      if (a[i] != b[i]) {
        cmp = int{a[i]} - int{b[i]};
        return i;
      }
    }
    return longest;
  }
  for (; i < longest; ++i) {
    const int diff = int{window[(r + i) & mask]} - int{window[(p + i) & mask]};
    if (diff != 0) {
      cmp = diff;
      return i;
    }
  }
  return longest;
}

}  // namespace

// Leading bytes of the string at r equal to its first, at most runLimit_. Between consecutive
// insertions only the last byte of the newer string is new, so a run is counted once, not once per
// position.
inline uint32_t MatchTree::RunAt(uint32_t r) const {
  if (r == ((lastRunAt_ + 1) & mask_) && lastRun_ > 1) {
    if (lastRun_ < runLimit_) return lastRun_ - 1;
    if (lastRun_ == longest_) {
      return window_[(r + longest_ - 1) & mask_] == window_[r] ? longest_ : longest_ - 1;
    }
  }
  const uint8_t first = window_[r];
  uint32_t run = 1;
  while (run < runLimit_ && window_[(r + run) & mask_] == first) ++run;
  return run;
}

void MatchTree::StartSpine(uint32_t tree) {
  for (uint32_t i = 0; i < spineLength_; ++i) spineSlot_[spine_[i]] = 0;
  spineLength_ = 0;
  spineTree_ = tree;
}

inline void MatchTree::AppendToSpine(uint32_t p) {
  spine_[spineLength_] = static_cast<uint16_t>(p);
  spineSlot_[p] = static_cast<uint16_t>(++spineLength_);
}

// The entries below index move up by one: the larger son of the dropped one took its place.
void MatchTree::DropFromSpine(uint32_t index) {
  spineSlot_[spine_[index]] = 0;
  for (uint32_t i = index + 1; i < spineLength_; ++i) {
    spine_[i - 1] = spine_[i];
    spineSlot_[spine_[i]] = static_cast<uint16_t>(i);
  }
  --spineLength_;
}

// r takes the place of p in p's tree; p leaves it.
inline void MatchTree::ReplaceNode(uint32_t p, uint32_t r) {
  const uint16_t none = static_cast<uint16_t>(size_);
  if (const uint32_t slot = spineSlot_[p]) {
    spine_[slot - 1] = static_cast<uint16_t>(r);
    spineSlot_[r] = static_cast<uint16_t>(slot);
    spineSlot_[p] = 0;
  }
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = static_cast<uint16_t>(r);
  dad_[rson_[p]] = static_cast<uint16_t>(r);
  const uint32_t parent = dad_[p];
  if (rson_[parent] == p) {
    rson_[parent] = static_cast<uint16_t>(r);
  } else {
    lson_[parent] = static_cast<uint16_t>(r);
  }
  dad_[p] = none;
}

void MatchTree::InsertString(uint32_t r) {
  const uint16_t none = static_cast<uint16_t>(size_);
  const uint8_t* window = window_;
  const uint32_t mask = mask_;
  const uint32_t longest = longest_;
  int cmp = 1;
  uint32_t p = size_ + 1 + window[r];
  lson_[r] = rson_[r] = none;
  const uint32_t run = RunAt(r);
  lastRunAt_ = r;
  lastRun_ = run;
  uint32_t key = runLimit_;
  if (run < runLimit_) key = window[(r + run) & mask] < window[r] ? run : 2 * runLimit_ + 1 - run;
  runKeys_[r] = static_cast<uint16_t>(key);
  uint32_t bestLength = 0;
  uint32_t bestPosition = matchPosition_;
  // Longer, or as long and nearer; written without branches as the outcome is unpredictable.
  const auto consider = [&](uint32_t length, uint32_t node) {
    const uint32_t position = ((r - node) & mask) - 1;
    const bool longer = length > bestLength;
    const bool nearer = length == bestLength && position < bestPosition;
    const bool better = length >= kZipMinMatch && (longer || nearer);
    bestLength = better ? length : bestLength;
    bestPosition = better ? position : bestPosition;
  };
  // Every string below the nearest nodes passed on the left and on the right shares their common
  // prefix with r, so comparisons start behind the shorter of the two (the first byte is shared by
  // the whole tree). This finds exactly the lengths a compare from the second byte would.
  uint32_t commonWithLower = 1;
  uint32_t commonWithUpper = 1;
  const bool follows = r == ((lastR_ + 1) & mask);
  const uint32_t shiftedP = (lastP_ + 1) & mask;
  const uint32_t shiftedLength = lastLength_;
  lastLength_ = 0;
  // Runs gain from the spine, single bytes hardly: they leave another tree's spine in place. The
  // spine stays correct without them, as every change to a tree keeps it so.
  const bool useSpine = run > 1 || window[r] == spineTree_;
  if (useSpine && window[r] != spineTree_) StartSpine(window[r]);
  // The spine's strings that sort below r: each sends r on to the larger son, the next entry.
  uint32_t onSpine = 0;
  while (useSpine && onSpine < spineLength_ && runKeys_[spine_[onSpine]] < key) {
    p = spine_[onSpine++];
    const uint32_t otherRun = RunOfKey(runKeys_[p]);
    const uint32_t length = run < otherRun ? run : otherRun;
    lastR_ = r;
    lastP_ = p;
    lastLength_ = length;
    commonWithLower = length;
    consider(length, p);
  }
  // Whether the way down so far is the spine's top; a larger son met there extends the spine.
  bool followsSpine = useSpine;
  for (;;) {
    uint16_t* links = cmp >= 0 ? rson_ : lson_;
    const uint32_t child = links[p];
    if (followsSpine) {
      if (cmp < 0) {
        followsSpine = false;
      } else if (onSpine++ == spineLength_) {
        AppendToSpine(child == none ? r : child);
      }
    }
    if (child == none) {
      links[p] = static_cast<uint16_t>(r);
      dad_[r] = static_cast<uint16_t>(p);
      break;
    }
    p = child;
    const uint32_t otherKey = runKeys_[p];
    uint32_t length;
    if (key != otherKey) {
      // The shorter run ends first (or both end together on different sides of the run's byte).
      const uint32_t otherRun = RunOfKey(otherKey);
      length = run < otherRun ? run : otherRun;
      cmp = key > otherKey ? 1 : -1;
    } else if (run >= longest) {
      length = longest;
    } else {
      uint32_t known = commonWithLower < commonWithUpper ? commonWithLower : commonWithUpper;
      if (follows && p == shiftedP && shiftedLength > known + 1) known = shiftedLength - 1;
      length = CommonLength(window, mask, longest, r, p, known > run ? known : run, cmp);
    }
    lastR_ = r;
    lastP_ = p;
    lastLength_ = length;
    commonWithLower = cmp >= 0 ? length : commonWithLower;
    commonWithUpper = cmp >= 0 ? commonWithUpper : length;
    consider(length, p);
    if (length >= longest) {
      ReplaceNode(p, r);
      break;
    }
  }
  matchLength_ = bestLength;
  matchPosition_ = bestPosition;
}

void MatchTree::Unlink(uint32_t p) {
  const uint16_t none = static_cast<uint16_t>(size_);
  const uint32_t slot = spineSlot_[p];
  uint32_t q;
  if (rson_[p] == none) {
    // p ends the right spine below it: so does the spine kept here.
    if (slot != 0) {
      while (spineLength_ >= slot) spineSlot_[spine_[--spineLength_]] = 0;
    }
    q = lson_[p];
  } else if (lson_[p] == none) {
    if (slot != 0) DropFromSpine(slot - 1);
    q = rson_[p];
  } else {
    q = lson_[p];
    if (rson_[q] != none) {
      do {
        q = rson_[q];
      } while (rson_[q] != none);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = static_cast<uint16_t>(q);
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = static_cast<uint16_t>(q);
    if (slot != 0) {
      spine_[slot - 1] = static_cast<uint16_t>(q);
      spineSlot_[q] = static_cast<uint16_t>(slot);
      spineSlot_[p] = 0;
    }
  }
  dad_[q] = dad_[p];
  const uint32_t parent = dad_[p];
  if (rson_[parent] == p) {
    rson_[parent] = static_cast<uint16_t>(q);
  } else {
    lson_[parent] = static_cast<uint16_t>(q);
  }
  dad_[p] = none;
}

void MatchTree::MoveTree(uint32_t firstByte, MatchTree& to) {
  const uint16_t none = static_cast<uint16_t>(size_);
  // This side loses the tree's nodes; the other side's spine array serves as the walk's stack
  // below, so both spines start again.
  if (spineTree_ == firstByte) StartSpine(256);
  to.StartSpine(256);
  const uint32_t head = size_ + 1 + firstByte;
  const uint32_t top = rson_[head];
  to.rson_[head] = static_cast<uint16_t>(top);
  rson_[head] = none;
  if (top == none) return;
  // The stack never holds more than the window's positions.
  uint16_t* stack = to.spine_;
  uint32_t depth = 0;
  stack[depth++] = static_cast<uint16_t>(top);
  while (depth > 0) {
    const uint32_t p = stack[--depth];
    to.dad_[p] = dad_[p];
    to.lson_[p] = lson_[p];
    to.rson_[p] = rson_[p];
    to.runKeys_[p] = runKeys_[p];
    dad_[p] = none;
    if (lson_[p] != none) stack[depth++] = lson_[p];
    if (rson_[p] != none) stack[depth++] = rson_[p];
  }
}
