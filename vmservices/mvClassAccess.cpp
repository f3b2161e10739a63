// The class-access, URL-checker and protocol registries (see mvClassAccess.h), plain records in
// the VM data section.
#include "vmservices/mvClassAccess.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvParts.h"

#include <cstring>

namespace {

// Keeps what the VM knows about protected packages, the URL checker class and connection
// protocols, and answers questions about them by comparing names. Registration stores the caller's
// pointers, so lists and names must stay alive until the matching reset. A match in the
// internal-package check ends the VM, while the system-class test and the protocol lookup hand
// their answer back to the caller. The storage has a fixed size, and nothing here takes a lock.
const char* const kDefaultInternalPackages[] = { "com/ostrel/cldc/", nullptr };
// Each prefix ends in a slash, so "javafoo/A" does not match "java/". They are compared as plain
// text, so only the slash form of a class name matches.
const char* const kSystemPrefixes[] = { "java/", "javax/", "com/mivrel/", "com/ostrel/cldc/" };

struct Protocol {
    const char* name;
    const char* className;
};

struct InternalPackages {
    const char* const* lists[kMvInternalPackageLists];
    int32_t count;
};

struct Registries {
    const char* const* systemLists[kMvSystemPackageLists];
    int32_t systemCount;
    const char* urlChecker;
    Protocol protocols[kMvProtocolSlots];
};

// Starts with the default list in place, so the internal packages are guarded even before the
// first reset.
MIVREL_VM_DATA InternalPackages g_internal = { { kDefaultInternalPackages }, 1 };
MIVREL_VM_BSS Registries g_registries;

// Treats "." and "/" as one character and compares the rest exactly, so "com.ostrel" equals
// "com/ostrel".
bool SameSeparator(char a, char b)
{
    auto norm = [](char c) { return c == '.' ? '/' : c; };
    return norm(a) == norm(b);
}

// Whether the first `length` characters of the class name begin with the package name.
bool BeginsWith(const char* className, int32_t length, const char* package)
{
    const auto packageLength = static_cast<int32_t>(std::strlen(package));
    // An empty package name would otherwise match every class. A name without a closing separator
    // also matches longer siblings: "com/foo" covers "com/foobar/A".
    if (packageLength == 0 || packageLength > length)
        return false;
    for (int32_t i = 0; i < packageLength; ++i) {
        if (!SameSeparator(className[i], package[i]))
            return false;
    }
    return true;
}

bool NamesJava(const char* name)
{
    return std::strlen(name) >= 5
        && (std::strncmp(name, "java/", 5) == 0 || std::strncmp(name, "java.", 5) == 0);
}

} // namespace

void mvInternalClassAccessRestriction_registerPackageNames(const char* const* list)
{
    // The whole list is checked before it is stored, so a refused list leaves the registry as it
    // was.
    for (const char* const* name = list; name && *name; ++name) {
        if (NamesJava(*name)) {
            mvLog_error("mvInternalClassAccessRestriction_registerPackageNames(): java/ cannot be "
                        "registered.\n");
            mvVm_exit(-1);
            return;
        }
    }
    if (g_internal.count >= kMvInternalPackageLists) {
        mvVm_exit(-1);
        return;
    }
    g_internal.lists[g_internal.count++] = list;
}

void mvInternalClassAccessRestriction_reset()
{
    // Dropping the count is enough, since entries beyond it are not read. The default list then
    // takes slot 0, which leaves nine of the ten for others.
    g_internal.count = 0;
    mvInternalClassAccessRestriction_registerPackageNames(kDefaultInternalPackages);
}

void mvInternalClassAccessRestriction_check(const char* className, int32_t length)
{
    // The name needs no terminating zero, because the comparison stays within length characters.
    if (!className || length <= 0)
        return;
    for (int32_t l = 0; l < g_internal.count; ++l) {
        for (const char* const* name = g_internal.lists[l]; name && *name; ++name) {
            if (BeginsWith(className, length, *name))
                mvNativeMethod_fatalError("Cannot use class in Mivrel internal package");
        }
    }
}

void mvClassLoader_registerSystemPackages(const char* const* list)
{
    if (g_registries.systemCount >= kMvSystemPackageLists) {
        mvVm_exit(-1);
        return;
    }
    g_registries.systemLists[g_registries.systemCount++] = list;
}

void mvClassLoader_resetSystemPackages() { g_registries.systemCount = 0; }

int32_t mvClassLoader_isSystemClass(const char* className, const char* sourceName)
{
    // "java/lang/A" from "/sys.jar" gives 0 here, but from another source, or with a null source,
    // it goes on to the prefixes and gives 1.
    if (!className || (sourceName && std::strcmp(sourceName, "/sys.jar") == 0))
        return 0;
    for (const char* prefix : kSystemPrefixes) {
        if (std::strncmp(className, prefix, std::strlen(prefix)) == 0)
            return 1;
    }
    const auto length = static_cast<int32_t>(std::strlen(className));
    for (int32_t l = 0; l < g_registries.systemCount; ++l) {
        for (const char* const* name = g_registries.systemLists[l]; name && *name; ++name) {
            if (BeginsWith(className, length, *name))
                return 1;
        }
    }
    return 0;
}

int32_t mvURLChecker_registerClassName(const char* className)
{
    if (!className) {
        mvLog_error("mvURLChecker: Invalid parameter passed to mvURLChecker_registerClassName() - "
                    "className is NULL.\n");
        return -1;
    }
    if (g_registries.urlChecker)
        mvLog_warning("mvURLChecker: Overwrite %s with %s.", className, g_registries.urlChecker);
    g_registries.urlChecker = className;
    return 0;
}

const char* mvURLChecker_getClassName() { return g_registries.urlChecker; }
void mvURLChecker_reset() { g_registries.urlChecker = nullptr; }

int32_t mvGenericConnection(const char* protocol, const char* className)
{
    if (!protocol)
        return -1;
    for (Protocol& entry : g_registries.protocols) {
        // Slots fill from the front and are only cleared all together, so the first empty one
        // marks the end. By then the protocol has been compared with each registered name, and no
        // duplicate can follow.
        if (!entry.name) {
            entry = { protocol, className };
            return 0;
        }
        if (mvString_compareIgnoreCase(entry.name, protocol) == 0) {
            mvLog_error("mvGenericConnection: Error!! %s is already registered.\n", protocol);
            return -1;
        }
    }
    mvLog_error("mvGenericConnection: Could not register. table is over.");
    return -1;
}

const char* mvGenericConnection_getClassName(const char* protocol)
{
    if (!protocol)
        return nullptr;
    for (const Protocol& entry : g_registries.protocols) {
        if (entry.name && mvString_compareIgnoreCase(entry.name, protocol) == 0)
            return entry.className;
    }
    return nullptr;
}

void mvGenericConnection_reset()
{
    // A null name is what marks a slot as free, so each slot must be cleared; there is no count to
    // set back.
    for (Protocol& entry : g_registries.protocols)
        entry = {};
}
