// The kind of a form's control under the name the forms runtime gives it ("Label", "CheckBox",
// "ButtonPlus", ...); the text translation decides by it which texts a control has.
#pragma once
#include <QObject>
#include <QString>

QString ControlTypeName(const QObject* control);
