/*
 * Builds a disposable folder of disk images and key=value text files and points environment
 * variables at it. The constructor makes the folder and registers it in a process-wide list;
 * AddDisk then creates an image with a description beside it, and WriteBytes, ReadBytes and
 * AddPartition open that image, so AddDisk has to come first. Machine settings collect in a map
 * that is written out whole after each change. On destruction the list decides which folder the
 * environment names next.
 */
#include "testing/emulated_machine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace qvtest {
namespace fs = std::filesystem;

namespace {
const char* kMachineVariable = "QVPLAT_MACHINE";
const char* kEmulatedOnlyVariable = "QVPLAT_EMULATED_ONLY";

// The machines alive in this process, oldest first, and the environment from before the first.
struct LiveMachines {
  // Held by constructor and destructor across both the list and the setenv calls, so the variables
  // and the list change together.
  std::mutex lock;
  // Points at the folder_ member of each machine; the addresses stay valid because machines cannot
  // be copied and take themselves out when destroyed.
  std::vector<const std::string*> folders;
  std::optional<std::string> machineBefore;
  std::optional<std::string> emulatedOnlyBefore;
};

LiveMachines& Live() {
  // Built during the first machine's constructor, so it is destroyed after that machine even when
  // the machine itself is static.
  static LiveMachines live;
  return live;
}

// Keeps an unset variable (nullopt) apart from one set to an empty text, so that Restore can unset
// the first and set the second.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

std::string TemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

void Fail(const std::string& what) { throw std::runtime_error("emulated machine: " + what); }

void PutLittleEndian32(uint8_t* at, uint32_t value) {
  // The lowest byte goes first whatever the host's byte order: 2048 (0x800) is stored as 00 08 00
  // 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

EmulatedMachine::EmulatedMachine() {
  std::string pattern = TemporaryRoot() + "/qv-machine-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("cannot create " + pattern);
  folder_ = pattern;
  fs::create_directories(folder_ + "/disks");
  // Written before the environment names the folder, so whoever follows the variable finds a
  // machine file there.
  WriteMachineFile();
  LiveMachines& live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  // Only the first live machine saves the variables; a nested one would save the values set by its
  // predecessor.
  if (live.folders.empty()) {
    live.machineBefore = Variable(kMachineVariable);
    live.emulatedOnlyBefore = Variable(kEmulatedOnlyVariable);
  }
  live.folders.push_back(&folder_);
  setenv(kMachineVariable, folder_.c_str(), 1);
  setenv(kEmulatedOnlyVariable, "1", 1);
}

EmulatedMachine::~EmulatedMachine() {
  {
    LiveMachines& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    // Found by address, not by position, since machines may end in any order: with A then B alive,
    // ending A leaves B named, and ending B first goes back to A.
    live.folders.erase(std::remove(live.folders.begin(), live.folders.end(), &folder_), live.folders.end());
    if (!live.folders.empty()) {
      setenv(kMachineVariable, live.folders.back()->c_str(), 1);
    } else {
      Restore(kMachineVariable, live.machineBefore);
      Restore(kEmulatedOnlyVariable, live.emulatedOnlyBefore);
    }
  }
  // The overload with an error code reports a failed removal without throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string EmulatedMachine::ImagePath(unsigned number) const {
  return folder_ + "/disks/disk" + std::to_string(number) + ".img";
}

std::string EmulatedMachine::DescriptionPath(unsigned number) const {
  return folder_ + "/disks/disk" + std::to_string(number) + ".txt";
}

std::string EmulatedMachine::AddDisk(unsigned number, const EmulatedDiskSpec& spec) {
  const std::string image = ImagePath(number);
  {
    // Truncating first drops the contents of a disk being replaced, so the resize below yields
    // nothing but zeros. The inner scope closes the stream before that.
    std::ofstream create(image, std::ios::binary | std::ios::trunc);
    if (!create) Fail("cannot create " + image);
  }
  fs::resize_file(image, spec.size);

  std::ofstream d(DescriptionPath(number), std::ios::trunc);
  d << "# emulated disk " << number << "\n";
  d << "media=" << spec.mediaType << "\n";
  d << "bus=" << spec.busType << "\n";
  d << "removable=" << (spec.removable ? 1 : 0) << "\n";
  if (spec.vendor) d << "vendor=" << *spec.vendor << "\n";
  if (spec.product) d << "product=" << *spec.product << "\n";
  if (spec.revision) d << "revision=" << *spec.revision << "\n";
  if (spec.serial) d << "serial=" << *spec.serial << "\n";
  d << "bytes_per_sector=" << spec.bytesPerSector << "\n";
  d << "heads=" << spec.heads << "\n";
  d << "sectors_per_track=" << spec.sectorsPerTrack << "\n";
  if (spec.cylinders) d << "cylinders=" << *spec.cylinders << "\n";
  d << "geometry_ex=" << (spec.geometryEx ? 1 : 0) << "\n";
  d << "geometry=" << (spec.geometry ? 1 : 0) << "\n";
  d << "storage_query=" << (spec.storageQuery ? 1 : 0) << "\n";
  d << "in_use=" << (spec.inUse ? 1 : 0) << "\n";
  d << "read_only=" << (spec.readOnly ? 1 : 0) << "\n";
  if (!d) Fail("cannot write the description of disk " + std::to_string(number));
  return image;
}

void EmulatedMachine::WriteBytes(unsigned disk, uint64_t offset, const void* data, size_t length) {
  const int fd = open(ImagePath(disk).c_str(), O_WRONLY);
  if (fd < 0) Fail("no image for disk " + std::to_string(disk));
  const ssize_t done = pwrite(fd, data, length, static_cast<off_t>(offset));
  close(fd);
  if (done != static_cast<ssize_t>(length)) Fail("short write into disk " + std::to_string(disk));
}

std::vector<uint8_t> EmulatedMachine::ReadBytes(unsigned disk, uint64_t offset,
                                                size_t length) const {
  std::vector<uint8_t> bytes(length);
  const int fd = open(ImagePath(disk).c_str(), O_RDONLY);
  if (fd < 0) Fail("no image for disk " + std::to_string(disk));
  const ssize_t done = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
  close(fd);
  // A read across the end of the image comes back shorter: 512 bytes asked for 100 bytes before
  // the end give 100. A failed read gives an empty vector.
  bytes.resize(done > 0 ? static_cast<size_t>(done) : 0);
  return bytes;
}

void EmulatedMachine::AddPartition(unsigned disk, int slot, uint8_t type, uint32_t startSector,
                                   uint32_t sectorCount) {
  if (slot < 1 || slot > 4) Fail("partition slot must be 1..4");
  // Only the type, start and length are filled in; the boot flag and the cylinder/head/sector
  // fields stay zero.
  uint8_t entry[16] = {};
  entry[4] = type;
  PutLittleEndian32(entry + 8, startSector);
  PutLittleEndian32(entry + 12, sectorCount);
  // Slot 3 lands at 446 + 32 = 478, and slot 4 ends at byte 509, right before the signature. Other
  // slots are left alone, so repeated calls build up a table.
  WriteBytes(disk, 0x1BE + 16 * (slot - 1), entry, sizeof entry);
  const uint8_t signature[2] = {0x55, 0xAA};
  WriteBytes(disk, 510, signature, 2);
}

void EmulatedMachine::SetSystemDisk(unsigned disk) {
  SetMachineKey("system_disk", std::to_string(disk));
}

void EmulatedMachine::SetManualLetters() { SetMachineKey("letters", "manual"); }

void EmulatedMachine::SetLetter(char letter, const std::string& value) {
  SetMachineKey(std::string("letter.") + letter, value);
}

void EmulatedMachine::SetVolume(char letter, const std::string& key, const std::string& value) {
  SetMachineKey(std::string("volume.") + letter + "." + key, value);
}

void EmulatedMachine::SetMachineKey(const std::string& key, const std::string& value) {
  // A repeated key replaces its earlier value, and the map keeps the other settings for the
  // rewrite.
  machineKeys_[key] = value;
  WriteMachineFile();
}

void EmulatedMachine::WriteMachineFile() const {
  std::ofstream m(folder_ + "/machine.txt", std::ios::trunc);
  m << "# emulated machine\n";
  for (const auto& [key, value] : machineKeys_) m << key << "=" << value << "\n";
  if (!m) Fail("cannot write machine.txt");
}

std::vector<std::string> EmulatedMachine::Events() const {
  std::vector<std::string> lines;
  // With no log in the folder the loop reads nothing and the result is empty.
  std::ifstream in(folder_ + "/events.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace qvtest
