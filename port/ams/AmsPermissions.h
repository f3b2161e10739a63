// What the manager shows of a suite's permission groups.
#pragma once

#include "qzc/src/qzms_pcs.h"

// The interaction modes the permission settings can offer.
constexpr int32_t QzmsPcsAvailableModes = 0xF;

// A group gets a row (and the suite the Permissions command) when it allows a mode the settings
// offer.
inline bool IsGroupShown(const QzmsPcsGroupInfo& info)
{
    return (info.allowed & QzmsPcsAvailableModes) != 0;
}

// Whether any of the suite's groups is shown.
bool Ams_HasShownPermissionGroup(int32_t suiteId);
