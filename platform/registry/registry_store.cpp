/*
 * Keeps the whole registry in one text file, registry.txt, as key lines followed by their value
 * lines. Open takes the lock and parses the file into image, the caller changes image in memory,
 * and Save writes all of it to a new file that replaces the old one. The lock is on a separate
 * file, registry.lock, because a lock on registry.txt would stay with the old file after the
 * rename. It is held until the store is destroyed, so a writer's load, change and save form one
 * step for other users of the store.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qv/winerror.h"
#include "disk/disk_table.h"

namespace qvp {
namespace {

const char kMagic[] = "qvregistry 1";

// Hex keeps spaces and line breaks in names from splitting a line: "A b" becomes 412062. Empty
// data is written as "-", since an empty field would make the next one be read in its place.
std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out.empty() ? "-" : out;
}

bool Unhex(const std::string& text, std::vector<BYTE>& out) {
  out.clear();
  if (text == "-") return true;
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (*end) return false;
    out.push_back(static_cast<BYTE>(v));
  }
  return true;
}

bool MakeFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return true;
  return false;
}

}  // namespace

// Bytes outside a to z stay as they are and the length never changes; Children relies on that when
// it cuts a path by the length of an upper-cased prefix.
std::string UpperAscii(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string RegistryFolder() {
  const std::string machine = EmulatedMachineFolder();
  return machine.empty() ? "/var/lib/qvplatform" : machine;
}

bool RegistryStore::Open(bool forWriting, DWORD& error) {
  const std::string folder = RegistryFolder();
  if (forWriting && !MakeFolder(folder)) {
    error = WinErrorFromErrno(errno);
    return false;
  }
  file_ = folder + "/registry.txt";
  const std::string lockName = folder + "/registry.lock";
  lockFd_ = ::open(lockName.c_str(), (forWriting ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  if (lockFd_ < 0 && !forWriting && errno == ENOENT) {
    image.clear();  // nothing written yet: an empty registry
    return true;
  }
  if (lockFd_ < 0) {
    error = WinErrorFromErrno(errno);
    return false;
  }
  while (flock(lockFd_, forWriting ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      error = WinErrorFromErrno(errno);
      return false;
    }
  }
  image.clear();
  std::ifstream in(file_);
  std::string line;
  if (!in || !std::getline(in, line) || line != kMagic) return true;
  // Map entries do not move when others are added, so this pointer stays valid while more keys
  // load.
  RegistryKey* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "key") {
      std::string hexPath;
      fields >> hexPath;
      std::vector<BYTE> path;
      if (!Unhex(hexPath, path)) continue;
      std::string text(path.begin(), path.end());
      current = &image[UpperAscii(text)];
      current->path = text;
    } else if (kind == "value" && current) {
      std::string hexName, hexData;
      DWORD type = 0;
      fields >> hexName >> type >> hexData;
      std::vector<BYTE> name;
      RegistryValue value;
      if (!Unhex(hexName, name) || !Unhex(hexData, value.data)) continue;
      value.name.assign(name.begin(), name.end());
      value.type = type;
      current->values[UpperAscii(value.name)] = value;
    }
  }
  return true;
}

bool RegistryStore::Save(DWORD& error) {
  const std::string temp = file_ + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << kMagic << "\n";
    for (const auto& [upper, key] : image) {
      out << "key " << Hex(key.path.data(), key.path.size()) << "\n";
      // A REG_DWORD of 42 named Count becomes "value 436f756e74 4 2a000000".
      for (const auto& [vupper, value] : key.values)
        out << "value " << Hex(value.name.data(), value.name.size()) << " " << value.type << " "
            << Hex(value.data.data(), value.data.size()) << "\n";
    }
    out.flush();
    if (!out) {
      error = ERROR_WRITE_FAULT;
      std::remove(temp.c_str());
      return false;
    }
  }
  // The new file lies in the same folder, so the rename replaces the old one in a single step, and
  // a failed write leaves the old registry in place.
  if (std::rename(temp.c_str(), file_.c_str()) != 0) {
    error = WinErrorFromErrno(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

RegistryStore::~RegistryStore() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock
}

}  // namespace qvp
