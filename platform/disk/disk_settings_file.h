// The small "key=value" text files of an emulated machine: one entry a line, '#' starts a comment
// line, values are taken verbatim up to the end of the line (trailing blanks kept).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qvp {

class DiskSettingsFile {
 public:
  // A missing or unreadable file reads as empty.
  static DiskSettingsFile Load(const std::string& path);

  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  std::optional<std::string> Text(const std::string& key) const;
  // The number stored under key, or fallback when missing or not a whole number.
  uint64_t Number(const std::string& key, uint64_t fallback) const;
  bool Flag(const std::string& key, bool fallback) const { return Number(key, fallback) != 0; }
  const std::map<std::string, std::string>& Entries() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace qvp
