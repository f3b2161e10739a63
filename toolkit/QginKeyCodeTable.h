// The toolkit's key-code table as the host installs it: 27 standard keys, each {Java key code,
// name (8-bit characters, not terminated), name length}, and an optional table of extra keys
// of the same form. Installed from the VM window's thread; names and extra entries are kept by
// pointer, so the host hands over data that lives as long as the process.
#pragma once

#include <cstdint>

constexpr int kQginKeyCodeCount = 27;

struct QginKeyCode {
    int32_t code;
    const char* name;
    int32_t nameLength;
};

struct QginExtraKeyTable {
    const QginKeyCode* entries;
    int32_t count;
};

struct QginKeyCodeTable {
    QginKeyCode keys[kQginKeyCodeCount];
    const QginExtraKeyTable* extraKeys;
};

// Copies the table's codes into the toolkit (a null table keeps the codes, a null extra-key
// table the previous one); 0 when both are null, else 1.
int32_t QginSetKeyCodeTable(const QginKeyCodeTable* table, const QginExtraKeyTable* extraKeys);
// The toolkit's extra-key record, handed back with every table the host installs.
const QginExtraKeyTable* QginGetExtraKeyTable();
