/*
 * Chooses between the emulated and the real machine by environment variables and looks disks up in
 * the chosen list. The choice and the list are made afresh on each call, so no state is kept
 * between calls.
 */
#include "disk_table.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "qv/winerror.h"
#include "qv/owned.h"

namespace qvp {

std::vector<DiskEntry> ListEmulatedDisks(const std::string& folder);
std::vector<DiskEntry> ListRealDisks();

// An empty result means the real machine. The emulated-only check must come before that return,
// since callers would go on to the host's disks.
std::string EmulatedMachineFolder() {
  const char* folder = std::getenv("QVPLAT_MACHINE");
  if (folder != nullptr && *folder != '\0') return folder;
  const char* emulatedOnly = std::getenv("QVPLAT_EMULATED_ONLY");
  if (emulatedOnly != nullptr && *emulatedOnly != '\0') {
    std::fputs("qvplatform: QVPLAT_EMULATED_ONLY is set but QVPLAT_MACHINE names no machine; "
               "refusing to reach the host's disks and registry\n", stderr);
    std::abort();
  }
  return "";
}

std::vector<DiskEntry> ListDisks() {
  const std::string folder = EmulatedMachineFolder();
  return folder.empty() ? ListRealDisks() : ListEmulatedDisks(folder);
}

bool FindDisk(unsigned number, DiskEntry& disk) {
  for (auto& entry : ListDisks()) {
    if (entry.number == number) {
      // Moving is fine because the list is a temporary of this call. On failure disk is left
      // untouched.
      disk = std::move(entry);
      return true;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

// Best effort: the real machine gets no log, and a failed open or write is ignored.
void RecordMachineEvent(const std::string& line) {
  const std::string folder = EmulatedMachineFolder();
  if (folder.empty()) return;
  const std::string path = folder + "/events.log";
  const OwnedFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return;
  const std::string text = line + "\n";
  // One write per line keeps lines whole when processes share the log.
  [[maybe_unused]] const ssize_t written = write(fd.Get(), text.data(), text.size());
}

uint64_t CylindersForSize(uint64_t size, uint32_t heads, uint32_t sectorsPerTrack,
                          uint32_t bytesPerSector) {
  // Widened first so the product is computed in 64 bits. With 255 heads, 63 sectors and 512 bytes
  // a cylinder is 8225280 bytes, so 100000000 bytes give 12, the remainder dropped. A zero factor
  // gives 0 instead of a division by zero.
  const uint64_t cylinderBytes = uint64_t{heads} * sectorsPerTrack * bytesPerSector;
  return cylinderBytes ? size / cylinderBytes : 0;
}

}  // namespace qvp
