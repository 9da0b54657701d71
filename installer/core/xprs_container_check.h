// Whether a compressed kernel image is whole: the compression library reports nothing, so a
// container cut short by a read or write error would otherwise reach the card as a kernel that
// cannot boot.
#pragma once
#include <QString>
#include <cstdint>

// True when the file is an "XPRS" container of exactly sourceSize bytes: its header names that
// size, its blocks cover it, the last block is flagged as such and the file ends with it.
bool IsWholeXprsContainer(const QString& path, int64_t sourceSize);
