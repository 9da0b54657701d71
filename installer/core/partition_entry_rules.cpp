#include "partition_entry_rules.h"

#include <algorithm>

#include "ansi_text.h"

namespace {

// The most characters of a volume name that the library keeps.
constexpr qsizetype kLabelLimit = 31;

bool IsRefusedCharacter(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return false;
  if (u < 0x20 || u == 0x7F) return true;
  return QStringView(u"\"*/:<>?\\|").contains(c);
}

bool IsBlankOrDot(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); }

}  // namespace

VolumeNameFault FindVolumeNameFault(const QString& name) {
  if (name.isEmpty()) return VolumeNameFault::Empty;
  if (name.contains(QChar(0))) return VolumeNameFault::RefusedCharacter;
  const QString label = AnsiToText(TextToAnsi(name)).left(kLabelLimit);
  const auto refused = [](QStringView text) { return std::any_of(text.begin(), text.end(), IsRefusedCharacter); };
  if (refused(label)) {
    // What was not typed came from the code page's default character.
    return refused(QStringView(name).left(kLabelLimit)) ? VolumeNameFault::RefusedCharacter
                                                         : VolumeNameFault::NotInCodePage;
  }
  if (IsBlankOrDot(label.front()) || IsBlankOrDot(label.back())) return VolumeNameFault::BlankOrDotAtEdge;
  return VolumeNameFault::None;
}

bool FitsIntoFileList(const QString& folder) {
  return !folder.contains(QLatin1Char('|')) && !folder.contains(QLatin1Char('/'));
}
