// Settings values and marked texts used as numbers: a decimal numeric text converted to a whole
// number, a fraction rounded to the nearest whole number and an exact half to the even neighbour.
#pragma once
#include <QString>
#include <cstdint>

// Throws RuntimeError: "Type mismatch" (13) for a text that is no number, "Overflow" (6) when the
// rounded value does not fit 32 bits.
int32_t ConvertToWholeNumber(const QString& text);

// Rounds to the nearest whole number, an exact half to the even neighbour.
double RoundHalfToEven(double value);
