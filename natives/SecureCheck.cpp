#include "natives/SecureCheck.h"

#include <cstring>

namespace {

// "starts with": no boundary check, so "com/foo" also admits "com/foobar"; every caller of the
// String forms is a ROM class naming its own package.
bool StartsWithPackageName(std::string_view package, std::u16string_view name)
{
    if (package.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t expected = name[i] == u'.' ? u'/' : name[i];
        if (static_cast<unsigned char>(package[i]) != expected)
            return false;
    }
    return true;
}

} // namespace

bool SecureCallerAccepted(const char* callerClass, std::span<const std::u16string_view> packages)
{
    if (!callerClass)
        return false;
    const std::string_view name(callerClass, std::strlen(callerClass));
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return false;
    const std::string_view package = name.substr(0, slash);
    for (std::string_view prefix : kSecureTrustedPrefixes) {
        if (package.starts_with(prefix))
            return true;
    }
    for (std::u16string_view allowed : packages) {
        if (StartsWithPackageName(package, allowed))
            return true;
    }
    return false;
}
