/*
 * Feeds tables of texts to the converter and compares the value, or the number and description of
 * the error thrown. Accepted texts, texts that are no number and values out of range have a test
 * of their own.
 */
#include <gtest/gtest.h>

#include "runtime_error.h"
#include "whole_number.h"

namespace {

struct NumberCase {
  const char* text;
  int32_t expected;
};

TEST(ConvertToWholeNumber, RoundsHalvesToTheEvenNeighbour) {
  // For "-2.5" the floor is -3 with a fraction of 0.5; -3 is odd, so the result is -2. "1e-400" is
  // too small for a double and becomes 0.
  const NumberCase cases[] = {
      {"0", 0},           {"1", 1},           {"-7", -7},         {"+3", 3},
      {" 42 ", 42},       {"1.2", 1},         {"1.5", 2},         {"2.5", 2},
      {"3.5", 4},         {"0.5", 0},         {"-0.5", 0},        {"-1.5", -2},
      {"-2.5", -2},       {"2.51", 3},        {".5", 0},          {"7.", 7},
      {"1e3", 1000},      {"2.5E1", 25},      {"1e-400", 0},      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},             {"2147483647.4", 2147483647},
      {"-2147483648.5", INT32_MIN},           {"0017", 17},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(ConvertToWholeNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(ConvertToWholeNumber, TextThatIsNoNumberIsATypeMismatch) {
  // A tab is not accepted as a blank, and "1e" lacks exponent digits.
  for (const char* text : {"", " ", "abc", "1a", "1,5", "--1", "1e", ".", "+", "1 2", "\t1", "0x10"}) {
    try {
      ConvertToWholeNumber(QString::fromLatin1(text));
      ADD_FAILURE() << "no failure for \"" << text << "\"";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), kErrTypeMismatch) << text;
      EXPECT_EQ(e.Description(), QStringLiteral("Type mismatch"));
    }
  }
}

TEST(ConvertToWholeNumber, ValuesBeyond32BitsOverflow) {
  // "2147483647.5" is a tie whose even neighbour, 2147483648, no longer fits.
  for (const char* text : {"2147483648", "2147483647.5", "-2147483649", "1e10", "1e400",
                           "99999999999999999999999999"}) {
    try {
      ConvertToWholeNumber(QString::fromLatin1(text));
      ADD_FAILURE() << "no failure for " << text;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), kErrOverflow) << text;
      EXPECT_EQ(e.Description(), QStringLiteral("Overflow"));
    }
  }
}

}  // namespace
