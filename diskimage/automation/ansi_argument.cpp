/*
 * Converts UTF-16 to the ANSI code page in two passes, one to measure and one to fill the buffer;
 * Get hands out the text only when both succeeded.
 */
#include "automation/ansi_argument.h"

#include "qv/codepage.h"

void AnsiArgument::Assign(const char16_t* text) {
  static const char16_t kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  // Cleared first, so after a failure Get answers null and not the previous text.
  converted_ = false;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || !buffer_.Reserve(static_cast<uint32_t>(bytes), false)) return;
  converted_ = WideCharToMultiByte(CP_ACP, 0, text, -1, reinterpret_cast<char*>(buffer_.Data()),
                                   bytes, nullptr, nullptr) == bytes;
}

const char* AnsiArgument::Get() const {
  return converted_ ? reinterpret_cast<const char*>(buffer_.Data()) : nullptr;
}
