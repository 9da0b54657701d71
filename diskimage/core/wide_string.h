// The library's string: UTF-16 text with an ANSI copy made on demand. Never throws.
#pragma once
#include <cstdint>

#include "core/heap_buffer.h"

class WideString {
 public:
  bool AssignAnsi(const char* text);
  bool AssignWide(const char16_t* text);
  bool AppendAnsi(const char* text);
  bool AppendWide(const char16_t* text);
  bool IsEmpty() const;
  // Valid until the next GetAnsi, a change or destruction; never null.
  const char* GetAnsi();
  // Never null.
  const char16_t* GetWide() const;
  // Length in UTF-16 units.
  uint32_t Length() const;
  HeapBuffer& TextBuffer() { return text_; }

 private:
  HeapBuffer text_;
  HeapBuffer ansiCopy_;
};

// Length of a NUL-terminated UTF-16 text (0 for null).
uint32_t WideLength(const char16_t* text);
