/*
 * Checks WideString through both its ANSI and its UTF-16 view, and in places through the capacity
 * of its text block. The capacity tells the two ways of allocating apart: assigning takes just the
 * bytes needed, appending rounds up to whole KiB. Several expectations depend on the ANSI code
 * page in use.
 */
#include "core/wide_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the text into a standard string, so that comparisons are by content and not by pointer.
std::u16string Wide(WideString& text) { return text.GetWide(); }

TEST(WideString, NeverAssignedIsEmptyWithSharedEmptyTexts) {
  WideString text;
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.Length(), 0u);
  ASSERT_NE(text.GetAnsi(), nullptr);
  EXPECT_STREQ(text.GetAnsi(), "");
  ASSERT_NE(text.GetWide(), nullptr);
  EXPECT_EQ(text.GetWide()[0], 0);
  // The getters above must not have allocated a text block.
  EXPECT_EQ(text.TextBuffer().Data(), nullptr);
}

TEST(WideString, AssignedFromNullOrEmptyIsEmptyWithATwoByteBlock) {
  using Assign = bool (*)(WideString&);
  const Assign assigns[] = {
      [](WideString& t) { return t.AssignAnsi(nullptr); },
      [](WideString& t) { return t.AssignAnsi(""); },
      [](WideString& t) { return t.AssignWide(nullptr); },
      [](WideString& t) { return t.AssignWide(u""); },
  };
  for (Assign assign : assigns) {
    WideString text;
    ASSERT_TRUE(assign(text));
    EXPECT_TRUE(text.IsEmpty());
    // Two bytes are the UTF-16 terminator alone.
    EXPECT_EQ(text.TextBuffer().Capacity(), 2u);
    EXPECT_STREQ(text.GetAnsi(), "");
    EXPECT_EQ(Wide(text), u"");
  }
}

TEST(WideString, AnsiRoundTripsThroughTheAnsiCodePage) {
  const char* samples[] = {"NK.BIN", "C:\\home\\op\\os", "Caf\xE9 \x80 \xFF", "a"};
  for (const char* sample : samples) {
    WideString text;
    ASSERT_TRUE(text.AssignAnsi(sample));
    EXPECT_STREQ(text.GetAnsi(), sample);
    EXPECT_FALSE(text.IsEmpty());
  }
  WideString euro;
  ASSERT_TRUE(euro.AssignAnsi("\x80"));
  // 0x80 is the euro sign in Windows-1252, so this needs an ANSI code page with that mapping.
  EXPECT_EQ(Wide(euro), u"\u20AC");
}

TEST(WideString, CharacterOutsideTheCodePageBecomesDefaultCharacter) {
  WideString text;
  // Neither U+0416 nor U+4E2D is in the expected code page, and each turns into a single question
  // mark.
  ASSERT_TRUE(text.AssignWide(u"A\u0416B\u4E2D"));
  EXPECT_STREQ(text.GetAnsi(), "A?B?");
  EXPECT_EQ(Wide(text), u"A\u0416B\u4E2D");  // the text itself keeps them
}

TEST(WideString, AppendsAnsiAndWide) {
  WideString text;
  ASSERT_TRUE(text.AppendAnsi("C:\\"));  // appending to a never-assigned string assigns
  ASSERT_TRUE(text.AppendWide(u"dir"));
  ASSERT_TRUE(text.AppendAnsi(nullptr));
  ASSERT_TRUE(text.AppendWide(nullptr));
  ASSERT_TRUE(text.AppendAnsi("\\f\xE9"));
  EXPECT_EQ(Wide(text), u"C:\\dir\\f\u00E9");
  EXPECT_EQ(text.Length(), 9u);
  // Nine units and the terminator need 20 bytes, which GrowTo rounds up to 1 KiB.
  EXPECT_EQ(text.TextBuffer().Capacity(), 1024u);
}

TEST(WideString, LongAppendsKeepTheText) {
  WideString text;
  std::u16string expected;
  for (int i = 0; i < 700; ++i) {
    ASSERT_TRUE(text.AppendWide(u"ab"));
    ASSERT_TRUE(text.AppendAnsi("c"));
    expected += u"abc";
  }
  EXPECT_EQ(Wide(text), expected);
  // 2100 units and the terminator take 4202 bytes, so the block has grown several times by then.
  EXPECT_EQ(text.TextBuffer().Capacity() % 1024, 0u);
}

TEST(WideString, AppendsItself) {
  WideString text;
  ASSERT_TRUE(text.AssignWide(u"xy"));
  // The argument points into the block that is about to grow and whose terminator is about to be
  // overwritten.
  ASSERT_TRUE(text.AppendWide(text.GetWide()));
  EXPECT_EQ(Wide(text), u"xyxy");
}

TEST(WideString, GetAnsiFollowsChanges) {
  WideString text;
  ASSERT_TRUE(text.AssignAnsi("first"));
  EXPECT_STREQ(text.GetAnsi(), "first");
  ASSERT_TRUE(text.AssignWide(u"2nd"));
  EXPECT_STREQ(text.GetAnsi(), "2nd");
}

TEST(WideString, WideLengthCountsUnits) {
  EXPECT_EQ(WideLength(nullptr), 0u);
  EXPECT_EQ(WideLength(u""), 0u);
  // U+1F600 lies beyond 16 bits and takes a surrogate pair, so the length is 2 + 1.
  EXPECT_EQ(WideLength(u"\U0001F600x"), 3u);
}

}  // namespace
