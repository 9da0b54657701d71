/*
 * Moves whole files between disk and memory and cuts content into lines. The reader and the writer
 * open the path in its ANSI form, loop because one call may transfer just a part, and hand back 0
 * or a nonzero error code. The splitter works purely on bytes in memory.
 */
#include "text_file.h"

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "qv/owned.h"
#include "qv/winerror.h"

namespace {

// Callers take 0 as success, so a failure without an error code of its own becomes
// ERROR_GEN_FAILURE.
DWORD LastErrorOrFailure() {
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

}  // namespace

DWORD ReadWholeFile(const QString& path, QByteArray& content) {
  content.clear();
  qvp::OwnedHandle file(CreateFileA(TextToAnsi(path).constData(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return LastErrorOrFailure();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // A failure midway leaves the part read so far in content.
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return LastErrorOrFailure();
    if (got == 0) break;
    content.append(buffer, got);
  }
  return 0;
}

DWORD WriteWholeFile(const QString& path, const QByteArray& content) {
  qvp::OwnedHandle file(CreateFileA(TextToAnsi(path).constData(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return LastErrorOrFailure();
  qsizetype done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(content.size() - done, 1 << 20));
    if (!WriteFile(file.Get(), content.constData() + done, chunk, &written, nullptr))
      return LastErrorOrFailure();
    // Without progress the loop would never end.
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

QList<QByteArray> SplitIntoLines(const QByteArray& content) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  const qsizetype n = content.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (content[i] != '\r') continue;
    lines.append(content.mid(start, i - start));
    // In "a\r\nb" the CR at 1 ends "a"; skipping the LF makes the next line start at 3.
    if (i + 1 < n && content[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(content.mid(start));
  return lines;
}
