// The count of reasons the library must stay loaded: live objects and class factory locks.
#pragma once

void LockLibrary();
void UnlockLibrary();
// True when no object lives and no lock is held.
bool LibraryCanUnload();
