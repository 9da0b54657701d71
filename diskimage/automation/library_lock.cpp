/*
 * Counts, in one atomic shared by threads, what keeps the library loaded.
 */
#include "automation/library_lock.h"

#include <atomic>

namespace {

std::atomic<long> libraryLocks{0};

}  // namespace

void LockLibrary() { ++libraryLocks; }

void UnlockLibrary() { --libraryLocks; }

bool LibraryCanUnload() { return libraryLocks.load() == 0; }
