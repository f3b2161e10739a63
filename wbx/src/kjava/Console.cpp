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
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct LineBuffer {
    char16_t text[kConsoleLineChars + 2]; // the line, its line feed and a NUL
    int count;
};

struct ConsoleState {
    std::mutex lock; // guards the lines
    LineBuffer javaLine {};
    LineBuffer errorLine {}; // the Java console's in the error mode
    LineBuffer vmLine {};
    std::atomic<bool> errorMode { false };
};

ConsoleState& TheConsole() { return platform::win::Module<ConsoleState>(); }

enum class HostStream { None, Out, Error };

// The line as the host's own output: characters below 256 are the bytes the VM wrote (UTF-8
// from Java), others are encoded.
void WriteToHost(const std::u16string& line, HostStream stream)
{
    if (stream == HostStream::None)
        return;
    std::string bytes;
    for (char16_t c : line) {
        if (c < 0x100) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bytes += '\n';
    std::FILE* out = stream == HostStream::Error ? stderr : stdout;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
}

bool Contains(std::u16string_view line, std::u16string_view part)
{
    return line.find(part) != std::u16string_view::npos;
}

// A class of the Java ME API that this runtime lacks, named by the error of the MIDlet that needs
// it: one line more saying so, beside the error's own.
void ExplainMissingApi(const std::u16string& line)
{
    constexpr std::u16string_view kError = u"java.lang.NoClassDefFoundError: ";
    const size_t at = line.find(kError);
    if (at == std::u16string::npos)
        return;
    std::u16string name = line.substr(at + kError.size());
    if (!name.starts_with(u"javax/") && !name.starts_with(u"java/"))
        return;
    for (char16_t& c : name)
        if (c == u'/')
            c = u'.';
    WriteToHost(u"Mivrel_VM: the MIDlet needs " + name + u", which this runtime does not provide",
        HostStream::Error);
}

int32_t PutChar(LineBuffer& line, char16_t c, bool vmConsole)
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
    HostStream stream = &line == &console.errorLine ? HostStream::Error : HostStream::Out;
    if (vmConsole)
        stream = Contains(finished, u"Uncaught exception") ? HostStream::Error : HostStream::None;
    WriteToHost(finished, stream);
    if (stream == HostStream::Error)
        ExplainMissingApi(finished);
    ConsoleFlushLine(finished.data(), static_cast<int>(finished.size()));
    return 0;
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

int32_t JavaConsolePutChar(char16_t c)
{
    ConsoleState& console = TheConsole();
    return PutChar(console.errorMode.load() ? console.errorLine : console.javaLine, c, false);
}

int32_t VmConsolePutChar(char16_t c) { return PutChar(TheConsole().vmLine, c, true); }

void ConsoleSetErrorMode(int on) { TheConsole().errorMode.store(on != 0); }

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
    console.errorLine.count = 0;
    console.vmLine.count = 0;
    console.errorMode.store(false);
    ConsoleClearExceptionFlag(~0);
}
MIVREL_TEST_RESET(Host, ResetConsoleForTests);
