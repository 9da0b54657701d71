/*
 * Checks conversion between single-byte pages and UTF-16, the UTF-8 helpers beside it, and ANSI
 * case mapping. Where an independent answer exists the results are compared with iconv, and
 * elsewhere with literal bytes written into the tables. Most tests loop over a table of cases, so
 * a new rule is usually a new row. The tests share no data of their own; the size and UTF-8 tests
 * read the last error straight after the call that should have set it.
 */
#include <iconv.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "qv/codepage.h"
#include "qv/winerror.h"

namespace {

// The C library's own converter for one byte, as an outside reference; 0 when it has no mapping.
char16_t ReferenceDecode(const char* charset, unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte-order mark, which would spoil the size
  // check below.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  char out[4] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // One UTF-16 unit takes 2 of the 4 output bytes, so exactly 2 must be left.
  if (result == static_cast<size_t>(-1) || outLeft != 2) return 0;
  // The unsigned casts prevent sign extension. Byte 0x80 of CP1252 arrives as AC 20 and is joined
  // to 0x20AC.
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

struct PageCase {
  UINT codePage;
  const char* referenceCharset;
};

TEST(CodePage, EveryByteDecodesAsTheReferenceAndRoundTrips) {
  // The symbolic ANSI and OEM pages must behave exactly like 1252 and 437 given by number.
  const PageCase pages[] = {{CP_ACP, "CP1252"}, {CP_OEMCP, "IBM437"}, {1252, "CP1252"}, {437, "IBM437"}};
  for (const PageCase& page : pages) {
    // Without this probe a missing converter would look like a page with no mappings, since
    // ReferenceDecode returns 0 for both. The skip leaves the whole test, not just this page.
    if (iconv_t probe = iconv_open("UTF-16LE", page.referenceCharset); probe == reinterpret_cast<iconv_t>(-1)) {
      GTEST_SKIP() << "no " << page.referenceCharset << " converter in the C library";
    } else {
      iconv_close(probe);
    }
    for (int b = 1; b < 256; ++b) {
      char byte = static_cast<char>(b);
      WCHAR wide[2] = {};
      ASSERT_EQ(MultiByteToWideChar(page.codePage, 0, &byte, 1, wide, 2), 1);
      char16_t reference = ReferenceDecode(page.referenceCharset, static_cast<unsigned char>(b));
      // The five bytes Windows-1252 leaves open map to the control of the same value.
      char16_t expected = reference != 0 ? reference : static_cast<char16_t>(b);
      EXPECT_EQ(wide[0], expected) << "page " << page.codePage << " byte " << b;
      char back[2] = {};
      // Starts as TRUE so the check below proves that the call wrote FALSE.
      BOOL usedDefault = TRUE;
      ASSERT_EQ(WideCharToMultiByte(page.codePage, 0, wide, 1, back, 2, nullptr, &usedDefault), 1);
      EXPECT_EQ(back[0], byte);
      EXPECT_FALSE(usedDefault);
    }
  }
}

struct DefaultCase {
  UINT codePage;
  std::u16string text;
  const char* defaultChar;
  std::string expected;
  bool usedDefault;
};

TEST(CodePage, CharactersThePageCannotShowBecomeItsDefaultCharacter) {
  const DefaultCase cases[] = {
      {CP_ACP, u"A\u0100B", nullptr, "A?B", true},           // no best fit: A-macron is not "A"
      {CP_ACP, u"\u20AC\u00E9", nullptr, "\x80\xE9", false},
      {CP_ACP, u"\u03A3", "#", "#", true},                     // the caller's default character
      {CP_ACP, u"\U0001F600", nullptr, "??", true},            // one per UTF-16 unit
      {CP_OEMCP, u"\u00E9\u03A3\u2591", nullptr, "\x82\xE4\xB0", false},
      {CP_OEMCP, u"\u20AC\u00C0", nullptr, "??", true},       // 437 has neither
      {CP_OEMCP, u"\u00E0\u00C0", "_", "\x85_", true},
  };
  for (const DefaultCase& c : cases) {
    char out[16] = {};
    // Starts non-zero, so rows without a substitution also prove that the flag is written.
    BOOL used = -7;
    int n = WideCharToMultiByte(c.codePage, 0, c.text.data(), static_cast<int>(c.text.size()), out, sizeof out,
                                c.defaultChar, &used);
    // The source length is explicit, so no terminator is produced and n alone bounds the result.
    EXPECT_EQ(std::string(out, n), c.expected);
    EXPECT_EQ(used != 0, c.usedDefault);
    // FromWide has no default-character argument, so it can only match the rows that leave the
    // choice to the page.
    if (c.defaultChar == nullptr) {
      EXPECT_EQ(qvp::FromWide(c.text, c.codePage), c.expected);
    }
  }
}

TEST(CodePage, SizesTerminatorsAndErrorsFollowWindowsRules) {
  WCHAR wide[8];
  // -1: the terminator is converted and counted; size 0 asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 8), 3);
  // Clears the last error so that the code read below must come from the failing call.
  SetLastError(0);
  // Six letters and the terminator need 7 units, but only 3 are offered.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A source length of 0 is an error, unlike a destination size of 0, which is a size query.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"xy", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"xy", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "xy");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"xyz", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // UTF-8 takes no default character.
  BOOL used;
  // A non-null flag pointer is enough for the refusal, even though the default character is null.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, narrow, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, Utf8BoundaryAndInvalidInput) {
  EXPECT_EQ(qvp::AnsiToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(qvp::Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
  // Sigma is one UTF-16 unit and gives one "?"; the emoji is a surrogate pair and gives two.
  EXPECT_EQ(qvp::Utf8ToAnsi("\xCE\xA3-\xF0\x9F\x98\x80"), "?-??");  // no ANSI form
  EXPECT_EQ(qvp::ToWide("\xF0\x9F\x98\x80", CP_UTF8), std::u16string(u"\U0001F600"));
  // C0 cannot start a sequence and AF cannot stand alone, so each gets its own U+FFFD. The literal
  // is split because "b" would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(qvp::ToWide("a\xC0\xAF" "b", CP_UTF8), std::u16string(u"a\uFFFD\uFFFDb"));  // overlong
  WCHAR wide[8];
  // With this flag bad input fails the call instead of turning into U+FFFD.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(qvp::FromWide(u"\xD800x", CP_UTF8), "\xEF\xBF\xBDx");  // lone surrogate
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(qvp::Utf8ToAnsi(qvp::AnsiToUtf8(one)), one) << b;
  }
}

TEST(CodePage, AnsiCaseRules) {
  struct CaseCase {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const CaseCase cases[] = {
      {"abc XYZ 1", "ABC XYZ 1", "abc xyz 1"},
      {"\xE9\xE0\xFE", "\xC9\xC0\xDE", "\xE9\xE0\xFE"},
      {"\xF7\xD7\xDF\xB5", "\xF7\xD7\xDF\xB5", "\xF7\xD7\xDF\xB5"},  // division, times, sharp s, micro
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},
  };
  for (const CaseCase& c : cases) {
    // The case functions change the text in place, so each call gets its own copy.
    std::string up = c.text;
    std::string down = c.text;
    EXPECT_STREQ(CharUpperA(up.data()), c.upper);
    EXPECT_STREQ(CharLowerA(down.data()), c.lower);
    // Lowering the upper-case form must give the same text as lowering the original: 0xFF rises to
    // 0x9F, which must come back as 0xFF.
    std::string back = c.upper;
    CharLowerA(back.data());
    std::string lowered = c.text;
    CharLowerA(lowered.data());
    EXPECT_EQ(back, lowered);
  }
}

}  // namespace
