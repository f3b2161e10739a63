// The names a person or a script gives keys. The handset's keys are standard codes under names
// of their own (Keys.h): the soft keys are F1 and F2, talk and end F3 and F4, the volume keys F6
// and F7, star and pound F8 and F9, back is Escape and action is Return.
#include "platform/display/KeyNames.h"

#include "platform/user/Keys.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform::display {

namespace {

struct KeyName {
    const char* name; // without "VK_"
    UINT code;
};

const KeyName kKeyNames[] = {
    { "BACK", VK_BACK },
    { "TAB", VK_TAB },
    { "CLEAR", VK_CLEAR },
    { "RETURN", VK_RETURN },
    { "SHIFT", VK_SHIFT },
    { "CONTROL", VK_CONTROL },
    { "MENU", VK_MENU },
    { "ESCAPE", VK_ESCAPE },
    { "SPACE", VK_SPACE },
    { "PRIOR", VK_PRIOR },
    { "NEXT", VK_NEXT },
    { "END", VK_END },
    { "HOME", VK_HOME },
    { "LEFT", VK_LEFT },
    { "UP", VK_UP },
    { "RIGHT", VK_RIGHT },
    { "DOWN", VK_DOWN },
    { "SELECT", VK_SELECT },
    { "INSERT", VK_INSERT },
    { "DELETE", VK_DELETE },
    { "LWIN", VK_LWIN },
    { "RWIN", VK_RWIN },
    { "APPS", VK_APPS },
    { "MULTIPLY", VK_MULTIPLY },
    { "APP1", VK_APP1 },
    { "TSOFT1", VK_TSOFT1 },
    { "TSOFT2", VK_TSOFT2 },
    { "TTALK", VK_TTALK },
    { "TEND", VK_TEND },
    { "THOME", VK_THOME },
    { "TBACK", VK_TBACK },
    { "TACTION", VK_TACTION },
    { "TUP", VK_TUP },
    { "TDOWN", VK_TDOWN },
    { "TLEFT", VK_TLEFT },
    { "TRIGHT", VK_TRIGHT },
    { "TVOLUMEUP", VK_TVOLUMEUP },
    { "TVOLUMEDOWN", VK_TVOLUMEDOWN },
    { "TSTAR", VK_TSTAR },
    { "TPOUND", VK_TPOUND },
    { "TRECORD", VK_TRECORD },
    { "TFLIP", VK_TFLIP },
    { "TPOWER", VK_TPOWER },
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::optional<UINT> ParseNumber(std::string_view text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(copy.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || value < 1 || value > 254)
        return std::nullopt;
    return UINT(value);
}

} // namespace

std::optional<UINT> ParseVirtualKey(std::string_view text)
{
    if (text.size() == 1) {
        char c = Upper(text[0]);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return UINT(c); // the digit and letter keys have their characters' codes
        if (c == '*')
            return VK_TSTAR;
        if (c == '#')
            return VK_TPOUND;
    }
    if (std::optional<UINT> number = ParseNumber(text))
        return number;
    std::string_view name = text;
    if (name.size() > 3 && SameText(name.substr(0, 3), "VK_"))
        name.remove_prefix(3);
    for (const KeyName& key : kKeyNames)
        if (SameText(name, key.name))
            return key.code;
    if (name.size() >= 2 && Upper(name[0]) == 'F') {
        std::optional<UINT> n = ParseNumber(name.substr(1));
        if (n && *n >= 1 && *n <= 24 && name[1] != '0')
            return VK_F1 + *n - 1;
    }
    return std::nullopt;
}

std::vector<std::string> VirtualKeyNames()
{
    std::vector<std::string> names;
    for (const KeyName& key : kKeyNames)
        names.push_back(std::string("VK_") + key.name);
    return names;
}

} // namespace platform::display
