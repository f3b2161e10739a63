// The toolkit's key-code table, kept for the test to read.
#include "toolkit/QginKeyCodeTable.h"

#include "host/tests/fakes/WindowStubs.h"

int32_t QginSetKeyCodeTable(const QginKeyCodeTable* table, const QginExtraKeyTable* extraKeys)
{
    window_stubs::Recorder().Record("QginSetKeyCodeTable");
    if (!table && !extraKeys)
        return 0;
    if (table)
        window_stubs::KeepKeyCodeTable(*table);
    return 1;
}

const QginExtraKeyTable* QginGetExtraKeyTable() { return nullptr; }
