// The core's start and stop: the flags and options set before kvm_main (kept in the VM data
// section, so they survive from the setter to the start but not into the next run), the heap
// capacity that fits an area, kvm_main's start sequence through the hooks, exit and fatal
// error.
#include "platform/vm/Heap.h"

#include "platform/vm/VmHooks.h"

#include <cstdio>
#include <cstdlib>

namespace platform::vm {

namespace {

// 1 MiB, used by CoreStart when no heap capacity was set.
constexpr std::int32_t kDefaultHeapBytes = 1 << 20;
constexpr std::int32_t kMainStackWords = 2560; // with its tag words, the 20 KiB it always had
// The limit covers keys, values and both terminators of every pair.
constexpr std::size_t kPropertyBytes = 2048;

// One record holds both the settings made before the start and the state of the run. CoreStop
// clears only the running mark, so the exit code can still be read after the heap is gone.
struct RunState {
    CoreFlags flags;
    std::int32_t maxCompilationTime;
    bool running;
    bool exitRequested;
    int exitCode;
    bool outputCreated;
    // "-D" properties as "key\0value\0" pairs
    std::size_t propertyBytes;
    char properties[kPropertyBytes];
    char classPath[256];
};

MIVREL_VM_DATA RunState g_run = {
    .flags = { .heapCapacity = 0,
        .heapMin = 0,
        .slaveMode = 0,
        .cachedAsyncDataSize = 0,
        .interpretationLogSize = 0,
        .maxMethodToCompile = 0,
        .compilationAbstinenceTicks = 0 },
    .maxCompilationTime = 30,
    .running = false,
    .exitRequested = false,
    .exitCode = 0,
    .outputCreated = false,
    .propertyBytes = 0,
    .properties = {},
    .classPath = {},
};

// Adding 3 and clearing the low two bits gives the next multiple of 4: 5 becomes 8, and 8 stays 8.
std::uintptr_t RoundUp4(std::uintptr_t value) { return (value + 3) & ~std::uintptr_t(3); }

// What the two chunk requests of a heap of `heapBytes` take from the chunk area.
std::uintptr_t ChunkAreaBytes(std::int32_t heapBytes)
{
    // Each of the two requests is charged one full alignment unit on top of its size, for the
    // padding that aligning the chunk may cost.
    return RoundUp4(std::uintptr_t(heapBytes) + kChunkAlignment)
        + RoundUp4(std::uintptr_t(CollectorTableBytes(heapBytes)) + kChunkAlignment);
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Appends one pair: "a=b" takes four bytes, 'a', 0, 'b', 0. A definition without '=' gets an empty
// value. An empty key or a pair that does not fit is refused and leaves the buffer as it was.
bool AddProperty(const char* definition)
{
    const char* equals = std::strchr(definition, '=');
    std::size_t keyLength = equals ? std::size_t(equals - definition) : std::strlen(definition);
    const char* value = equals ? equals + 1 : "";
    std::size_t valueLength = std::strlen(value);
    if (keyLength == 0 || g_run.propertyBytes + keyLength + valueLength + 2 > kPropertyBytes)
        return false;
    char* at = g_run.properties + g_run.propertyBytes;
    std::memcpy(at, definition, keyLength);
    at[keyLength] = '\0';
    // One byte more than the value's length, so that its terminator is copied too; CoreProperty
    // relies on both terminators to walk the pairs.
    std::memcpy(at + keyLength + 1, value, valueLength + 1);
    g_run.propertyBytes += keyLength + valueLength + 2;
    return true;
}

// "=Name<decimal>": a tuning option of the compiler; the core has none but keeps the values.
bool SetTuningOption(const char* option)
{
    struct Tuning {
        const char* name;
        std::int32_t* value;
    };
    // Built on each call because it holds pointers into g_run; a matching option writes straight
    // through them.
    const Tuning tunings[] = {
        { "CompilationAbstinenceTicks", &g_run.flags.compilationAbstinenceTicks },
        { "MaxCompilationTime", &g_run.maxCompilationTime },
        { "InterpretationLogSize", &g_run.flags.interpretationLogSize },
        { "MaxMethodToCompile", &g_run.flags.maxMethodToCompile },
    };
    for (const Tuning& tuning : tunings) {
        if (!StartsWith(option, tuning.name))
            continue;
        const char* digits = option + std::strlen(tuning.name);
        // The '=' before the number is optional, so "MaxCompilationTime30" and
        // "MaxCompilationTime=30" both set 30.
        if (*digits == '=')
            ++digits;
        char* end = nullptr;
        long value = std::strtol(digits, &end, 10);
        // The whole rest must be a number: nothing after the name, trailing text as in "30x", and
        // negative values are refused, and the old value stays.
        if (end == digits || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
            return false;
        *tuning.value = static_cast<std::int32_t>(value);
        return true;
    }
    return false;
}

// A path longer than 255 characters is cut to fit with its terminator. A later call replaces the
// earlier path.
void CopyClassPath(const char* path)
{
    std::size_t length = std::strlen(path);
    if (length >= sizeof g_run.classPath)
        length = sizeof g_run.classPath - 1;
    std::memcpy(g_run.classPath, path, length);
    g_run.classPath[length] = '\0';
}

// Prefers the current thread's pending exception, which names the real cause, and falls back to
// the caller's text. CoreStart calls it before HeapStop, while that state can still be read.
void ReportPending(const char* what)
{
    VmThread* thread = CurrentThread();
    char line[kPendingClassChars + kPendingMessageChars + 64];
    if (thread && thread->exceptionPending)
        std::snprintf(line, sizeof line, "Uncaught exception: %s%s%s\n", thread->pendingClass,
            thread->hasMessage ? ": " : "", thread->pendingMessage);
    else
        std::snprintf(line, sizeof line, "Error: %s\n", what);
    mvHook_writeVmOutput(line);
}

} // namespace

// The steps depend on each other: the main thread is made once there is a heap, and it is made
// current before classes are linked, so that a linking failure can be reported from it. A call
// while already running succeeds without doing anything.
bool CoreStart()
{
    if (g_run.running)
        return true;
    std::int32_t capacity
        = g_run.flags.heapCapacity > 0 ? g_run.flags.heapCapacity : kDefaultHeapBytes;
    if (!HeapStart(capacity)) {
        mvHook_writeVmOutput("Error: the Java heap cannot be created\n");
        return false;
    }
    VmThread* main = NewThread(kMainStackWords);
    if (!main) {
        HeapStop();
        mvHook_writeVmOutput("Error: no memory for the main thread\n");
        return false;
    }
    SetCurrentThread(main);
    if (!LinkBootstrapClasses()) {
        ReportPending("the bootstrap classes cannot be loaded");
        HeapStop();
        return false;
    }
    // Set only after every step has succeeded, so a failed start leaves the core marked as
    // stopped.
    g_run.running = true;
    return true;
}

void CoreStop()
{
    HeapStop();
    SetCurrentThread(nullptr);
    g_run.running = false;
}

bool CoreRunning() { return g_run.running; }

bool ExitRequested() { return g_run.exitRequested; }

int ExitCode() { return g_run.exitCode; }

// Returns a copy, so a flag set later does not show in a value already fetched.
CoreFlags GetCoreFlags() { return g_run.flags; }

// Looks in the "-D" properties first, then asks the hook, then the built-in defaults, so
// "-Dmicroedition.platform=x" overrides "generic". An unknown key gives nullptr. For a key defined
// twice the first definition wins, since pairs are appended and searched from the start.
const char* CoreProperty(const char* key)
{
    for (std::size_t at = 0; at < g_run.propertyBytes;) {
        const char* name = g_run.properties + at;
        const char* value = name + std::strlen(name) + 1;
        if (std::strcmp(name, key) == 0)
            return value;
        // Steps over the value and its terminator to the next pair: for "a", "b" stored at 0 the
        // value starts at 2 and the next pair at 4.
        at = std::size_t(value + std::strlen(value) + 1 - g_run.properties);
    }
    if (const char* value = mvHook_getProperty(key))
        return value;
    struct Default {
        const char* key;
        const char* value;
    };
    static constexpr Default kDefaults[] = {
        { "microedition.configuration", "CLDC-1.1" },
        { "microedition.encoding", "ISO8859_1" },
        { "microedition.platform", "generic" },
        { "microedition.profiles", "" },
    };
    for (const Default& entry : kDefaults) {
        if (std::strcmp(entry.key, key) == 0)
            return entry.value;
    }
    return nullptr;
}

} // namespace platform::vm

using namespace platform::vm;

std::int32_t vmComputeHeapCapacity(std::int32_t areaSize)
{
    if (areaSize <= 0)
        return 0;
    // The largest multiple of the alignment whose chunks fit; the cost grows with the heap
    std::int32_t low = 0;
    std::int32_t high = areaSize / kChunkAlignment;
    while (low < high) {
        // Rounded up so that the range always shrinks: with low 3 and high 4 the middle is 4.
        // Rounded down it would be 3, and a fit would set low to 3 again forever.
        std::int32_t middle = low + (high - low + 1) / 2;
        if (ChunkAreaBytes(middle * kChunkAlignment) <= std::uintptr_t(areaSize))
            low = middle;
        else
            high = middle - 1;
    }
    std::int32_t capacity = low * kChunkAlignment;
    // Below 32 KiB the answer is 0, the same minimum under which HeapStart refuses to create a
    // heap.
    return capacity >= 32 * 1024 ? capacity : 0;
}

// A negative value or an unknown number returns -1 and changes nothing. The capacity is read in
// CoreStart, so setting it during a run does not resize the heap; 0 selects the default.
int vmSetFlag(int number, int value)
{
    if (value < 0)
        return -1;
    switch (number) {
    case kVmFlagHeapCapacity:
        g_run.flags.heapCapacity = value;
        return 0;
    case kVmFlagHeapMin:
        g_run.flags.heapMin = value;
        return 0;
    case kVmFlagSlaveMode:
        g_run.flags.slaveMode = value;
        return 0;
    case kVmFlagCachedAsyncDataSize:
        g_run.flags.cachedAsyncDataSize = value;
        return 0;
    default:
        return -1;
    }
}

int vmSetInterpretationLogSize(int size)
{
    // Values outside 0 to 17 are refused and the earlier setting stays.
    if (size < 0 || size > 17)
        return -1;
    g_run.flags.interpretationLogSize = size;
    return 0;
}

int vmSetMaxMethodToCompile(int count)
{
    if (count < 0)
        return -1;
    g_run.flags.maxMethodToCompile = count;
    return 0;
}

// Consumes options from the front and stops at the first one it does not know or cannot accept.
// For "-cp a.jar -Dk=v Main" it returns 3, leaving Main to the caller. When nothing was consumed
// the result is -1, not 0.
int vmParseArguments(int count, char** vector)
{
    int used = 0;
    while (used < count && vector && vector[used]) {
        const char* option = vector[used];
        if (StartsWith(option, "-D") && AddProperty(option + 2)) {
            used += 1;
        } else if (option[0] == '=' && SetTuningOption(option + 1)) {
            // A "-D" or '=' option whose content is refused falls through the remaining tests and
            // ends the parsing, so it is not counted as used.
            used += 1;
        } else if ((std::strcmp(option, "-classpath") == 0 || std::strcmp(option, "-cp") == 0)
            && used + 1 < count && vector[used + 1]) {
            CopyClassPath(vector[used + 1]);
            used += 2;
        } else {
            break;
        }
    }
    return used > 0 ? used : -1;
}

std::int32_t vmMaxCompilationTime() { return g_run.maxCompilationTime; }

void vmCreateOutputStream() { g_run.outputCreated = true; }

// Returns to its caller: it only leaves a mark and a code for ExitRequested and ExitCode and asks
// for a yield. A second call replaces the code.
void vmExit(int code)
{
    g_run.exitRequested = true;
    g_run.exitCode = code;
    vmRequestYield(0);
}

void vmFatalError(const char* text)
{
    char line[512];
    // A null text prints as empty, and text longer than the buffer is cut by snprintf.
    std::snprintf(line, sizeof line, "Fatal error: %s\n", text ? text : "");
    mvHook_writeVmOutput(line);
    mvHook_fatalExit(-1);
}

// kvm_main's full run is in Run.cpp.
