/*
 * Keeps UTF-16 text with its terminator in one heap block and converts to and from the ANSI code
 * page at the edges. Assigning uses Reserve, which may drop the old content, while appending uses
 * GrowTo, which keeps it. Sizes are worked out in 64 bits and refused beyond 32 before the block
 * is touched. Without a block the string reads as empty.
 */
#include "core/wide_string.h"

#include <cstring>

#include "qv/codepage.h"

namespace {

// Shared by all strings: they replace null arguments and are what the getters return when there is
// no text to point to.
const char kEmptyAnsi[1] = {0};
const char16_t kEmptyWide[1] = {0};

}  // namespace

uint32_t WideLength(const char16_t* text) {
  if (text == nullptr) return 0;
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

uint32_t WideString::Length() const {
  if (text_.Data() == nullptr) return 0;
  return WideLength(reinterpret_cast<const char16_t*>(text_.Data()));
}

bool WideString::AssignAnsi(const char* text) {
  if (text == nullptr) text = kEmptyAnsi;
  // The terminator is counted and converted with the text. One unit per ANSI byte is enough room,
  // since a multibyte character does not need more units than it has bytes.
  uint64_t units = std::strlen(text) + 1;
  if (units * 2 > 0xFFFFFFFFu) return false;
  if (!text_.Reserve(static_cast<uint32_t>(units * 2), false)) return false;
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(units),
                      reinterpret_cast<char16_t*>(text_.Data()), static_cast<int>(units));
  return true;
}

bool WideString::AssignWide(const char16_t* text) {
  if (text == nullptr) text = kEmptyWide;
  uint64_t bytes = uint64_t{WideLength(text)} * 2 + 2;
  if (bytes > 0xFFFFFFFFu) return false;
  if (!text_.Reserve(static_cast<uint32_t>(bytes), false)) return false;
  // The text may be a tail of this string. It then fits the block, so Reserve leaves the block in
  // place, and memmove copes with the overlap.
  std::memmove(text_.Data(), text, bytes);
  return true;
}

bool WideString::AppendAnsi(const char* text) {
  if (text == nullptr) text = kEmptyAnsi;
  // The length leaves out the terminator, so the added text starts on top of the old one and
  // brings its own.
  uint64_t old = Length();
  uint64_t units = std::strlen(text) + 1;
  uint64_t bytes = 2 * (old + units);
  if (bytes > 0xFFFFFFFFu) return false;
  if (!text_.GrowTo(static_cast<uint32_t>(bytes), false)) return false;
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(units),
                      reinterpret_cast<char16_t*>(text_.Data()) + old, static_cast<int>(units));
  return true;
}

bool WideString::AppendWide(const char16_t* text) {
  if (text == nullptr) text = kEmptyWide;
  uint64_t old = Length();
  uint64_t added = WideLength(text);
  uint64_t bytes = 2 * (old + added) + 2;
  if (bytes > 0xFFFFFFFFu) return false;
  // The text may live in this very string; the block may move, so copy it out first.
  if (text_.Data() != nullptr && reinterpret_cast<const uint8_t*>(text) >= text_.Data() &&
      reinterpret_cast<const uint8_t*>(text) < text_.Data() + text_.Capacity()) {
    // The copy has a block of its own, so the inner call does not enter this branch again.
    WideString copy;
    if (!copy.AssignWide(text)) return false;
    return AppendWide(copy.GetWide());
  }
  if (!text_.GrowTo(static_cast<uint32_t>(bytes), false)) return false;
  std::memcpy(reinterpret_cast<char16_t*>(text_.Data()) + old, text, (added + 1) * 2);
  return true;
}

bool WideString::IsEmpty() const {
  return text_.Data() == nullptr || reinterpret_cast<const char16_t*>(text_.Data())[0] == 0;
}

const char* WideString::GetAnsi() {
  const char16_t* source = GetWide();
  // The length -1 makes the count include the terminator, so even empty text gives 1 and 0 means
  // the conversion failed.
  int size = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return kEmptyAnsi;
  // The copy is made anew on each call, so it follows changes to the text without any flag to keep
  // up to date.
  if (!ansiCopy_.Reserve(static_cast<uint32_t>(size), true)) return kEmptyAnsi;
  char* target = reinterpret_cast<char*>(ansiCopy_.Data());
  WideCharToMultiByte(CP_ACP, 0, source, -1, target, size, nullptr, nullptr);
  return target;
}

const char16_t* WideString::GetWide() const {
  if (text_.Data() == nullptr) return kEmptyWide;
  return reinterpret_cast<const char16_t*>(text_.Data());
}
