// The file dialogs of the main window: the open-file dialog of its file buttons, which starts in
// the folder of the box's text and takes existing files only, and the save dialog of the imaging,
// which asks before an existing file is replaced. Both return the chosen file's full path in the
// Windows form, or "" when the operator cancels.
#pragma once
#include <QString>
#include <functional>

class QWidget;

// filter in the "description|pattern" form of the common file dialog.
QString ShowOpenFileDialog(QWidget* owner, const QString& initialDir, const QString& title,
                           const QString& filter);

// Tests answer the dialog in its place.
using OpenFileDialogAnswer =
    std::function<QString(const QString& initialDir, const QString& title, const QString& filter)>;
void SetOpenFileDialogAnswer(OpenFileDialogAnswer answer);

QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter);

using SaveFileDialogAnswer = std::function<QString(const QString& title, const QString& filter)>;
void SetSaveFileDialogAnswer(SaveFileDialogAnswer answer);
