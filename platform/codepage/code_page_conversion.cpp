// MultiByteToWideChar / WideCharToMultiByte over the two single-byte pages and UTF-8.
#include <string.h>

#include <string>

#include "code_page_tables.h"
#include "qv/codepage.h"
#include "qv/winerror.h"

namespace {

using qvp::SingleByteCodePage;

constexpr char16_t kReplacement = 0xFFFD;

enum class PageKind { Windows1252, Oem437, Utf8, Unknown };

// The ANSI and OEM pages are fixed to 1252 and 437, whatever the system's locale.
PageKind ResolvePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case 3:  // CP_THREAD_ACP
    case 1252:
      return PageKind::Windows1252;
    case CP_OEMCP:
    case 437:
      return PageKind::Oem437;
    case CP_UTF8:
      return PageKind::Utf8;
    default:
      return PageKind::Unknown;
  }
}

// Every kind but Oem437 gives Windows-1252, Unknown included. The two Windows calls refuse an
// unknown page before they get here; ToWide and FromWide do not, so they treat it as Windows-1252.
SingleByteCodePage SingleBytePage(PageKind kind) {
  return kind == PageKind::Oem437 ? SingleByteCodePage::Oem437 : SingleByteCodePage::Windows1252;
}

// Above U+FFFF a code point becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// False on the first invalid sequence when strict; otherwise each bad byte becomes U+FFFD.
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. Without it an overlong form would pass: C0
    // AF decodes to 0x2F, which is below 0x80 and so is refused.
    char32_t minimum = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte without a lead byte, or F8 to FF, which start no sequence.
      extra = -1;
    }
    bool valid = extra > 0;
    if (valid) {
      for (int k = 1; k <= extra; ++k) {
        // A sequence cut off by the end of the input is invalid too; the bound is tested first so
        // that nothing past n is read.
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      if (strict) return false;
      out.push_back(kReplacement);
      // Skips only the lead byte, so the bytes after it are judged anew: a cut-off E2 82 gives two
      // U+FFFD.
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    // A high surrogate counts only with a low one right after it inside n: D83D DE00 joins to
    // U+1F600 and uses both units. A lone surrogate is written as U+FFFD and is not reported as an
    // error.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

// Each UTF-16 unit the page cannot show becomes one default character (no best-fit).
bool EncodeSingleBytes(SingleByteCodePage page, const char16_t* s, size_t n, char defaultChar,
                       std::string& out) {
  bool usedDefault = false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char byte;
    if (qvp::EncodeSingleByte(page, s[i], &byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      // Works per unit, so a surrogate pair gives two default characters.
      out.push_back(defaultChar);
      usedDefault = true;
    }
  }
  return usedDefault;
}

// A size of 0 asks for the length needed and writes nothing. A buffer that is too small is left
// untouched and the call fails. No NUL is added: the result has one only if the source length
// included it.
template <typename Unit>
int CopyOut(const std::basic_string<Unit>& result, Unit* dst, int dstSize) {
  if (dstSize == 0) return static_cast<int>(result.size());
  if (result.size() > static_cast<size_t>(dstSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, result.data(), result.size() * sizeof(Unit));
  return static_cast<int>(result.size());
}

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Windows-1252 case pairs beyond ASCII: the Latin-1 letters and the three in 0x8A..0x9F.
char UpperAnsi(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
  // 0xF7 is the division sign, which has no case; less 0x20 it would turn into the multiplication
  // sign 0xD7. The range stops at 0xFE because the capital of 0xFF is 0x9F, not 0xDF.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
  switch (c) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return static_cast<char>(c);
  }
}

char LowerAnsi(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 0x20);
  // 0xDF, the sharp s, lies outside the range and stays as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 0x20);
  switch (c) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return static_cast<char>(c);
  }
}

}  // namespace

extern "C" {

QVAPI int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst,
                              int cchWideChar) {
  PageKind kind = ResolvePage(codePage);
  // A null dst is allowed only with size 0, the length query.
  if (kind == PageKind::Unknown || src == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (dst == nullptr && cchWideChar != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the closing NUL is converted and counted, so "AB" returns 3; with a given length the
  // output ends without a NUL unless the source has one there.
  size_t n = cbMultiByte == -1 ? strlen(src) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  std::u16string result;
  result.reserve(n);
  if (kind == PageKind::Utf8) {
    // The strict flag acts on UTF-8 only; the single-byte pages ignore it.
    if (!DecodeUtf8(bytes, n, (flags & MB_ERR_INVALID_CHARS) != 0, result)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    for (size_t i = 0; i < n; ++i) result.push_back(qvp::DecodeSingleByte(SingleBytePage(kind), bytes[i]));
  }
  return CopyOut(result, dst, cchWideChar);
}

QVAPI int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int cchWideChar, LPSTR dst,
                              int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
  PageKind kind = ResolvePage(codePage);
  // UTF-8 takes no default character, so passing either of these pointers is an error.
  bool badDefaults = kind == PageKind::Utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr);
  if (kind == PageKind::Unknown || badDefaults || src == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (dst == nullptr && cbMultiByte != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cchWideChar == -1 ? WideLength(src) + 1 : static_cast<size_t>(cchWideChar);
  std::string result;
  result.reserve(n);
  if (kind == PageKind::Utf8) {
    EncodeUtf8(src, n, result);
  } else {
    char defaultChar = lpDefaultChar != nullptr ? lpDefaultChar[0] : '?';
    bool used = EncodeSingleBytes(SingleBytePage(kind), src, n, defaultChar, result);
    // Set before the copy, so the caller also gets it from a length query or when the buffer is
    // too small.
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  return CopyOut(result, dst, cbMultiByte);
}

// Changes the text in place; each case pair is one byte to one byte, so the length stays the same.
QVAPI LPSTR CharUpperA(LPSTR text) {
  if (text == nullptr) return text;
  for (char* p = text; *p != 0; ++p) *p = UpperAnsi(static_cast<unsigned char>(*p));
  return text;
}

QVAPI LPSTR CharLowerA(LPSTR text) {
  if (text == nullptr) return text;
  for (char* p = text; *p != 0; ++p) *p = LowerAnsi(static_cast<unsigned char>(*p));
  return text;
}

}  // extern "C"

namespace qvp {

// Takes the length from the string, so NULs inside are kept, and never fails: invalid UTF-8 turns
// into U+FFFD.
QVAPI std::u16string ToWide(const std::string& text, UINT codePage) {
  std::u16string result;
  PageKind kind = ResolvePage(codePage);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (kind == PageKind::Utf8) {
    DecodeUtf8(bytes, text.size(), false, result);
  } else {
    for (unsigned char b : text) result.push_back(DecodeSingleByte(SingleBytePage(kind), b));
  }
  return result;
}

QVAPI std::string FromWide(const std::u16string& text, UINT codePage) {
  std::string result;
  PageKind kind = ResolvePage(codePage);
  if (kind == PageKind::Utf8) {
    EncodeUtf8(text.data(), text.size(), result);
  } else {
    EncodeSingleBytes(SingleBytePage(kind), text.data(), text.size(), '?', result);
  }
  return result;
}

// Goes through UTF-16: the byte E9 becomes U+00E9 and then C3 A9, so the result can be longer than
// the input.
QVAPI std::string AnsiToUtf8(const std::string& ansi) { return FromWide(ToWide(ansi, CP_ACP), CP_UTF8); }

QVAPI std::string Utf8ToAnsi(const std::string& utf8) { return FromWide(ToWide(utf8, CP_UTF8), CP_ACP); }

}  // namespace qvp
