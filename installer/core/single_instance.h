// One installer per user on a machine: the first copy holds an exclusive lock on a file in the
// user's runtime folder for as long as it runs.
#pragma once
#include <QString>

inline const QString kInstanceLockName = QStringLiteral("QvVelmarOSInstaller.lock");

// True when this process holds the lock (taken now or earlier); false when another process of the
// same user holds it. A lock that cannot be set up at all does not keep the program from running.
bool ClaimSingleInstance();
// The lock file's path (in $XDG_RUNTIME_DIR, or Qt's runtime folder for the user).
QString InstanceLockPath();
