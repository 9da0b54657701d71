// The members of IDiskImage by DISPID, with the argument types the dispatcher checks and coerces.
#pragma once
#include "qv/dispatch.h"

constexpr int kDiskImageMemberCount = 34;

// Indexed by DISPID - 1.
extern const qvp::DispatchMember kDiskImageMembers[kDiskImageMemberCount];
