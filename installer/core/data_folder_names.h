// The entries inside a data folder, judged before a write: the library's file list copy meets a name
// it refuses, two names that become one entry, a link back up, or an entry it cannot reach only
// after the card has been repartitioned and formatted.
#pragma once
#include <QString>
#include <QStringList>

// What keeps a data folder from reaching the card whole.
struct DataFolderFault {
  enum Kind {
    None,
    RefusedName,         // `path`: a file or folder whose name the library refuses
    SameEntryOnTheCard,  // `path` and `otherPath`: two names of one folder that the card takes as one
    LinkBack,            // `path`: a link that leads back to a folder holding it
    FolderOverCardFile,  // `path`: a folder named as a file the write puts beside it first
    CannotBeCopied,      // `path`: a folder whose search fails (not searchable or readable, an
                         // entry's path too long for the host), or no file (a pipe, socket, device)
  };
  Kind kind = None;
  QString path;
  QString otherPath;
};

// The first fault inside `folder` (which ends with "\"), at any depth. Walks the folder as the
// library's copy does: through the host's ANSI search, hidden and system entries included, entries
// the search marks offline left out; names compared as the card compares them (without regard to
// case). `filesBeside` names the files that the write puts into the target folder before the data.
DataFolderFault FindDataFolderFault(const QString& folder, const QStringList& filesBeside = {});

// A name as the card finds it: two names with the same key are one entry there.
QString CardNameKey(const QString& name);
