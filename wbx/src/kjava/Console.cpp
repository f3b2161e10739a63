// The consoles' line buffers and the line flush (see Console.h). The hand-over to the VM window
// sends a message and waits for it, so a finished line is copied out of its buffer and the lock
// is let go before the line is flushed.
#include "wbx/src/kjava/Console.h"

#include "platform/win/Debug.h"
#include "platform/win/ModuleState.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/TckMode.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct LineBuffer {
    char16_t text[kConsoleLineChars + 2]; // the line, its line feed and a NUL
    int count;
};

struct ConsoleState {
    std::mutex lock; // guards both lines
    LineBuffer javaLine {};
    LineBuffer vmLine {};
};

ConsoleState& TheConsole() { return platform::win::Module<ConsoleState>(); }

int32_t PutChar(LineBuffer& line, char16_t c)
{
    ConsoleState& console = TheConsole();
    std::unique_lock guard(console.lock);
    if (c != u'\n') {
        if (line.count < kConsoleLineChars)
            line.text[line.count++] = c;
        return 0;
    }
    std::u16string finished(line.text, static_cast<std::size_t>(line.count));
    line.count = 0;
    guard.unlock();
    ConsoleFlushLine(finished.data(), static_cast<int>(finished.size()));
    return 0;
}

bool Contains(std::u16string_view line, std::u16string_view part)
{
    return line.find(part) != std::u16string_view::npos;
}

// A line that names an uncaught exception stops the MIDlet with a message for the user; the
// three well-known kinds get their own message and are remembered for the VM window's handler.
void HandOverExceptions(const std::u16string& text)
{
    if (Contains(text, u"Uncaught exception: java/lang/NoClassDefFound")
        || Contains(text, u"Uncaught exception: java.lang.NoClassDefFound")) {
        ConsoleSetExceptionFlag(kConsoleSawNoClassDefFound);
        HostPostExceptionText(text.c_str());
    }
    if (Contains(text, u"Uncaught exception: java/lang/OutOfMemoryError")
        || Contains(text, u"Uncaught exception: java.lang.OutOfMemoryError")) {
        ConsoleSetExceptionFlag(kConsoleSawOutOfMemoryError);
        HostPostExceptionText(text.c_str());
    }
    if (Contains(text, u"IllegalStateException")) {
        ConsoleSetExceptionFlag(kConsoleSawIllegalStateException);
        HostPostExceptionText(text.c_str());
    }
    if (ConsoleExceptionFlags() == 0
        && (Contains(text, u"Uncaught exception") || Contains(text, u"ClassNotFoundException")))
        HostPostExceptionText(text.c_str());
}

} // namespace

int32_t JavaConsolePutChar(char16_t c) { return PutChar(TheConsole().javaLine, c); }

int32_t VmConsolePutChar(char16_t c) { return PutChar(TheConsole().vmLine, c); }

void ConsoleFlushLine(const char16_t* line, int lengthChars)
{
    std::u16string text(line ? line : u"", line && lengthChars > 0 ? lengthChars : 0);
    text += u'\n';
    if (!IsTckMode())
        HandOverExceptions(text);
    OutputDebugStringW(text.c_str());
    TraceLog_Write(text.c_str());
}

void ResetConsoleForTests()
{
    ConsoleState& console = TheConsole();
    std::lock_guard guard(console.lock);
    console.javaLine.count = 0;
    console.vmLine.count = 0;
    ConsoleClearExceptionFlag(~0);
}
MIVREL_TEST_RESET(Host, ResetConsoleForTests);
