// The MIDP 2.0 permissions of the running suite: a working copy, for one run, of the states of
// the permissions its protection domain defines, with the suite's declared permissions, the
// domain's group and exclusive rules applied on every change, and the texts of the permission
// dialogs. The VM runner builds it after loading the domain and ends it before unloading it; the
// security natives ask it on the VM thread in between.
#pragma once

#include <cstdint>
#include <string>

// Bits of a permission state.
constexpr uint32_t kQmPermModeMask = 0x00F; // the group's chosen interaction mode
constexpr uint32_t kQmPermAnswerBits = 0x030;
constexpr uint32_t kQmPermTestAutomation = 0x100; // every permission in the test harness's mode
constexpr uint32_t kQmPermNotGranted = 0x400; // no name, or not declared by a signed suite

// Texts are at most 255 UTF-16 units; a buffer holds them and a NUL.
constexpr int32_t kQmPermTextChars = 256;

void initialize_qm_pcs(const char* descriptor, int32_t lengthBytes);
void finalize_qm_pcs();

int32_t QmMidp20PermissionGetNumPermissions();
int32_t QmMidp20PermissionGetState(int32_t index);
int32_t QmMidp20PermissionGetInteractionModes(int32_t index);
int32_t QmMidp20PermissionBeginModifyStates();
int32_t QmMidp20PermissionEndModifyStates();
// 0 done; 1 done, an exclusive rule matched and its alert texts are ready; 2 nothing changed,
// the user must choose (QmMidp20PermissionSetExclusiveChoice); -1.
int32_t QmMidp20PermissionSetState(int32_t index, int32_t state);
int32_t QmMidp20PermissionSetGroupState(int32_t group, int32_t mask, int32_t state);
int32_t QmMidp20PermissionSetExclusiveChoice(int32_t choice);

// Each returns the text's length and writes it with a NUL.
int32_t QmMidp20PermissionGetPermissionName(int32_t index, char16_t* buffer);
int32_t QmMidp20PermissionGetTitle(int32_t index, char16_t* buffer);
// `arguments`: pieces separated by NUL; piece n fills "%n" (piece 0 is not used).
int32_t QmMidp20PermissionGetMessage(
    int32_t index, const char16_t* arguments, int32_t argumentsChars, char16_t* buffer);
int32_t QmMidp20PermissionGetAlertTitle(char16_t* buffer);
int32_t QmMidp20PermissionGetAlertMessage(char16_t* buffer);
int32_t QmMidp20PermissionGetExclusiveChoices(
    char16_t* first, int32_t* firstLength, char16_t* second, int32_t* secondLength);

// The text of a text id: the language module's string id + 2000, else the domain's text.
int32_t QmPerm_GetResStr(int32_t textId, char16_t* buffer, int32_t* length);
std::u16string GetLocalizedPermStr(int32_t textId);
