// Key lookups over the toolkit's key-code table: a key's index is its row 0..26, extra key n
// has index 256 + n. The built-in rows are the table's values before the host installs one.
#include "toolkit/QginKey.h"

#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"
#include "toolkit/QginKeyState.h"

namespace {

// Translates between key codes, names and indexes by scanning the standard rows first and then the
// extra table, if there is one. Each lookup reads the table while holding QginKeyLock, so an
// installation from another thread can't change it halfway. QginKeys returns a bare reference, so
// its callers must take that lock themselves.
constexpr QginKeyCode Key(int32_t code, const char* name, int32_t length)
{
    return { code, name, length };
}

// A row's position is its index, so rows must not be moved: LEFT is row 16 and CLEAR row 26. Rows
// without a key have code 0 and no name; with these values QginKeyGetIndex(0) gives 12, while
// QginKeyGetName(0) finds nothing.
MIVREL_VM_DATA QginKeyState g_keys = {
    {
        Key(48, "NUM0", 4),
        Key(49, "NUM1", 4),
        Key(50, "NUM2", 4),
        Key(51, "NUM3", 4),
        Key(52, "NUM4", 4),
        Key(53, "NUM5", 4),
        Key(54, "NUM6", 4),
        Key(55, "NUM7", 4),
        Key(56, "NUM8", 4),
        Key(57, "NUM9", 4),
        Key(42, "STAR", 4),
        Key(35, "POUND", 5),
        Key(0, nullptr, 0),
        Key(0, nullptr, 0),
        Key(0, nullptr, 0),
        Key(0, nullptr, 0),
        Key(-2, "LEFT", 4),
        Key(-1, "UP", 2),
        Key(-5, "RIGHT", 5),
        Key(-6, "DOWN", 4),
        Key(-20, "SELECT", 6),
        Key(-21, "SOFT1", 5),
        Key(-22, "SOFT2", 5),
        Key(-23, "SOFT3", 5),
        Key(0, nullptr, 0),
        Key(-10, "SEND", 4),
        Key(-8, "CLEAR", 5),
    },
    nullptr,
};

// The mutex is kept out of QginKeyState because that struct is copied whole on installation, which
// a std::mutex member would forbid.
struct KeyLock {
    std::mutex lock;
};

constexpr int32_t kExtraBase = 256;

} // namespace

QginKeyState& QginKeys() { return g_keys; }

std::mutex& QginKeyLock() { return platform::win::Module<KeyLock>().lock; }

int32_t QginKeyGetCode(int32_t index)
{
    if (index < 0 || index >= kQginKeyCodeCount)
        return 0;
    std::lock_guard hold(QginKeyLock());
    return g_keys.keys[index].code;
}

int32_t QginKeyTranslateCode(int32_t index)
{
    std::lock_guard hold(QginKeyLock());
    if (index >= 0 && index < kQginKeyCodeCount)
        return g_keys.keys[index].code;
    const QginExtraKeyTable* extra = g_keys.extraKeys;
    // The lower bound is tested before the subtraction, so the entry index can't be negative. With
    // 3 extra keys, 258 gives the code of entry 2 and 259 comes back as 259.
    if (extra && index >= kExtraBase && index - kExtraBase < extra->count)
        return extra->entries[index - kExtraBase].code;
    return index;
}

int32_t QginKeyGetName(int32_t code, const char** name, int32_t* nameLength)
{
    if (!name || !nameLength)
        return 0;
    std::lock_guard hold(QginKeyLock());
    for (const QginKeyCode& key : g_keys.keys) {
        // Rows without a name are passed over, so a later row of the same code can still answer.
        // The out values are written only on a match.
        if (key.code == code && key.name) {
            *name = key.name;
            *nameLength = key.nameLength;
            return 1;
        }
    }
    if (const QginExtraKeyTable* extra = g_keys.extraKeys) {
        for (int32_t i = 0; i < extra->count; ++i) {
            const QginKeyCode& key = extra->entries[i];
            if (key.code == code && key.name) {
                *name = key.name;
                *nameLength = key.nameLength;
                return 1;
            }
        }
    }
    return 0;
}

int32_t QginKeyGetIndex(int32_t code)
{
    std::lock_guard hold(QginKeyLock());
    for (int32_t i = 0; i < kQginKeyCodeCount; ++i)
        if (g_keys.keys[i].code == code)
            return i;
    if (const QginExtraKeyTable* extra = g_keys.extraKeys)
        for (int32_t i = 0; i < extra->count; ++i)
            if (extra->entries[i].code == code)
                return kExtraBase + i;
    return -1;
}
