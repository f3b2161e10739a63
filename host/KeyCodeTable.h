// The table of Java key codes the host installs into the UI toolkit for each suite: 27 standard
// keys, with a built-in list of suites whose soft keys need other codes. Installed on the
// window thread at each start and on VM_NOTIFY_SETKEYCODETABLE.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"
#include "toolkit/QginKeyCodeTable.h"

#include <cstdint>
#include <span>
#include <string>

struct KeyOverride {
    int32_t code;
    const char* name;
};

// One row of the built-in list: the suite's name and vendor (UTF-8) and its soft-key codes.
struct KeyOverrideRow {
    const char* suiteName;
    const char* vendor;
    KeyOverride overrides[3];
};

// The 27 default entries, in the toolkit's order.
std::span<const QginKeyCode, kQginKeyCodeCount> DefaultKeyCodes();
std::span<const KeyOverrideRow> KeyOverrideRows();

// The overrides of the first row whose name and vendor equal the suite's; empty for any other
// suite.
std::span<const KeyOverride> FindKeyOverrides(
    const std::u16string& suiteName, const std::u16string& vendor);
// The entry named `name` (exactly; entries without a name never match), null when none.
QginKeyCode* FindKeyEntry(QginKeyCodeTable& table, const char* name);

// The defaults, with the suite's overrides when it has any (a null suite keeps the defaults),
// handed to the toolkit: 1 when it took them.
int InstallKeyCodeTable(const SuiteRecord* suite);
// VM_NOTIFY_SETKEYCODETABLE: the running suite's table. Answers 0.
LRESULT VmWnd_OnSetKeyCodeTable(UINT message, WPARAM wParam, LPARAM lParam);
