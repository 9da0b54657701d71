// Whether the running program holds the group BUILTIN\Administrators in its access token.
#pragma once
#include <cstddef>

#include "qv/security.h"
#include "vb_boolean.h"

// The fixed area the group list is copied into: a count and 501 entries. A token whose list needs
// more than this is not examined.
inline constexpr int kTokenGroupsAreaEntries = 501;
inline constexpr size_t kTokenGroupsAreaBytes =
    offsetof(TOKEN_GROUPS, Groups) + kTokenGroupsAreaEntries * sizeof(SID_AND_ATTRIBUTES);

// False on every failure of its own.
VbBoolean IsAdmin();
