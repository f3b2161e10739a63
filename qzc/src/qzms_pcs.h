// Protection domains: the permissions a domain lets its suites ask for, grouped into function
// groups that share one state and one set of interaction modes, the rules that tie groups
// together and the texts of the permission dialogs, all read in place in the read-only image
// ("rom://midlet/permission/"), one domain at a time; and a suite's saved permission states in
// its settings file. The VM runner, the permission module and the installer use it on one thread.
#pragma once

#include <cstdint>

constexpr const char* kQzmsDomainList = "rom://midlet/permission/domains.idx";
constexpr const char* kQzmsDomainDirectory = "rom://midlet/permission/";
constexpr const char* kQzmsDomainTexts = "rom://midlet/permission/resource/en_US.dat";

// The state of a permission whose group the domain does not have.
constexpr uint32_t kQzmsNoGroupState = 1024;

// Field masks of the info lookups.
constexpr int32_t kQzmsInfoName = 0x01;
constexpr int32_t kQzmsInfoGroup = 0x02;
constexpr int32_t kQzmsInfoDefaultState = 0x04;
constexpr int32_t kQzmsInfoModes = 0x08;
constexpr int32_t kQzmsInfoTexts = 0x10;
constexpr int32_t kQzmsInfoCount = 0x20;

struct QzmsPermissionInfo {
    int32_t nameTextId;
    int32_t group;
    int32_t defaultState;
    int32_t interactionModes;
    int32_t titleTextId;
    int32_t messageTextId;
    int32_t furtherTextId;
    int32_t permissionCount; // of a group
};

struct QzmsGroupRule {
    int32_t group;
    int32_t mode;
    int32_t relatedGroup;
    int32_t relatedState;
};

// The first four fields are the question; a match fills the rest.
struct QzmsExclusiveRule {
    int32_t firstGroup;
    int32_t firstMode;
    int32_t secondGroup;
    int32_t secondMode;
    int32_t kind;
    int32_t stateToApply;
    int32_t alertTitleTextId;
    int32_t alertMessageTextId;
    int32_t firstChoiceTextId;
    int32_t secondChoiceTextId;
};

// Mode 1: the domain and the saved states of installed suite `id`; another mode: domain `id`.
// 0, or -1 with no domain loaded.
int32_t qzms_pcs_loadDomain(int32_t id, int32_t mode);
int32_t qzms_pcs_unloadDomain();
int32_t qzms_pcs_getDomainPermissionCount();
int32_t qzms_pcs_getDomainGroupCount();
// The text in the image (narrow, not terminated) and its length in bytes.
int32_t qzms_pcs_getResourceString(int32_t textId, const char** text, int32_t* lengthBytes);
int32_t qzms_pcs_getPermissionInfo(int32_t permission, QzmsPermissionInfo* info, int32_t mask);
int32_t qzms_pcs_getGroupInfo(int32_t group, QzmsPermissionInfo* info, int32_t mask);
// The group's permissions in ascending order; the list holds the group's permission count.
int32_t qzms_pcs_getGroupPermissions(int32_t group, int32_t* permissions);
// The number of the group's rules for the low 8 bits of `mode`; the first `capacity` of them are
// written when `rules` is not null.
int32_t qzms_pcs_getGroupRules(int32_t group, int32_t mode, QzmsGroupRule* rules, int32_t capacity);
int32_t qzms_pcs_findExclusiveRule(QzmsExclusiveRule* rule);
// One state per permission of the loaded domain.
int32_t qzms_pcs_getDefaultStates(uint32_t* states);
int32_t qzms_pcs_loadStates(uint32_t* states);
int32_t qzms_pcs_saveStates(const uint32_t* states);
int32_t qzms_isTrustedDomain(int32_t domainId);

// ---- the manager's permission groups of one installed suite

constexpr uint32_t kQzmsFixedState = 0x100;
constexpr uint32_t kQzmsFixedGroup = 0x1000;

struct QzmsPcsGroupInfo {
    int32_t group;
    int32_t nameTextId;
    char name[32]; // at most 31 bytes, zero-filled
    int32_t current; // 256 for a fixed state, else the mode bits
    int32_t allowed; // 4096 for a fixed group, else the allowed modes
    int32_t extra;
};

// The number of groups of the suite's domain; -2 when its settings cannot be loaded, -1 for
// a domain without groups.
int32_t qzms_pcs_getGroupCount(int32_t suiteId);
int32_t qzms_pcs_getGroupValue(int32_t suiteId, int32_t group, QzmsPcsGroupInfo* info);
// Gives every permission of the group the mode of `value` (and its 0x30 flags when it has any),
// and the group that a binding rule ties to it its bound mode; -3 when a restriction forbids
// the mode beside another group's, -1 for a mode the group does not allow.
int32_t qzms_pcs_setGroupValue(int32_t suiteId, int32_t group, int32_t value);
// Fills the related group and state of the first binding rule of (group, mode); 0 or -1.
int32_t qzms_pcs_findBindingRule(QzmsGroupRule* rule);
// The text of the last failure of the group operations.
const char* qzms_pcs_getErrorText();
