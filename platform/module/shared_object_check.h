// Whether a file can be handed to the system loader: the loader maps a library's segments and
// reads them without checking the file's length first, so that a cut library stops the whole
// process (SIGBUS) instead of failing to load.
#pragma once
#include <string>

namespace qvp {

// True when the file at the Linux path is a shared object of this machine's kind whose program
// headers and load segments all lie inside the file.
bool IsWholeSharedObject(const std::string& path);

}  // namespace qvp
