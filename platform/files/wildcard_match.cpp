#include "wildcard_match.h"

#include "qv/codepage.h"

namespace qvp {
namespace {

std::string Upper(std::string text) {
  CharUpperA(text.data());
  return text;
}

}  // namespace

bool WildcardMatch(const std::string& rawPattern, const std::string& rawName) {
  std::string pattern = rawPattern == "*.*" ? "*" : Upper(rawPattern);
  std::string name = Upper(rawName);
  // Greedy match with one back-track point at the last "*".
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string::npos;
  size_t starN = 0;
  while (n < name.size()) {
    // The pattern's "*" is always a wildcard, also where the name holds a "*" of its own.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace qvp
