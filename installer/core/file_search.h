// Looks for files the way the installer's checks do: a name (wildcards allowed in its last part)
// is found only by ordinary entries; hidden and system entries never count.
#pragma once
#include <QString>

// True when a search for `name` finds an ordinary file (read-only and archive files count), or
// also a folder when `includeFolders` is set. An empty name finds nothing.
bool SearchFinds(const QString& name, bool includeFolders);
