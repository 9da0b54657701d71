// An emulated machine for the drive scan: a fixed SATA disk (0; the system disk when asked, whose
// volumes can never be locked, which costs the scan the library's lock retries), a FAT16 card
// "CARDVOL" (1), a blank card (2) and a card beyond the scanned disk numbers (40). The disk image
// library is registered in the machine's registry separately.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <string>

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "register_com_server.h"
#include "testing/emulated_machine.h"

namespace scantest {

inline constexpr uint64_t kCardSize = 64ull << 20;
inline constexpr uint64_t kBlankSize = 32ull << 20;
inline constexpr uint32_t kFirstSector = 2048;

inline QString HostForm(const std::string& linuxPath) {
  return AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(linuxPath)));
}

inline qvtest::EmulatedDiskSpec CardSpec(uint64_t size, const char* vendor, const char* product) {
  qvtest::EmulatedDiskSpec card;
  card.size = size;
  card.mediaType = 11;
  card.removable = true;
  card.busType = 7;
  card.vendor = std::string(vendor);
  card.product = std::string(product);
  return card;
}

// A FAT16 volume in partition 1 (type 0x06) that fills the disk behind the first MiB.
inline bool AddFatPartition(qvtest::EmulatedMachine& machine, unsigned disk, uint64_t size,
                            const char* label) {
  const uint32_t sectors = static_cast<uint32_t>(size / 512) - kFirstSector;
  machine.AddPartition(disk, 1, 0x06, kFirstSector, sectors);
  const std::string command = "mkfs.fat -F 16 --offset=" + std::to_string(kFirstSector) + " -n " +
                              label + " '" + machine.ImagePath(disk) + "' " +
                              std::to_string(sectors / 2) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline bool BuildScanMachine(qvtest::EmulatedMachine& machine, bool systemDisk) {
  qvtest::EmulatedDiskSpec system;
  system.size = kCardSize;
  system.mediaType = 12;
  system.busType = 11;
  system.vendor = std::string("QvEmu");
  system.product = std::string("System Disk");
  machine.AddDisk(0, system);
  if (systemDisk) machine.SetSystemDisk(0);
  machine.AddDisk(1, CardSpec(kCardSize, "SanDisk", "SDCFB-64"));
  machine.AddDisk(2, CardSpec(kBlankSize, "QvEmu", "Blank Card"));
  machine.AddDisk(40, CardSpec(kBlankSize, "QvEmu", "Far Card"));
  machine.AddPartition(40, 1, 0x06, kFirstSector, static_cast<uint32_t>(kBlankSize / 512) - kFirstSector);
  return AddFatPartition(machine, 0, kCardSize, "SYSTEM") &&
         AddFatPartition(machine, 1, kCardSize, "CARDVOL");
}

// Registers the program folder's disk image library into the machine's registry.
inline bool RegisterDiskImageLibrary() {
  return RegisterComServer(HostForm(QV_PROGRAM_FOLDER "/QvDiskImage.so"), VbTrue) == VbTrue;
}

}  // namespace scantest
