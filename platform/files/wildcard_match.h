// Windows-style name matching for searches: "*" and "?", case-insensitive in the ANSI code page.
#pragma once
#include <string>

namespace qvp {

// "*.*" matches every name, as on Windows (also names without a dot).
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace qvp
