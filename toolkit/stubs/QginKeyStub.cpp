// Until the toolkit is built: its built-in key table alone (no installed table, no extra keys).
#include "toolkit/QginKey.h"

#include <cstring>

namespace {

struct BuiltInKey {
    // Not unique: five slots without a key share code 0 and a null name.
    int32_t code;
    const char* name;
};

// The position is the key index, so the nameless entries hold places 12 to 15 and 24; without them
// LEFT would no longer be 16.
constexpr BuiltInKey kKeys[27] = { { 48, "NUM0" }, { 49, "NUM1" }, { 50, "NUM2" }, { 51, "NUM3" },
    { 52, "NUM4" }, { 53, "NUM5" }, { 54, "NUM6" }, { 55, "NUM7" }, { 56, "NUM8" }, { 57, "NUM9" },
    { 42, "STAR" }, { 35, "POUND" }, { 0, nullptr }, { 0, nullptr }, { 0, nullptr }, { 0, nullptr },
    { -2, "LEFT" }, { -1, "UP" }, { -5, "RIGHT" }, { -6, "DOWN" }, { -20, "SELECT" },
    { -21, "SOFT1" }, { -22, "SOFT2" }, { -23, "SOFT3" }, { 0, nullptr }, { -10, "SEND" },
    { -8, "CLEAR" } };

} // namespace

// The index must be 0 to 26; unlike QginKeyTranslateCode, nothing is checked here.
int32_t QginKeyGetCode(int32_t index) { return kKeys[index].code; }

int32_t QginKeyTranslateCode(int32_t index)
{
    // 19 gives -6, while 48 lies outside the table and comes back unchanged.
    return index >= 0 && index < 27 ? kKeys[index].code : index;
}

int32_t QginKeyGetName(int32_t code, const char** name, int32_t* nameLength)
{
    if (!name || !nameLength)
        return 0;
    for (const BuiltInKey& key : kKeys) {
        // Code 0 matches only nameless entries, so it ends as not found, with both outputs
        // untouched.
        if (key.code == code && key.name) {
            *name = key.name;
            *nameLength = static_cast<int32_t>(std::strlen(key.name));
            return 1;
        }
    }
    return 0;
}

int32_t QginKeyGetIndex(int32_t code)
{
    // The first match wins, so code 0 gives 12.
    for (int32_t i = 0; i < 27; ++i) {
        if (kKeys[i].code == code)
            return i;
    }
    return -1;
}
