// The attribute modifier text of a file list entry, e.g. "+a -h +r +s" or "-rhs".
#pragma once
#include <cstdint>

// Host file attributes with the modifiers applied; a null or empty text leaves them unchanged.
uint32_t ApplyAttributeModifiers(uint32_t attributes, const char16_t* modifiers);
