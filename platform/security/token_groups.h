// The group list of the process token, laid out as TOKEN_GROUPS with the SIDs behind the entries.
#pragma once
#include <vector>

#include "qv/security.h"

namespace qvp {

// The bytes of the list; the SID pointers point into the same block, so the block is built for
// the buffer it is copied to (base = that buffer's address).
std::vector<BYTE> TokenGroupsImage(BYTE* base);

}  // namespace qvp
