// Sizes the operator types in megabytes, in the user's regional number form.
#pragma once
#include <QString>
#include <cstdint>

// A number in the user's regional form (its decimal separator; blanks around it allowed); false
// for anything else, infinities and NaN included.
bool ReadRegionalNumber(const QString& text, double& value);

// The text as megabytes with four decimals (rounded, an exact half to the even digit), times
// 1,048,576, rounded the same way to whole bytes. 0 for a text that is no number or a size
// beyond the fixed-point range.
int64_t MBTextToBytes(const QString& text);
