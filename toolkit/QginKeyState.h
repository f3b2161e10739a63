// The key-code table the lookups read: the built-in rows until the host installs its own, in
// the VM's data section so every run starts from the built-in rows. The host's window thread
// installs whole tables while the VM thread looks keys up; both sides go through the one lock,
// so a lookup sees one table whole. The toolkit's key files only.
#pragma once

#include "toolkit/QginKeyCodeTable.h"

#include <mutex>

struct QginKeyState {
    QginKeyCode keys[kQginKeyCodeCount];
    const QginExtraKeyTable* extraKeys;
};

// The table in force, and the lock that keeps its installations whole.
QginKeyState& QginKeys();
std::mutex& QginKeyLock();
