// The program folder: the folder of the running executable, in the Windows form, without a
// trailing "\".
#pragma once
#include <QString>

QString AppPath();
// Tests and tools that run from another folder point the program at a program folder of theirs.
void SetAppPath(const QString& folder);
