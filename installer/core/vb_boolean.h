// The installer's Boolean: 16 bits wide, true = -1, false = 0; tests for true compare with -1.
#pragma once
#include <cstdint>

using VbBoolean = int16_t;
inline constexpr VbBoolean VbTrue = -1;
inline constexpr VbBoolean VbFalse = 0;

inline constexpr VbBoolean ToVbBoolean(bool value) { return value ? VbTrue : VbFalse; }
