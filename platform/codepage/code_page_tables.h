// Single-byte code pages of the layer: Windows-1252 (ANSI) and 437 (OEM).
#pragma once
#include <stdint.h>

namespace qvp {

enum class SingleByteCodePage { Windows1252, Oem437 };

// The UTF-16 unit of a byte (every byte of both pages has one).
char16_t DecodeSingleByte(SingleByteCodePage page, unsigned char byte);
// The byte of a UTF-16 unit; false when the page cannot show it (no best-fit substitutes).
bool EncodeSingleByte(SingleByteCodePage page, char16_t unit, unsigned char* byte);

}  // namespace qvp
