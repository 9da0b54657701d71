// Reads and writes keys of the installer's settings file (ANSI text, sections and key lines).
// Matching is by prefix: a header matches a line that begins with it, a key a line that begins
// with the key; ReadKey ignores case, WriteKey does not.
#pragma once
#include <QList>
#include <QString>
#include <cstdint>

// One key for clsIniReader::WriteKeys.
struct IniKeyValue {
  QString section;
  QString key;
  QString value;
};

class clsIniReader {
 public:
  // Results of ReadKey.
  enum : int32_t {
    kKeyFound = 0,
    kEndOfFile = 1,
    kNoFile = 2,
    kKeyNotInSection = 3,
    kOtherFailure = 4,
    kNotAnOrdinaryFile = 5,
  };

  // strResult: the value on kKeyFound, "" on 1 to 4, unchanged on kNotAnOrdinaryFile.
  int32_t ReadKey(const QString& strFileName, const QString& strSection, const QString& strKey,
                  QString& strResult) const;
  // 0, or the Windows error code of the file operation that failed.
  int32_t WriteKey(const QString& strFileName, const QString& strSection, const QString& strKey,
                   const QString& strValue) const;
  // The keys set in their order in one rewrite: the file ends as WriteKey key by key leaves it.
  // 0, or the Windows error code of the file operation that failed (the file then stays as it was).
  int32_t WriteKeys(const QString& strFileName, const QList<IniKeyValue>& keys) const;
  // Field intValueIndex (1-based) of a comma-separated text, trimmed; "" when there is none.
  static QString ParseCommaSeparatedValues(int16_t intValueIndex, const QString& strValues);

  const QString& Separator() const { return separator_; }
  // Stores the text without its leading and trailing spaces.
  void SetSeparator(const QString& strSeparator);

 private:
  QString separator_ = QStringLiteral(":");
};

// Removes leading and trailing spaces (not TABs), as the settings syntax does.
QString TrimSpaces(const QString& text);
