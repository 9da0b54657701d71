// Test-only readers: a strict Plain LZ77 decoder and an XPRS container reader. The library itself
// never decodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvc_test {

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Decodes one stream; nullopt on any read or write outside the buffers.
inline std::optional<std::vector<uint8_t>> DecodePlainLz77(const uint8_t* in, size_t size,
                                                          size_t maxOutput = 1u << 24) {
  std::vector<uint8_t> out;
  uint32_t flags = 0;
  int flagCount = 0;
  size_t pos = 0;
  // Position of a length byte whose high half is still unread; 0 means none, as position 0 belongs
  // to the first flag word.
  size_t lastHalfByte = 0;
  for (;;) {
    if (flagCount == 0) {
      if (pos + 4 > size) return std::nullopt;
      flags = Le32(in + pos);
      pos += 4;
      flagCount = 32;
    }
    // Counting down first makes bit 31 the first item's flag and bit 0 the last one's.
    --flagCount;
    if ((flags & (1u << flagCount)) == 0) {
      if (pos >= size || out.size() >= maxOutput) return std::nullopt;
      out.push_back(in[pos++]);
      continue;
    }
    // The only successful end: a set flag with no input left. A clear flag there fails above, for
    // want of its literal byte.
    if (pos == size) return out;
    if (pos + 2 > size) return std::nullopt;
    uint32_t meta = Le16(in + pos);
    pos += 2;
    uint64_t length = meta % 8;
    size_t offset = meta / 8 + 1;
    if (length == 7) {
      if (lastHalfByte == 0) {
        if (pos >= size) return std::nullopt;
        length = in[pos] % 16;
        lastHalfByte = pos;
        pos += 1;
      } else {
        // The second match to need a half-byte takes the high half of the earlier byte and
        // consumes no input; clearing the position makes the next one open a new byte.
        length = in[lastHalfByte] / 16;
        lastHalfByte = 0;
      }
      if (length == 15) {
        if (pos >= size) return std::nullopt;
        length = in[pos++];
        if (length == 255) {
          if (pos + 2 > size) return std::nullopt;
          length = Le16(in + pos);
          pos += 2;
          if (length == 0) {
            if (pos + 4 > size) return std::nullopt;
            length = Le32(in + pos);
            pos += 4;
          }
          // The wide forms hold the whole length less 3, so the 22 that the steps below add back
          // is taken off first; a smaller value would wrap around. For length 300 the stream holds
          // 297, which becomes 275 here, then 290, 297 and finally 300.
          if (length < 15 + 7) return std::nullopt;
          length -= 15 + 7;
        }
        length += 15;
      }
      length += 7;
    }
    length += 3;
    // Checked before copying, so the output never exceeds maxOutput; the 64-bit length keeps these
    // additions from wrapping even for the largest 32-bit value.
    if (offset > out.size() || out.size() + length > maxOutput) return std::nullopt;
    // Byte by byte: a match may overlap the bytes it produces.
    for (uint64_t i = 0; i < length; ++i) out.push_back(out[out.size() - offset]);
  }
}

inline std::optional<std::vector<uint8_t>> DecodePlainLz77(const std::vector<uint8_t>& in) {
  return DecodePlainLz77(in.data(), in.size());
}

struct XprsBlock {
  uint32_t header;
  uint32_t payloadOffset;  // within the container
  uint32_t payloadLength;
};

// Reads the container and decodes it; error names what was wrong.
inline std::optional<std::vector<uint8_t>> ReadXprs(const std::vector<uint8_t>& file,
                                                    std::string* error,
                                                    std::vector<XprsBlock>* blocks = nullptr) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return std::nullopt;
  };
  if (file.size() < 8 || std::string(file.begin(), file.begin() + 4) != "XPRS") return fail("magic");
  uint32_t total = Le32(file.data() + 4);
  std::vector<uint8_t> out;
  size_t pos = 8;
  // An empty source has no blocks at all, so its container is just the 8 header bytes.
  bool sawLast = total == 0;
  while (!sawLast) {
    if (pos + 4 > file.size()) return fail("truncated header");
    uint32_t header = Le32(file.data() + pos);
    pos += 4;
    uint32_t length = header & 0x3FFFFFFFu;
    bool last = header & 0x40000000u;
    bool raw = header & 0x80000000u;
    // Each block but the last must decode to exactly 65536 bytes; the last states its own size in
    // an extra word before the payload.
    uint32_t blockLength = 65536;
    if (last) {
      if (pos + 4 > file.size()) return fail("truncated extra word");
      blockLength = Le32(file.data() + pos);
      pos += 4;
      if (blockLength < 1 || blockLength > 65536) return fail("extra word out of range");
    }
    if (pos + length > file.size()) return fail("truncated payload");
    // Recorded before the payload is checked, so after a failure the list can end with the block
    // at fault.
    if (blocks) blocks->push_back({header, uint32_t(pos), length});
    if (raw) {
      if (length != blockLength) return fail("raw length");
      out.insert(out.end(), file.begin() + pos, file.begin() + pos + length);
    } else {
      // A stream as long as its block is rejected too: at equal size the block has to be stored
      // raw.
      if (length >= blockLength) return fail("compressed block not smaller");
      auto decoded = DecodePlainLz77(file.data() + pos, length);
      if (!decoded) return fail("bad stream");
      if (decoded->size() != blockLength) return fail("block length");
      out.insert(out.end(), decoded->begin(), decoded->end());
    }
    pos += length;
    sawLast = last;
    // Reaching the announced total without the last flag is reported here, before the loop looks
    // for another header.
    if (!last && out.size() >= total) return fail("last flag missing");
  }
  if (pos != file.size()) return fail("trailing bytes");
  if (out.size() != total) return fail("total size");
  return out;
}

}  // namespace qvc_test
