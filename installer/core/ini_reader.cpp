#include "ini_reader.h"

#include <QByteArray>
#include <QList>

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "text_file.h"

namespace {

bool StartsWithIgnoringCase(const QString& line, const QString& prefix) {
  return QString::compare(line.left(prefix.size()), prefix, Qt::CaseInsensitive) == 0;
}

QString HeaderOf(const QString& section) { return QLatin1Char('[') + section + QLatin1Char(']'); }

// The value of a key line: the text after the last separator, TAB rules applied. False when the
// value is empty before the TAB rules.
bool ValueOfKeyLine(const QString& line, const QString& separator, QString& value) {
  const qsizetype at =
      separator.isEmpty() ? -1 : line.lastIndexOf(separator, -1, Qt::CaseInsensitive);
  value = TrimSpaces(at < 0 ? line : line.mid(at + separator.size()));
  if (value.isEmpty()) return false;
  // A TAB ends the value, after any TABs that lead it (a value of TABs alone gives "").
  qsizetype start = 0;
  while (start < value.size() && value[start] == QLatin1Char('\t')) ++start;
  if (start == value.size()) start = value.size() - 1;
  const qsizetype tab = value.indexOf(QLatin1Char('\t'), start);
  value = TrimSpaces(tab < 0 ? value.mid(start) : value.mid(start, tab - start));
  return true;
}

DWORD ErrorOrFailure(DWORD error) { return error != 0 ? error : ERROR_GEN_FAILURE; }

// The settings file's lines with key strKey set to keyLine in section header (case-sensitive).
// Lines that stay are copied byte for byte.
QList<QByteArray> LinesWithKey(const QList<QByteArray>& rawLines, const QString& header,
                               const QString& strKey, const QByteArray& keyLine) {
  QList<QByteArray> out;
  const qsizetype n = rawLines.size();
  qsizetype i = 0;
  bool headerFound = false;
  while (i < n && !headerFound) {
    headerFound = AnsiToText(rawLines[i]).startsWith(header);
    out.append(rawLines[i++]);
  }
  if (!headerFound) {
    out.append(QByteArray());
    out.append(TextToAnsi(header));
    out.append(keyLine);
    return out;
  }
  bool placed = false;
  while (i < n && !placed) {
    const QString line = AnsiToText(rawLines[i]);
    if (line.startsWith(strKey)) {
      ++i;  // the old key line gives way to the new one
      placed = true;
    } else if (line.startsWith(QLatin1Char('['))) {
      placed = true;
    } else {
      out.append(rawLines[i++]);
    }
  }
  out.append(keyLine);
  while (i < n) out.append(rawLines[i++]);
  return out;
}

// Across file systems the new content is copied beside the settings file first and renamed over
// it there, so that the file is still replaced in one step. False when that cannot be done.
bool ReplaceThroughCopyBeside(const char* tempFile, const char* fileName) {
  const QByteArray name(fileName);
  const qsizetype slash = qMax(name.lastIndexOf('\\'), name.lastIndexOf('/'));
  if (slash < 0) return false;
  char beside[MAX_PATH + 1] = {};
  if (GetTempFileNameA(name.left(slash + 1).constData(), "QvIniReader", 0, beside) == 0) return false;
  if (CopyFileA(tempFile, beside, FALSE) && MoveFileExA(beside, fileName, MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFileA(beside);
  return false;
}

// Writes content to the (already created) temporary file and puts it in place of the settings
// file in one step; where even that fails it is copied over the old file, so that a failure never
// leaves the program without its settings.
DWORD ReplaceThroughTemporaryFile(const char* tempFile, const char* fileName,
                                  const QByteArray& content) {
  if (const DWORD error = WriteWholeFile(AnsiToText(tempFile), content)) return error;
  if (MoveFileExA(tempFile, fileName, MOVEFILE_REPLACE_EXISTING)) return 0;
  if (!ReplaceThroughCopyBeside(tempFile, fileName) && !CopyFileA(tempFile, fileName, FALSE))
    return ErrorOrFailure(GetLastError());
  DeleteFileA(tempFile);
  return 0;
}

}  // namespace

QString TrimSpaces(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start] == QLatin1Char(' ')) ++start;
  while (end > start && text[end - 1] == QLatin1Char(' ')) --end;
  return text.mid(start, end - start);
}

void clsIniReader::SetSeparator(const QString& strSeparator) {
  separator_ = TrimSpaces(strSeparator);
}

