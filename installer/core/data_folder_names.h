// The names inside a data folder, judged before a write: the library's file list copy meets a name
// it refuses only after the card has been repartitioned and formatted.
#pragma once
#include <QString>

// The path of the first file or folder inside `folder` (which ends with "\"), at any depth, whose
// name the library's copy of the folder would refuse; empty when it takes every name. Walks the
// folder as the copy does: through the host's ANSI search, hidden and system entries included,
// entries the search marks offline left out, each folder once on the way down.
QString FindNameRefusedOnTheCard(const QString& folder);
