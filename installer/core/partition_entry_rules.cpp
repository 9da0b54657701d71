#include "partition_entry_rules.h"

#include <algorithm>

#include <QStringList>

#include "ansi_text.h"

namespace {

// The most characters of a volume name that the library keeps.
constexpr qsizetype kLabelLimit = 31;
// The most characters of one file or folder name on the card.
constexpr qsizetype kEntryNameLimit = 255;

bool IsRefusedCharacter(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 0x80) return false;
  if (u < 0x20 || u == 0x7F) return true;
  return QStringView(u"\"*/:<>?\\|").contains(c);
}

bool IsBlankOrDot(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); }

// One file or folder name as the library receives it.
bool IsEntryName(QStringView name) {
  return !name.isEmpty() && name.size() <= kEntryNameLimit &&
         std::none_of(name.begin(), name.end(), IsRefusedCharacter) && !IsBlankOrDot(name.front()) &&
         !IsBlankOrDot(name.back());
}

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

QString CompleteTargetFolder(const QString& typed, const QString& dataFolder) {
  if (typed.isEmpty()) return dataFolder.isEmpty() ? QString() : QStringLiteral("\\");
  QString folder = typed;
  if (!folder.startsWith(QLatin1Char('\\'))) folder.prepend(QLatin1Char('\\'));
  if (!folder.endsWith(QLatin1Char('\\'))) folder.append(QLatin1Char('\\'));
  return folder;
}

bool TargetFolderFitsOnTheCard(const QString& folder) {
  // A NUL would end the library's file list inside the entry.
  if (folder.contains(QChar(0))) return false;
  // Without a "\" at its end the list entry would name a file, not a folder.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\'))) return false;
  const QStringList way = TargetFolderNames(folder);
  return std::all_of(way.begin(), way.end(), [](const QString& name) { return IsEntryName(name); });
}

QStringList TargetFolderNames(const QString& folder) {
  const QString path = AnsiToText(TextToAnsi(folder));
  QStringList names = path.split(QLatin1Char('\\'));
  names.removeLast();  // after the last "\"
  if (!names.isEmpty() && names.front().isEmpty()) names.removeFirst();  // the root
  QStringList way;
  for (const QString& name : names) {
    if (name == QLatin1String(".")) continue;
    if (name == QLatin1String("..")) {
      if (!way.isEmpty()) way.removeLast();
      continue;
    }
    way.append(name);
  }
  return way;
}

bool EntryNameFitsOnTheCard(const QString& name) { return IsEntryName(AnsiToText(TextToAnsi(name))); }
