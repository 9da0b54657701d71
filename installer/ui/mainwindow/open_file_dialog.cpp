/*
 * Shows Qt's file dialogs to callers that speak Windows paths and pipe-separated filters. Start
 * folder and filter are translated on the way in, the chosen path on the way out. An answer
 * function held in a file-wide variable, once set, replaces the dialog and both translations.
 */
#include "open_file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "ansi_text.h"
#include "qv/fileapi.h"

namespace {

OpenFileDialogAnswer testAnswer;
SaveFileDialogAnswer testSaveAnswer;

// "Text (*.x)|*.x" becomes Qt's "Text (*.x)".
QString QtFilter(const QString& filter) {
  // "Text (*.x)|*.x" splits into two parts; the text before "(" is kept and the second part goes
  // into new parentheses. A last part without a partner is dropped, so an empty filter gives an
  // empty result.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters.append(parts[i].trimmed().section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") +
                   parts[i + 1].trimmed() + QLatin1Char(')'));
  return filters.join(QStringLiteral(";;"));
}

// The chosen Linux path in the Windows form; "" stays "" (cancelled).
QString HostPathOf(const QString& chosen) {
  if (chosen.isEmpty()) return QString();
  return AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(chosen.toStdString())));
}

}  // namespace

void SetOpenFileDialogAnswer(OpenFileDialogAnswer answer) { testAnswer = std::move(answer); }

QString ShowOpenFileDialog(QWidget* owner, const QString& initialDir, const QString& title,
                           const QString& filter) {
  // The answer gets the filter untranslated and its result is returned as it is, so it must supply
  // the Windows form itself. An empty function brings the real dialog back.
  if (testAnswer) return testAnswer(initialDir, title, filter);
  std::string start;
  if (initialDir.isEmpty() || !qvp::HostPathToLinux(TextToAnsi(initialDir).toStdString(), start))
    start.clear();
  const QString chosen = QFileDialog::getOpenFileName(owner, title, QString::fromStdString(start),
                                                      QtFilter(filter));
  return HostPathOf(chosen);
}

void SetSaveFileDialogAnswer(SaveFileDialogAnswer answer) { testSaveAnswer = std::move(answer); }

QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter) {
  if (testSaveAnswer) return testSaveAnswer(title, filter);
  // Qt's save dialog asks before it hands back an existing file.
  return HostPathOf(QFileDialog::getSaveFileName(owner, title, QString(), QtFilter(filter)));
}
