#include "lz77/plain_lz77_encoder.h"

#include <cstring>

#include "lz77/plain_lz77_writer.h"

namespace qvc {
namespace {

constexpr uint32_t kHashBits = 16;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kHash3Bits = 14;
constexpr uint32_t kHash3Size = 1u << kHash3Bits;
// A match this long is taken without searching the positions it covers, and without weighing
// shorter lengths: what could be saved there is a byte or two at most.
constexpr uint32_t kNiceLength = 32;

// Chains link positions with the same four leading bytes; three-byte matches, which all cost the
// same whatever their offset, need only the newest position with those three bytes.
uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

uint32_t Hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2246822519u) >> (32 - kHash3Bits);
}

uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bits an item adds to the stream, flag bit included. The length half-byte is shared by two
// matches, so it counts 4 bits.
uint32_t MatchBits(uint32_t length) {
  if (length <= 9) return 17;
  if (length <= 24) return 21;
  if (length <= 279) return 29;
  if (length - 3 < (1u << 16)) return 45;
  return 77;
}
constexpr uint32_t kLiteralBits = 9;

size_t AlignUp(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

size_t PlainLz77Encoder::WorkspaceBytes(uint32_t maxInput) {
  size_t n = maxInput;
  return AlignUp(kHashSize * sizeof(int32_t)) + AlignUp(kHash3Size * sizeof(int32_t)) +
         AlignUp(n * sizeof(int32_t)) +
         AlignUp(n * sizeof(uint32_t)) + AlignUp(n * sizeof(uint16_t)) +
         2 * AlignUp((n + 1) * sizeof(uint32_t));
}

size_t PlainLz77Encoder::MaxEncodedSize(uint32_t length) {
  return size_t(length) + 4 * (size_t(length) / 32 + 2);
}

PlainLz77Encoder::PlainLz77Encoder(void* workspace, uint32_t maxInput, uint32_t searchDepth)
    : maxInput_(maxInput), searchDepth_(searchDepth ? searchDepth : 1) {
  auto* p = static_cast<uint8_t*>(workspace);
  size_t n = maxInput;
  head_ = reinterpret_cast<int32_t*>(p);
  p += AlignUp(kHashSize * sizeof(int32_t));
  head3_ = reinterpret_cast<int32_t*>(p);
  p += AlignUp(kHash3Size * sizeof(int32_t));
  previous_ = reinterpret_cast<int32_t*>(p);
  p += AlignUp(n * sizeof(int32_t));
  matchLength_ = reinterpret_cast<uint32_t*>(p);
  p += AlignUp(n * sizeof(uint32_t));
  matchOffset_ = reinterpret_cast<uint16_t*>(p);
  p += AlignUp(n * sizeof(uint16_t));
  cost_ = reinterpret_cast<uint32_t*>(p);
  p += AlignUp((n + 1) * sizeof(uint32_t));
  choice_ = reinterpret_cast<uint32_t*>(p);
}

void PlainLz77Encoder::Insert(const uint8_t* in, uint32_t i, uint32_t length) {
  if (i + 4 <= length) {
    uint32_t h = Hash4(in + i);
    previous_[i] = head_[h];
    head_[h] = int32_t(i);
  }
  head3_[Hash3(in + i)] = int32_t(i);
}

void PlainLz77Encoder::FindMatches(const uint8_t* in, uint32_t length) {
  for (uint32_t h = 0; h < kHashSize; ++h) head_[h] = -1;
  for (uint32_t h = 0; h < kHash3Size; ++h) head3_[h] = -1;
  uint32_t i = 0;
  while (i < length) {
    matchLength_[i] = 0;
    if (i + kPlainLz77MinMatch > length) {
      ++i;
      continue;
    }
    uint32_t limit = length - i;
    int32_t oldest = int32_t(i) - int32_t(kPlainLz77Window);
    uint32_t best = kPlainLz77MinMatch - 1;
    uint32_t bestOffset = 0;
    uint32_t depth = searchDepth_;
    // The previous position's match goes on here one byte shorter: only longer ones are of interest,
    // which lets most candidates fail on their first compared byte, and half the search will do.
    if (i > 0 && matchLength_[i - 1] > kPlainLz77MinMatch) {
      best = matchLength_[i - 1] - 1;
      bestOffset = uint32_t(matchOffset_[i - 1]) + 1;
      depth = (depth + 1) / 2;
    } else {
      int32_t c3 = head3_[Hash3(in + i)];
      if (c3 >= 0 && c3 >= oldest && std::memcmp(in + c3, in + i, 3) == 0) {
        best = CommonLength(in + c3, in + i, limit);
        bestOffset = i - uint32_t(c3);
      }
    }
    int32_t candidate = i + 4 <= length && best < limit ? head_[Hash4(in + i)] : -1;
    for (; candidate >= 0 && candidate >= oldest && depth; --depth) {
      const uint8_t* c = in + candidate;
      // Only a candidate that also matches at the current best length can improve on it.
      if (c[best] == in[i + best] && c[0] == in[i]) {
        uint32_t n = CommonLength(c, in + i, limit);
        if (n > best) {
          best = n;
          bestOffset = i - uint32_t(candidate);
          if (n == limit) break;
        }
      }
      candidate = previous_[candidate];
    }
    Insert(in, i, length);
    if (best < kPlainLz77MinMatch) {
      ++i;
      continue;
    }
    matchLength_[i] = best;
    matchOffset_[i] = uint16_t(bestOffset - 1);
    if (best < kNiceLength) {
      ++i;
      continue;
    }
    // Inside a long match the same offset continues; record it and only index the positions.
    for (uint32_t k = 1; k < best; ++k) {
      uint32_t j = i + k;
      uint32_t rest = best - k;
      matchLength_[j] = rest >= kPlainLz77MinMatch ? rest : 0;
      matchOffset_[j] = uint16_t(bestOffset - 1);
      if (j + kPlainLz77MinMatch <= length) Insert(in, j, length);
    }
    i += best;
  }
}

void PlainLz77Encoder::ChooseItems(uint32_t length) {
  cost_[length] = 0;
  for (uint32_t i = length; i-- > 0;) {
    uint32_t bestCost = cost_[i + 1] + kLiteralBits;
    uint32_t bestLength = 1;
    uint32_t longest = matchLength_[i];
    if (longest >= kNiceLength) {
      bestCost = cost_[i + longest] + MatchBits(longest);
      bestLength = longest;
    } else if (longest >= kPlainLz77MinMatch) {
      // Lengths within one band cost the same, so each band needs only its cheapest end point.
      static constexpr uint32_t kBandEnd[] = {9, 24, 279};
      uint32_t from = kPlainLz77MinMatch;
      for (uint32_t end : kBandEnd) {
        uint32_t to = end < longest ? end : longest;
        uint32_t bandBits = MatchBits(from);
        const uint32_t* ahead = cost_ + i;
        for (uint32_t n = from; n <= to; ++n) {
          if (ahead[n] + bandBits <= bestCost) {
            bestCost = ahead[n] + bandBits;
            bestLength = n;
          }
        }
        if (to == longest) break;
        from = end + 1;
      }
    }
    cost_[i] = bestCost;
    choice_[i] = bestLength;
  }
}

size_t PlainLz77Encoder::Encode(const uint8_t* in, uint32_t length, uint8_t* out) {
  if (length > maxInput_) return 0;
  FindMatches(in, length);
  ChooseItems(length);
  PlainLz77Writer writer(out);
  for (uint32_t i = 0; i < length;) {
    uint32_t n = choice_[i];
    if (n == 1) {
      writer.Literal(in[i]);
    } else {
      writer.Match(uint32_t(matchOffset_[i]) + 1, n);
    }
    i += n;
  }
  return writer.Finish();
}

}  // namespace qvc
