// What a partition entry must be for the disk image library to put it onto the card. The library
// finds a bad entry only once the card has been repartitioned, so the installer refuses it before.
#pragma once
#include <QString>
#include <QStringList>

enum class VolumeNameFault {
  None,
  Empty,
  RefusedCharacter,   // a control character or one of " * / : < > ? \ |
  NotInCodePage,      // a character that the ANSI code page cannot show (the library gets "?")
  BlankOrDotAtEdge,   // begins or ends with a blank or a dot, or holds nothing else
};

// The library's answer for a volume name, judged as it receives the name: through the ANSI code
// page and cut to 31 characters. A NUL is refused, where the library would end the name there.
VolumeNameFault FindVolumeNameFault(const QString& name);

// False when the folder would change how the library's file list reads: "|" ends an entry, "/"
// ends its destination or its source.
bool FitsIntoFileList(const QString& folder);

// The target folder as the partition entry stores it: with a "\" at either end, or "\" alone when
// only a data folder is given.
QString CompleteTargetFolder(const QString& typed, const QString& dataFolder);

// The library's answer for a stored target folder: whether its file list copy can make every
// folder on the way on the card. Judged as the library receives the folder, through the ANSI code
// page and from the volume's root, with "." and ".." resolved first; each folder name left must
// then be 1 to 255 characters long, hold none of the characters refused in a volume name and not
// begin or end with a blank or a dot. Empty stands for the root; any other folder ends with "\".
bool TargetFolderFitsOnTheCard(const QString& folder);

// The folder names of a target folder from the volume's root, in the ANSI code page and with "."
// and ".." resolved, as the library walks them; empty for the root.
QStringList TargetFolderNames(const QString& folder);

// The library's answer for the name of a file or folder that its file list copy finds in a data
// folder, judged as the library receives it, through the ANSI code page: the same rule as for each
// folder name of a target folder. (A name the code page cannot show reaches the library with "?".)
bool EntryNameFitsOnTheCard(const QString& name);
