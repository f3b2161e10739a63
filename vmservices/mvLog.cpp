// The VM log's front-ends and the console they write to (see mvLog.h).
#include "vmservices/mvLog.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvFormat.h"
#include "wbx/src/kjava/Console.h"

#include <cstdarg>

namespace {

MIVREL_VM_DATA int32_t g_logLevel = kMvLogLevel;

int32_t LogAt(int32_t level, const char* format, va_list args)
{
    // The null test has to come first: the formatter would take a null format as an empty string
    // and return 0, not -1. With the level at 3, mvLog_info still passes, since 3 < 3 is false.
    if (!format || g_logLevel < level)
        return -1;
    // Counts characters the console refused too, because the formatter ignores the result of
    // mvConsole_putChar.
    return mvFormat_toConsole(format, args);
}

} // namespace

int32_t mvConsole_putChar(char c)
{
    // Goes through unsigned char so that a byte above 0x7F is not sign-extended where char is
    // signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    return VmConsolePutChar(static_cast<char16_t>(static_cast<unsigned char>(c))) == 0 ? 0 : -1;
}

int32_t mvConsole_putString(const char* text)
{
    if (!text)
        return 0;
    for (; *text != '\0'; ++text) {
        if (mvConsole_putChar(*text) != 0)
            return -1;
    }
    return 0;
}

int32_t mvLog_level() { return g_logLevel; }

// Variable arguments can only be picked up in the function that declares them, so each front-end
// starts its own list and hands it to LogAt.
#define MV_LOG_FRONT_END(name, level)                                                              \
    int32_t name(const char* format, ...)                                                          \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        int32_t count = LogAt(level, format, args);                                                \
        va_end(args);                                                                              \
        return count;                                                                              \
    }

MV_LOG_FRONT_END(mvLog_always, 0)
MV_LOG_FRONT_END(mvLog_error, 1)
MV_LOG_FRONT_END(mvLog_warning, 2)
MV_LOG_FRONT_END(mvLog_info, 3)
