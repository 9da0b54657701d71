// The open-file dialog of the main window's file buttons: starts in the folder of the box's text,
// returns the chosen file's full path in the Windows form, or "" when the operator cancels.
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
