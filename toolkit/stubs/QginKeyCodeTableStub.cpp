// Until the toolkit is built: no table can be installed, and there are no extra keys.
#include "toolkit/QginKeyCodeTable.h"

int32_t QginSetKeyCodeTable(const QginKeyCodeTable*, const QginExtraKeyTable*) { return 0; }
const QginExtraKeyTable* QginGetExtraKeyTable() { return nullptr; }