int32_t clsIniReader::ReadKey(const QString& strFileName, const QString& strSection,
                              const QString& strKey, QString& strResult) const {
  const QString header = strSection.isEmpty() ? QString() : HeaderOf(strSection);
  const DWORD attributes = GetFileAttributesA(TextToAnsi(strFileName).constData());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    strResult.clear();
    return kNoFile;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return kNotAnOrdinaryFile;

  QByteArray content;
  if (const DWORD error = ReadWholeFile(strFileName, content)) {
    // A FIFO, a device or a link to one lists like a file, but the system opens none of them.
    if (error == ERROR_CANT_ACCESS_FILE) return kNotAnOrdinaryFile;
    strResult.clear();
    return kOtherFailure;
  }
  const QList<QByteArray> lines = SplitIntoLines(content);
  qsizetype i = 0;
  const qsizetype n = lines.size();
  while (i < n && !StartsWithIgnoringCase(AnsiToText(lines[i]), header)) ++i;
  if (i == n) {
    strResult.clear();
    return kEndOfFile;
  }
  for (++i; i < n; ++i) {
    const QString line = AnsiToText(lines[i]);
    if (StartsWithIgnoringCase(line, strKey)) {
      QString value;
      if (!ValueOfKeyLine(line, separator_, value)) {
        strResult.clear();
        return kOtherFailure;
      }
      strResult = value;
      return kKeyFound;
    }
    if (line.startsWith(QLatin1Char('['))) {
      strResult.clear();
      return kKeyNotInSection;
    }
  }
  strResult.clear();
  return kEndOfFile;
}

int32_t clsIniReader::WriteKey(const QString& strFileName, const QString& strSection,
                               const QString& strKey, const QString& strValue) const {
  return WriteKeys(strFileName, {IniKeyValue{strSection, strKey, strValue}});
}

int32_t clsIniReader::WriteKeys(const QString& strFileName, const QList<IniKeyValue>& keys) const {
  if (keys.isEmpty()) return 0;
  const QByteArray fileName = TextToAnsi(strFileName);
  const QByteArray crlf("\r\n");

  QList<QByteArray> lines;
  qsizetype first = 0;
  const DWORD attributes = GetFileAttributesA(fileName.constData());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return ErrorOrFailure(error);
    // A new file starts with the first key's section, without the empty line before it.
    lines = {TextToAnsi(HeaderOf(keys[0].section)),
             TextToAnsi(keys[0].key + separator_ + keys[0].value)};
    first = 1;
  } else {
    QByteArray content;
    if (const DWORD error = ReadWholeFile(strFileName, content)) return static_cast<int32_t>(error);
    lines = SplitIntoLines(content);
  }
  for (qsizetype k = first; k < keys.size(); ++k) {
    const IniKeyValue& key = keys[k];
    lines = LinesWithKey(lines, HeaderOf(key.section), key.key,
                         TextToAnsi(key.key + separator_ + key.value));
  }
  QByteArray rewritten;
  for (const QByteArray& line : lines) rewritten += line + crlf;

  const bool isNew = attributes == INVALID_FILE_ATTRIBUTES;
  // A read-only settings file stays as it is, as Windows refuses to delete it.
  if (!isNew && (attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  char tempFolder[MAX_PATH + 1] = {};
  char tempFile[MAX_PATH + 1] = {};
  const DWORD folderLength = GetTempPathA(sizeof tempFolder, tempFolder);
  if (folderLength == 0 || folderLength > MAX_PATH ||
      GetTempFileNameA(tempFolder, "QvIniReader", 0, tempFile) == 0) {
    const DWORD error = ErrorOrFailure(GetLastError());
    // Without a temporary file a new file is still written: there are no settings to lose yet.
    if (isNew) return static_cast<int32_t>(WriteWholeFile(strFileName, rewritten));
    return static_cast<int32_t>(error);
  }
  const DWORD result = ReplaceThroughTemporaryFile(tempFile, fileName.constData(), rewritten);
  // Whatever failed, no copy of the settings stays behind in the temporary folder.
  if (result != 0) DeleteFileA(tempFile);
  return static_cast<int32_t>(result);
}

QString clsIniReader::ParseCommaSeparatedValues(int16_t intValueIndex, const QString& strValues) {
  if (strValues.isEmpty() || intValueIndex < 1) return QString();
  // Positions are 1-based, as the field rules are stated; the first search starts at position 2,
  // so a comma in the first position does not separate.
  const qsizetype length = strValues.size();
  qsizetype start = 1;
  qsizetype end = 1;
  for (int16_t i = 0; i < intValueIndex; ++i) {
    start = end;
    const qsizetype from = end + 1;
    const qsizetype comma = from <= length ? strValues.indexOf(QLatin1Char(','), from - 1) : -1;
    end = comma < 0 ? length + 1 : comma + 1;
  }
  if (start == end) return QString();
  if (start == 1) return TrimSpaces(strValues.mid(0, end - 1));
  return TrimSpaces(strValues.mid(start, end - start - 1));
}
