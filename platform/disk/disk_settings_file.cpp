/*
 * Loads "key=value" lines into a map and answers lookups from that copy, so later changes to the
 * file are not seen.
 */
#include "disk_settings_file.h"

#include <charconv>
#include <fstream>

namespace qvp {

DiskSettingsFile DiskSettingsFile::Load(const std::string& path) {
  DiskSettingsFile file;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    // Splits at the first '=', so "a=b=c" stores "b=c" under "a". A repeated key keeps its last
    // value.
    file.values_[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return file;
}

std::optional<std::string> DiskSettingsFile::Text(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

uint64_t DiskSettingsFile::Number(const std::string& key, uint64_t fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  const std::string& text = found->second;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that fit 64 bits: "12x", " 12", "-1" and an empty value give the
  // fallback.
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

}  // namespace qvp
