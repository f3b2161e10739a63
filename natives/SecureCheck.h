// The caller-package check of com/mivrel/util/Secure: a ROM method that must only serve the
// system's own classes asks whether the class that called it lies in a trusted package, or in
// one of the packages it names. No state; any thread.
#pragma once

#include <span>
#include <string_view>

// The trusted package prefixes.
inline constexpr std::string_view kSecureTrustedPrefixes[] = { "com/mivrel/", "com/ostrel/cldc/" };

// Whether a caller class (slash form, null when there is none) passes: its package (the part
// before the last '/') lies below a trusted prefix, or starts with one of the given package
// names, whose '.' stand for '/'. A class in no package, or a name starting with '/', fails.
bool SecureCallerAccepted(const char* callerClass, std::span<const std::u16string_view> packages);
