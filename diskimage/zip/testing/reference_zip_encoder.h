// A plain encoder for comparisons: the match tree walked and compared byte by byte, with nothing
// carried from one comparison to the next. The library's encoder must write exactly its bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "zip/bit_packing.h"
#include "zip/huffman_model.h"
#include "zip/zip_format.h"

// Encode() resets the model but not the trees, which are empty only after construction, so each
// stream needs a new object.
class ReferenceZipEncoder {
 public:
  explicit ReferenceZipEncoder(uint32_t compression)
      : shape_(ZipShapeForLevel(compression)),
        none_(shape_.window),
        window_(shape_.window, 0),
        dad_(shape_.window + 1, none_),
        lson_(shape_.window + 1, none_),
        rson_(shape_.window + 257, none_),
        modelMemory_(HuffmanModel::MemoryBytes(shape_) / 2) {
    model_.Attach(modelMemory_.data(), shape_);
  }

  // The whole stream, header included.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> stream(kZipHeaderSize);
    ZipHeader header;
    header.magic = kZipMagic;
    header.size = static_cast<uint32_t>(data.size());
    header.window = static_cast<uint16_t>(shape_.window);
    header.longest = static_cast<uint16_t>(shape_.longest);
    StoreZipHeader(header, stream.data());
    Sink sink{stream};
    BitWriter<Sink> bits(sink);
    model_.Reset();
    const uint32_t n = shape_.window;
    const uint32_t f = shape_.longest;
    for (uint32_t i = 0; i < n - f; ++i) window_[i] = kZipBlank;
    uint32_t r = n - f;
    uint32_t s = 0;
    size_t next = 0;
    uint32_t len = 0;
    for (; len < f && next < data.size(); ++len) window_[r + len] = data[next++];
    // The F strings before the data are inserted too, so blanks at its start already find a match.
    for (uint32_t i = 1; i <= f; ++i) Insert(r - i);
    Insert(r);
    while (len > 0) {
      // Near the end a match can run on into window bytes past the data; the limit also keeps len
      // from dropping below zero in the loop below.
      if (matchLength_ > len) matchLength_ = len;
      if (matchLength_ <= 2) {
        matchLength_ = 1;
        model_.EncodeSymbol(window_[r], bits);
      } else {
        // Lengths start at 3, so their symbols follow the 256 literals: 3 becomes 256, 10 becomes
        // 263.
        model_.EncodeSymbol(matchLength_ + 253, bits);
        bits.Write(shape_.positionBits, matchPosition_);
      }
      // Insert() overwrites matchLength_ on each pass, so the loop needs its own copy.
      const uint32_t length = matchLength_;
      for (uint32_t k = 0; k < length; ++k) {
        Delete(s);
        if (next < data.size()) {
          window_[s] = data[next++];
        } else {
          --len;
        }
        s = (s + 1) % n;
        r = (r + 1) % n;
        Insert(r);
      }
    }
    bits.Finish();
    return stream;
  }

 private:
  struct Sink {
    std::vector<uint8_t>& out;
    bool Put(uint8_t b) {
      out.push_back(b);
      return true;
    }
  };

  void Insert(uint32_t r) {
    const uint32_t n = shape_.window;
    // Starting at 1 makes the first step take rson_, the one link a root entry has.
    int cmp = 1;
    uint32_t p = n + 1 + window_[r];
    lson_[r] = rson_[r] = none_;
    matchLength_ = 0;
    for (;;) {
      std::vector<uint16_t>& links = cmp >= 0 ? rson_ : lson_;
      if (links[p] == none_) {
        links[p] = static_cast<uint16_t>(r);
        dad_[r] = static_cast<uint16_t>(p);
        return;
      }
      p = links[p];
      // All strings of a tree share their first byte, so comparing starts at the second.
      uint32_t i = 1;
      for (; i < shape_.longest; ++i) {
        cmp = int{window_[(r + i) & (n - 1)]} - int{window_[(p + i) & (n - 1)]};
        if (cmp != 0) break;
      }
      if (i < 3) continue;
      // Distance minus one around the ring: r = 5 and p = N - 5 are 10 apart and give 9.
      const uint32_t position = ((r - p + n) % n) - 1;
      if (i > matchLength_) {
        matchPosition_ = position;
        matchLength_ = i;
        // A string equal in all F bytes has no side to go down, so the new one takes over its node
        // and the search ends.
        if (i >= shape_.longest) {
          Replace(p, r);
          return;
        }
      }
      if (i == matchLength_ && position < matchPosition_) matchPosition_ = position;
    }
  }

  void Replace(uint32_t p, uint32_t r) {
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = static_cast<uint16_t>(r);
    dad_[rson_[p]] = static_cast<uint16_t>(r);
    // For a root the dad is an rson_ entry past the end of lson_; testing rson_ first keeps lson_
    // from being indexed there.
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = static_cast<uint16_t>(r);
    } else {
      lson_[dad_[p]] = static_cast<uint16_t>(r);
    }
    dad_[p] = none_;
  }

  void Delete(uint32_t p) {
    if (dad_[p] == none_) return;
    uint32_t q;
    if (rson_[p] == none_) {
      q = lson_[p];
    } else if (lson_[p] == none_) {
      q = rson_[p];
    } else {
      // With two sons, the largest string of the left subtree takes p's place, which keeps the
      // order. If p is 5, its left son 2, and 2 has the right son 4 with left son 3, then 4 moves
      // up, 3 becomes 2's right son and 2 becomes 4's left son. The choice matters for the output:
      // the tree's shape decides which equally long strings a later Insert() meets.
      q = lson_[p];
      if (rson_[q] != none_) {
        do {
          q = rson_[q];
        } while (rson_[q] != none_);
        rson_[dad_[q]] = lson_[q];
        dad_[lson_[q]] = dad_[q];
        lson_[q] = lson_[p];
        dad_[lson_[p]] = static_cast<uint16_t>(q);
      }
      rson_[q] = rson_[p];
      dad_[rson_[p]] = static_cast<uint16_t>(q);
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = static_cast<uint16_t>(q);
    } else {
      lson_[dad_[p]] = static_cast<uint16_t>(q);
    }
    dad_[p] = none_;
  }

  ZipShape shape_;
  // N, one past the last position: "no son" in lson_ and rson_, "in no tree" in dad_.
  uint16_t none_;
  std::vector<uint8_t> window_;
  std::vector<uint16_t> dad_, lson_, rson_;
  std::vector<uint16_t> modelMemory_;
  HuffmanModel model_;
  uint32_t matchLength_ = 0;
  uint32_t matchPosition_ = 0;
};
