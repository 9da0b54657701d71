// The folder browser: opens with the start folder selected and returns the chosen folder's full
// path in the Windows form, or "" when the operator cancels.
#pragma once
#include <QString>

class QWidget;

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder);
