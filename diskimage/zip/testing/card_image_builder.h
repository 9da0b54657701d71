// Builds card images the way an operator's card looks: an MBR with FAT16 partitions made by
// sfdisk and mkfs.fat, files copied in with mcopy, the rest of the card empty. For tests and the
// benchmark; every tool works on an image file, never on a device.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

struct CardVolume {
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;
  uint32_t sectorsPerCluster = 0;  // 0: mkfs.fat's choice
  std::vector<std::string> files;  // host files copied into the folder FILES
};

inline bool HaveCardTools() {
  return std::system("command -v sfdisk mkfs.fat mcopy mmd >/dev/null 2>&1") == 0;
}

inline bool RunQuiet(const std::string& command, std::string& error) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
  error = "failed: " + command.substr(0, 200);
  return false;
}

inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

inline bool BuildCardImage(const std::string& path, uint64_t size,
                           const std::vector<CardVolume>& volumes, std::string& error) {
  {
    std::ofstream create(path, std::ios::binary | std::ios::trunc);
  }
  if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    error = "cannot size " + path;
    return false;
  }
  std::string layout = "label: dos\n";
  for (const CardVolume& v : volumes) {
    layout += "start=" + std::to_string(v.startSector) + ", size=" + std::to_string(v.sectorCount) +
              ", type=6\n";
  }
  const std::string layoutPath = path + ".layout";
  std::ofstream(layoutPath) << layout;
  const bool partitioned = RunQuiet("sfdisk " + Quoted(path) + " < " + Quoted(layoutPath), error);
  unlink(layoutPath.c_str());
  if (!partitioned) return false;
  for (const CardVolume& v : volumes) {
    const std::string blocks = std::to_string(v.sectorCount / 2);
    const std::string cluster =
        v.sectorsPerCluster != 0 ? " -s " + std::to_string(v.sectorsPerCluster) : "";
    if (!RunQuiet("mkfs.fat -F 16" + cluster + " -i 1234ABCD --offset=" +
                      std::to_string(v.startSector) + " " + Quoted(path) + " " + blocks,
                  error)) {
      return false;
    }
    const std::string image = Quoted(path + "@@" + std::to_string(v.startSector * 512));
    // A folder, since the fixed FAT16 root holds only 512 entries; batches keep commands short.
    if (!v.files.empty() && !RunQuiet("mmd -i " + image + " ::/FILES", error)) return false;
    for (size_t at = 0; at < v.files.size(); at += 64) {
      std::string command = "mcopy -n -D o -i " + image;
      for (size_t i = at; i < v.files.size() && i < at + 64; ++i) command += " " + Quoted(v.files[i]);
      if (!RunQuiet(command + " ::/FILES", error)) return false;
    }
  }
  return true;
}

// Readable regular files under folder (in name order, no links) of smallestFile to largestFile
// bytes, until their sizes add up to budget; names are kept unique (the first of each name wins).
inline std::vector<std::string> PickHostFiles(const std::string& folder, uint64_t budget,
                                              uint64_t largestFile, uint64_t smallestFile = 1) {
  std::vector<std::string> picked;
  std::vector<std::string> names;
  std::error_code ec;
  std::vector<std::filesystem::path> all;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    all.push_back(it->path());
  }
  std::sort(all.begin(), all.end());
  uint64_t total = 0;
  for (const auto& file : all) {
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size < smallestFile || size > largestFile || total + size > budget) continue;
    const std::string name = file.filename().string();
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (access(file.c_str(), R_OK) != 0) continue;
    names.push_back(name);
    picked.push_back(file.string());
    total += size;
  }
  return picked;
}

}  // namespace qvtest
