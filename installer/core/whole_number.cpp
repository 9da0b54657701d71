#include "whole_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "runtime_error.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts: blanks, an optional sign, digits with an optional decimal point (at least one digit),
// an optional exponent, blanks. Returns the text without blanks and sign, or false.
bool SplitNumericText(const std::string& text, bool& negative, std::string& body) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  size_t end = n;
  while (end > i && text[end - 1] == ' ') --end;
  negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t p = i;
  size_t digits = 0;
  while (p < end && IsDigit(text[p])) ++p, ++digits;
  if (p < end && text[p] == '.') {
    ++p;
    while (p < end && IsDigit(text[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < end && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < end && (text[p] == '+' || text[p] == '-')) ++p;
    size_t expDigits = 0;
    while (p < end && IsDigit(text[p])) ++p, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (p != end) return false;
  body = text.substr(i, end - i);
  return true;
}

}  // namespace

double RoundHalfToEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction > 0.5) return lower + 1.0;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

int32_t ConvertToWholeNumber(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() > 0x7F) throw TypeMismatchError();
  }
  const std::string ascii = text.toStdString();
  bool negative = false;
  std::string body;
  if (!SplitNumericText(ascii, negative, body)) throw TypeMismatchError();
  // from_chars does not take a leading point; the C locale's strtod would depend on the user's.
  if (body[0] == '.') body.insert(body.begin(), '0');
  double value = 0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small to show is zero; too large cannot fit in any case.
    const size_t exponent = body.find_first_of("eE");
    const bool tiny = exponent != std::string::npos && body[exponent + 1] == '-';
    if (!tiny) throw OverflowError();
    value = 0;
  } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
    throw TypeMismatchError();
  }
  if (negative) value = -value;
  const double rounded = RoundHalfToEven(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw OverflowError();
  return static_cast<int32_t>(rounded);
}
