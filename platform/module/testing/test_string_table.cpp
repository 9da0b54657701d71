// A tiny language library for the module tests: a few ids, one long text, one Windows-1252 text.
#include "qv/module.h"

namespace {
const QvStringEntry kEntries[] = {
    {101, "Velmar Test"},
    {102, "Caf\xE9 \x80 5"},
    {200, "0123456789012345678901234567890123456789"},
    {201, ""},
};
}  // namespace

// Exported under the table symbol's own name (the type has the same name).
extern "C" QVAPI const QvStringTable kStringTable __asm__(QV_STRING_TABLE_SYMBOL);
const QvStringTable kStringTable = {sizeof kEntries / sizeof kEntries[0], kEntries};
