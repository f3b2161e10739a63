// Installing the host's key-code table, from the VM window's thread: the new rows are put
// together first and replace the table in force in one step under the key lock.
#include "toolkit/QginKeyCodeTable.h"

#include "platform/vm/VmSections.h"
#include "toolkit/QginKeyState.h"

namespace {

// The toolkit's extra-key record: this system defines no extra keys, so the host hands back an
// empty table and indexes from 256 find none.
MIVREL_VM_DATA QginExtraKeyTable g_extraKeys = { nullptr, 0 };

// Rows 12-15 and 24 have no key and keep their built-in values.
constexpr bool Installed(int row) { return !(row >= 12 && row <= 15) && row != 24; }

} // namespace

int32_t QginSetKeyCodeTable(const QginKeyCodeTable* table, const QginExtraKeyTable* extraKeys)
{
    if (!table && !extraKeys)
        return 0;
    std::lock_guard hold(QginKeyLock());
    QginKeyState next = QginKeys();
    if (table)
        for (int row = 0; row < kQginKeyCodeCount; ++row)
            if (Installed(row))
                next.keys[row] = table->keys[row];
    if (extraKeys)
        next.extraKeys = extraKeys;
    QginKeys() = next;
    return 1;
}

const QginExtraKeyTable* QginGetExtraKeyTable() { return &g_extraKeys; }
