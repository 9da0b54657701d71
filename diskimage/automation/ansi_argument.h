// A UTF-16 argument as ANSI text, the form in which member handlers receive strings.
#pragma once
#include "core/heap_buffer.h"

class AnsiArgument {
 public:
  AnsiArgument() = default;
  // text may be null: it then counts as the empty string.
  explicit AnsiArgument(const char16_t* text) { Assign(text); }
  AnsiArgument(const AnsiArgument&) = delete;
  AnsiArgument& operator=(const AnsiArgument&) = delete;
  void Assign(const char16_t* text);
  // Null when the converted text could not be allocated or nothing was assigned.
  const char* Get() const;

 private:
  HeapBuffer buffer_;
  bool converted_ = false;
};
