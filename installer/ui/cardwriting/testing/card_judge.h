// Judges a written card with outside tools: sfdisk for the table, fsck.fat -n and mtools on a copy
// of each volume's sectors, qemu booting the card into the stand-in loader.
#pragma once
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boot/testing/run_command.h"
#include "wholedisk/testing/card_checks.h"

namespace cardtest {

inline bool HaveOutsideTools() {
  return qvtest::HaveCardCheckers() && qvboottest::HaveProgram("mcopy") &&
         qvboottest::HaveProgram("qemu-system-i386");
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every entry of a volume (files and folders, hidden ones too) with its attribute letters
// (A, H, R, S in that order; "" for none), as mattrib lists them.
inline std::map<std::string, std::string> VolumeEntries(const std::string& volume, std::string& listing) {
  listing = qvtest::Mtools("mattrib", volume, "-/ ::").Output;
  std::map<std::string, std::string> entries;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("::/");
    if (at == std::string::npos || line.size() == at + 3) continue;
    std::string flags;
    for (char letter : {'A', 'H', 'R', 'S'})
      if (line.substr(0, at).find(letter) != std::string::npos) flags += letter;
    entries[line.substr(at + 2)] = flags;
  }
  return entries;
}

inline std::string VolumeFile(const std::string& volume, const std::string& path) {
  return qvtest::Mtools("mtype", volume, "'::" + path + "'").Output;
}

// Boots the disk in qemu; what the guest wrote to the debug console.
inline std::string BootConsole(const std::string& disk, const std::string& scratch) {
  const std::string console = scratch + "/boot.console";
  std::remove(console.c_str());
  const auto run = qvboottest::RunCommand(
      "timeout 60 qemu-system-i386 -m 32 -display none -serial none -monitor none -no-reboot"
      " -drive file='" + disk + "',format=raw,if=ide,snapshot=on -debugcon file:'" + console +
      "' -device isa-debug-exit,iobase=0xf4,iosize=0x04");
  std::string text = ReadWholeFile(console);
  if (run.ExitCode == 124) text += "[qemu timed out]";
  return text;
}

}  // namespace cardtest
