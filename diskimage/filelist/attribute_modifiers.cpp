/*
 * Walks the text once, carrying the mode set by the last sign, and sets or clears one attribute
 * bit per known letter.
 */
#include "filelist/attribute_modifiers.h"

#include "qv/fileapi.h"

namespace {

enum class Mode { None, Add, Remove };

uint32_t BitOfLetter(char16_t lower) {
  switch (lower) {
    case u'a': return FILE_ATTRIBUTE_ARCHIVE;
    case u'h': return FILE_ATTRIBUTE_HIDDEN;
    case u'r': return FILE_ATTRIBUTE_READONLY;
    case u's': return FILE_ATTRIBUTE_SYSTEM;
    default: return 0;
  }
}

}  // namespace

uint32_t ApplyAttributeModifiers(uint32_t attributes, const char16_t* modifiers) {
  if (modifiers == nullptr) return attributes;
  Mode mode = Mode::None;
  for (const char16_t* p = modifiers; *p != 0; ++p) {
    const char16_t c = *p;
    if (c == u'+') {
      mode = Mode::Add;
    } else if (c == u'-') {
      mode = Mode::Remove;
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      const uint32_t bit = BitOfLetter(c >= u'a' ? c : static_cast<char16_t>(c - u'A' + u'a'));
      // An unknown letter gives bit 0, so neither line changes anything and the mode lives on:
      // "+xh" still sets hidden. Before a first sign the mode is None and known letters do nothing
      // either.
      if (mode == Mode::Add) attributes |= bit;
      if (mode == Mode::Remove) attributes &= ~bit;
    } else {
      // Anything else (a space, a comma) ends the current mode.
      mode = Mode::None;
    }
  }
  return attributes;
}
