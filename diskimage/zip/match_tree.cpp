#include "zip/match_tree.h"

#include <bit>
#include <cstring>

void MatchTree::Attach(uint8_t* window, uint16_t* memory, const ZipShape& shape) {
  window_ = window;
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
  matchLength_ = 0;
  matchPosition_ = 0;
  lastLength_ = 0;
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

// r takes the place of p in p's tree; p leaves it.
inline void MatchTree::ReplaceNode(uint32_t p, uint32_t r) {
  const uint16_t none = static_cast<uint16_t>(size_);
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
  uint32_t bestLength = 0;
  uint32_t bestPosition = matchPosition_;
  // Every string below the nearest nodes passed on the left and on the right shares their common
  // prefix with r, so comparisons start behind the shorter of the two (the first byte is shared by
  // the whole tree). This finds exactly the lengths a compare from the second byte would.
  uint32_t commonWithLower = 1;
  uint32_t commonWithUpper = 1;
  const bool follows = r == ((lastR_ + 1) & mask);
  const uint32_t shiftedP = (lastP_ + 1) & mask;
  const uint32_t shiftedLength = lastLength_;
  lastLength_ = 0;
  for (;;) {
    uint16_t* links = cmp >= 0 ? rson_ : lson_;
    const uint32_t child = links[p];
    if (child == none) {
      links[p] = static_cast<uint16_t>(r);
      dad_[r] = static_cast<uint16_t>(p);
      break;
    }
    p = child;
    uint32_t known = commonWithLower < commonWithUpper ? commonWithLower : commonWithUpper;
    if (follows && p == shiftedP && shiftedLength > known + 1) known = shiftedLength - 1;
    const uint32_t length = CommonLength(window, mask, longest, r, p, known, cmp);
    lastR_ = r;
    lastP_ = p;
    lastLength_ = length;
    commonWithLower = cmp >= 0 ? length : commonWithLower;
    commonWithUpper = cmp >= 0 ? commonWithUpper : length;
    // Longer, or as long and nearer; written without branches as the outcome is unpredictable.
    const uint32_t position = ((r - p) & mask) - 1;
    const bool longer = length > bestLength;
    const bool nearer = length == bestLength && position < bestPosition;
    const bool better = length >= kZipMinMatch && (longer || nearer);
    bestLength = better ? length : bestLength;
    bestPosition = better ? position : bestPosition;
    if (length >= longest) {
      ReplaceNode(p, r);
      break;
    }
  }
  matchLength_ = bestLength;
  matchPosition_ = bestPosition;
}

void MatchTree::DeleteString(uint32_t p) {
  const uint16_t none = static_cast<uint16_t>(size_);
  if (dad_[p] == none) return;
  uint32_t q;
  if (rson_[p] == none) {
    q = lson_[p];
  } else if (lson_[p] == none) {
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
