// Four small registries the VM consults while it loads classes and opens connections: the
// internal packages that the MIDlet's JAR may not use, the system packages a JAR may not define
// classes in, the Java class that checks connection URLs, and the table of connection protocols
// and their implementation classes. VM run thread; emptied before each start and filled by the
// parts initialiser. Lists are null-terminated arrays of static texts owned by the caller.
#pragma once

#include <cstdint>

constexpr int32_t kMvInternalPackageLists = 10;
constexpr int32_t kMvSystemPackageLists = 5;
constexpr int32_t kMvProtocolSlots = 20;

// A list naming a "java/" or "java." package, or an 11th list, leaves the run with exit code -1.
void mvInternalClassAccessRestriction_registerPackageNames(const char* const* list);
// Empties the registry and registers the default list ("com/ostrel/cldc/") again.
void mvInternalClassAccessRestriction_reset();
// For every class the MIDlet's JAR asks for: a class in a registered package ("." and "/"
// alike) ends the VM with "Cannot use class in Mivrel internal package".
void mvInternalClassAccessRestriction_check(const char* className, int32_t length);

// A sixth list leaves the run with exit code -1.
void mvClassLoader_registerSystemPackages(const char* const* list);
void mvClassLoader_resetSystemPackages();
// 1 when a class of this name (slash form) from this source lies in a system package; 0 for
// every class of "/sys.jar".
int32_t mvClassLoader_isSystemClass(const char* className, const char* sourceName);

// 0, or -1 for null; a second name replaces the first with a warning.
int32_t mvURLChecker_registerClassName(const char* className);
const char* mvURLChecker_getClassName();
void mvURLChecker_reset();

// 0, or -1 when the protocol is registered already (letters without regard to case) or the
// table is full.
int32_t mvGenericConnection(const char* protocol, const char* className);
const char* mvGenericConnection_getClassName(const char* protocol);
void mvGenericConnection_reset();
