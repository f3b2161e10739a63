// Protection domains of the read-only image and the saved permission states of suites: what the
// installation uses of them.
#pragma once

#include <cstdint>

struct QzmsPcsPermissionInfo {
    int32_t nameTextId;
    int32_t group;
    uint32_t defaultState; // of the permission's group
    uint32_t interactionModes; // of the group: the modes the user may choose
    int32_t textIds[3]; // the group's dialog title, message and further text
};

// Mode 1 loads the domain and the settings of installed suite `id`, any other mode domain `id`.
int32_t qzms_pcs_loadDomain(int32_t id, int32_t mode);
int32_t qzms_pcs_unloadDomain();
// P, or -1 when no domain is loaded.
int32_t qzms_pcs_getDomainPermissionCount();
// Fields by mask: 1 name text id, 2 group, 4 default state, 8 interaction modes, 0x10 texts.
int32_t qzms_pcs_getPermissionInfo(int32_t permission, QzmsPcsPermissionInfo* info, int32_t mask);
// A text of the loaded domain (narrow, not terminated) and its length.
int32_t qzms_pcs_getResourceString(int32_t textId, const char** text, int32_t* length);
// 1 when the id is not 0.
int32_t qzms_isTrustedDomain(int32_t domainId);
