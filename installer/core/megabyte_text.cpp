#include "megabyte_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "global_functions.h"
#include "whole_number.h"

namespace {

constexpr int64_t kFixedPointScale = 10000;

// num / den rounded to the nearest whole number, an exact half to the even neighbour; den > 0.
__int128 DivideRoundingHalfToEven(__int128 num, __int128 den) {
  __int128 quotient = num / den;
  __int128 remainder = num % den;
  if (remainder < 0) {
    remainder += den;
    --quotient;
  }
  if (2 * remainder > den || (2 * remainder == den && quotient % 2 != 0)) ++quotient;
  return quotient;
}

// The text's number times 10^4, exactly, rounded half to even; false when it does not fit.
bool ScaledByTenThousand(const QString& text, __int128& scaled) {
  const QLocale locale;
  QString plain = text.trimmed();
  plain.remove(locale.groupSeparator());
  plain.replace(locale.decimalPoint(), QStringLiteral("."));
  bool negative = false;
  int i = 0;
  if (i < plain.size() && (plain[i] == QLatin1Char('-') || plain[i] == QLatin1Char('+')))
    negative = plain[i++] == QLatin1Char('-');
  QString digits;
  int fractionDigits = 0;
  bool inFraction = false;
  for (; i < plain.size(); ++i) {
    const QChar c = plain[i];
    if (c.isDigit()) {
      digits += c;
      if (inFraction) ++fractionDigits;
    } else if (c == QLatin1Char('.') && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  int exponent = 0;
  if (i < plain.size()) {
    if (plain[i] != QLatin1Char('e') && plain[i] != QLatin1Char('E')) return false;
    bool ok = false;
    exponent = plain.mid(i + 1).toInt(&ok);
    if (!ok) return false;
  }
  while (!digits.isEmpty() && digits[0] == QLatin1Char('0')) digits.remove(0, 1);
  if (digits.isEmpty()) {
    scaled = 0;
    return true;
  }
  const int64_t shift = int64_t{exponent} - fractionDigits + 4;
  const int64_t kept = digits.size() + std::min<int64_t>(shift, 0);
  // Far beyond any size that fits; the checks of the caller need no more digits than this.
  if (kept + std::max<int64_t>(shift, 0) > 30) return false;
  __int128 value = 0;
  for (int64_t d = 0; d < kept; ++d) value = value * 10 + digits[static_cast<int>(d)].digitValue();
  for (int64_t z = 0; z < shift; ++z) value *= 10;
  if (kept < digits.size()) {
    // Digits below the fourth decimal decide the rounding.
    const QString rest = digits.mid(static_cast<int>(std::max<int64_t>(kept, 0)));
    const int first = kept >= 0 ? rest[0].digitValue() : 0;
    const bool beyondHalf = rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (kept >= 0 && (first > 5 || (first == 5 && (beyondHalf || value % 2 != 0)))) ++value;
  }
  scaled = negative ? -value : value;
  return true;
}

}  // namespace

bool ReadRegionalNumber(const QString& text, double& value) {
  bool ok = false;
  const double number = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(number)) return false;
  value = number;
  return true;
}

int64_t MBTextToBytes(const QString& text) {
  double megabytes = 0;
  __int128 scaled = 0;
  if (!ReadRegionalNumber(text, megabytes) || !ScaledByTenThousand(text, scaled)) return 0;
  // The fixed-point number itself must fit, and so must the product.
  if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min()) return 0;
  const __int128 product = scaled * kBytesPerMB;
  if (product > std::numeric_limits<int64_t>::max() || product < std::numeric_limits<int64_t>::min()) return 0;
  return static_cast<int64_t>(DivideRoundingHalfToEven(product, kFixedPointScale));
}
