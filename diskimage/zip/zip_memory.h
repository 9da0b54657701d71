// Whole "ziP" streams (header and bits) to and from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the stream of data at the level chosen by compression. False only when out of memory.
bool ZipEncodeBuffer(const uint8_t* data, uint32_t size, uint32_t compression,
                     std::vector<uint8_t>& stream);
// The same with the match finding spread over a given number of workers and input blocks; the
// stream does not depend on either.
bool ZipEncodeBufferWith(const uint8_t* data, uint32_t size, uint32_t compression,
                         std::vector<uint8_t>& stream, uint32_t workers, uint32_t blockBytes);

// Restores a stream whose uncompressed size must equal expectedSize. Returns 0, 13 (bad or short
// stream) or 8; restored receives every byte handed out before a failure.
uint32_t ZipDecodeBuffer(const uint8_t* stream, size_t streamSize, uint64_t expectedSize,
                         std::vector<uint8_t>& restored);
