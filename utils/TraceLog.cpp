// The trace log; see TraceLog.h.
//
// One lock covers the open, every write, the flush and the close of the trace file, so that a
// thread tracing during shut-down never writes through a handle that was just closed (the
// descriptor number may already name another file). A failure of the trace file itself is
// traced too; while this thread works on the file, such nested lines go to the debug output only.
#include "utils/TraceLog.h"

#include "platform/win/Debug.h"
#include "platform/win/Files.h"
#include "platform/win/ModuleState.h"
#include "platform/win/StrSafe.h"
#include "utils/ByteArray.h"
#include "utils/Exceptions.h"
#include "utils/FileOutputStream.h"
#include "utils/FileUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TextFormat.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

// Builds trace lines and hands each to a debug sink and, while it is open, to a trace file.
// Growable lines are strings as long as they need to be; bounded lines are put together in shared
// fixed buffers and cut to fit. Both kinds go through the same file write, and an error line is
// followed by a flush. Until the file has been opened, or when the setting keeps it off, lines
// reach the sink alone.
static_assert(
    std::endian::native == std::endian::little, "the trace file is UTF-16LE as in memory");

namespace {

constexpr int kBoundedUnits = 256;
constexpr int kDebugPieceChars = 240;

// The shared state behind all trace calls: the file with its lock, the bounded buffers with
// theirs, and the sink.
struct TraceState {
    std::mutex fileLock;
    FileOutputStream file;
    // The bounded mode's three buffers, under their own lock.
    std::mutex boundedLock;
    char narrowText[kBoundedUnits];
    char16_t wideText[kBoundedUnits];
    char16_t line[kBoundedUnits];
    // Atomic, so that the sink can be replaced while other threads trace, without taking a lock.
    std::atomic<TraceSink> debugSink { &OutputDebugStringW };
};

TraceState& State() { return platform::win::Module<TraceState>(); }

// Set while this thread holds fileLock. The functions that use the file test it before locking,
// because a std::mutex must not be locked twice by the same thread.
thread_local bool t_inTraceFile = false;

// Takes the lock before it sets the flag. On the way out the destructor body clears the flag
// first, and the lock member is released after it.
class TraceFileScope {
public:
    TraceFileScope()
        : m_lock(State().fileLock)
    {
        t_inTraceFile = true;
    }
    ~TraceFileScope() { t_inTraceFile = false; }

private:
    std::lock_guard<std::mutex> m_lock;
};

void PrintCaught(const char* function, long line)
{
    std::printf("MivrelSmsMsgFilter catch exception: (%s): line(%ld)", function, line);
    std::fflush(stdout);
}

// The line is lost; the file stays open.
void PrintLostLine(const char16_t* text, std::size_t length)
{
    std::printf("MivrelSmsMsgFilter catch exception: (%s)",
        WideToAcpString(text, static_cast<int>(length)).c_str());
    std::fflush(stdout);
}

// Runs `step` on the trace file; whatever it throws is printed with the function and line.
template <typename Step> int GuardTraceFile(const char* function, long line, Step step)
{
    try {
        return step();
    } catch (const HresultException&) {
        PrintCaught(function, line);
    } catch (const CppException&) {
        PrintCaught(function, line);
    } catch (const std::exception&) {
        PrintCaught(function, line);
    }
    // An exception ends up as 0, the same result as a step that reports failure.
    return 0;
}

// Replaces whatever `line` held. An error from Foo starts with "[ERROR][Foo]"; an unknown level
// adds no tag and a null name no brackets.
void AppendLineHead(std::u16string& line, int level, const char* functionName)
{
    line = TraceLevelTagW(level);
    if (functionName) {
        line += u'[';
        WStringAppendNarrow(line, functionName);
        line += u']';
    }
}

void EmitGrowable(std::u16string& line, int level, int newline)
{
    // Added before the output, so that the file and the sink get the text and its line feed
    // together.
    if (newline)
        line += u'\n';
    TraceOutput(line.c_str(), static_cast<int>(line.size()));
    if (level == kTraceError)
        TraceLog_Flush();
}

// Fills the bounded line buffer from the formatted text and hands it on; boundedLock held.
void EmitBounded(TraceState& state, int level, const char* functionName, int newline)
{
    // A view over state.line: what is appended here is what the sink and the file receive below.
    RefStaticWString line(state.line, kBoundedUnits, 0);
    line.AppendNarrow(TraceLevelTag(level), static_cast<int>(std::strlen(TraceLevelTag(level))));
    if (functionName) {
        // A long function name can fill the buffer, so each bracket is added only while there is
        // room.
        if (line.GetSize() < kBoundedUnits)
            line.PushBack(u'[');
        line.AppendNarrow(functionName, static_cast<int>(std::strlen(functionName)));
        if (line.GetSize() < kBoundedUnits)
            line.PushBack(u']');
    }
    int textLength = 0;
    // Stops at the buffer's end as well as at the NUL.
    while (textLength < kBoundedUnits && state.wideText[textLength])
        ++textLength;
    line.Append(state.wideText, textLength);
    // The line feed survives the cut: keep room for it and the NUL.
    int room = newline ? 2 : 1;
    // With a line feed at most 254 characters stay, and the line feed and the NUL fill the 256
    // units; without one 255 stay.
    if (line.GetSize() > kBoundedUnits - room)
        line.Resize(kBoundedUnits - room);
    if (newline)
        line.PushBack(u'\n');
    line.PushBack(u'\0');
    state.debugSink.load()(state.line);
    TraceLog_Write(state.line);
}

} // namespace

int TraceLog_Init(const char16_t* fileName, int emptyFile)
{
    // A nested call on a thread already at work on the file must return here, as the scope below
    // would lock again.
    if (t_inTraceFile)
        return 0;
    {
        // A scope of its own, so that the settings are read without holding the lock.
        TraceFileScope scope;
        if (State().file.IsOpen())
            return 1;
    }
    // Only the value 1 turns the file on; an absent setting reads as 0.
    if (GetSettingDword(u"TraceLog") != 1)
        return 0;
    std::u16string path
        = SoftwareReg::GetString(u"Mivrel_Dir") + u"\\" + (fileName ? fileName : u"");

    TraceFileScope scope;
    FileOutputStream& file = State().file;
    // Checked again, because another thread may have opened the file while the lock was free.
    if (file.IsOpen())
        return 1;
    // Asked before Create, since OPEN_ALWAYS makes the file and a new one could then not be told
    // from an old one.
    bool existed = PathUtil::CheckFileExistence(path) != 0;
    int opened = GuardTraceFile("TraceLog_Init", 64, [&] {
        if (!file.Create(path, OPEN_ALWAYS))
            return 0;
        if (existed && !emptyFile) {
            // Appending: an existing file already has its byte-order mark.
            file.Seek(0, kSeekEnd);
            return 1;
        }
        // An emptied file goes on like a new one and gets a fresh byte-order mark.
        if (existed)
            file.Resize(0);
        // FF FE marks UTF-16LE, the layout the assertion at the top demands of text in memory.
        static const BYTE kByteOrderMark[2] = { 0xFF, 0xFE };
        return file.Write(kByteOrderMark, 2) == 2 ? 1 : 0;
    });
    // Closed after a failure, so that IsOpen does not report a half-prepared file and a later call
    // can try again.
    if (!opened)
        file.Close();
    return opened;
}

void TraceLog_Uninit()
{
    if (t_inTraceFile)
        return;
    TraceFileScope scope;
    GuardTraceFile("TraceLog_Uninit", 99, [] {
        State().file.Close();
        return 1;
    });
}

void TraceLog_Write(const char16_t* text)
{
    if (!text || t_inTraceFile)
        return;
    TraceFileScope scope;
    FileOutputStream& file = State().file;
    // Not an error: without an open file the text is simply not stored.
    if (!file.IsOpen())
        return;
    std::size_t length = std::char_traits<char16_t>::length(text);
    try {
        // The size is in bytes, so 10 characters make 20; the NUL is not written.
        file.Write(text, static_cast<int>(length * sizeof(char16_t)));
    } catch (const HresultException&) {
        PrintLostLine(text, length);
    } catch (const std::exception&) {
        PrintLostLine(text, length);
    }
}

void TraceLog_Flush()
{
    if (t_inTraceFile)
        return;
    TraceFileScope scope;
    if (State().file.IsOpen())
        State().file.Flush();
}

// The file gets the whole text in one write, while the sink gets long text in pieces.
// `lengthChars` must not exceed the length of `text`, because the pieces are copied by that count.
void TraceOutput(const char16_t* text, int lengthChars)
{
    if (!text)
        return;
    TraceLog_Write(text);
    // Loaded once, so that all pieces of a line go to the same sink even if it is replaced
    // meanwhile.
    TraceSink sink = State().debugSink.load();
    if (lengthChars < kDebugPieceChars) {
        sink(text);
        return;
    }
    // 500 characters go out as 240, 240 and 20; exactly 240 make a single piece.
    for (int start = 0; start < lengthChars; start += kDebugPieceChars) {
        char16_t piece[kDebugPieceChars + 1];
        int count = lengthChars - start < kDebugPieceChars ? lengthChars - start : kDebugPieceChars;
        std::memcpy(piece, text + start, sizeof(char16_t) * static_cast<std::size_t>(count));
        piece[count] = u'\0';
        sink(piece);
    }
}

// Picks the growable or the bounded path for a narrow format; the source line number is accepted
// but not used.
void TraceVA(int level, const char* functionName, int, int growable, int newline,
    const char* format, va_list args)
{
    if (growable) {
        std::string text;
        FormatStringInto(text, format, args);
        std::u16string line;
        AppendLineHead(line, level, functionName);
        // Each byte becomes the character of the same value, with no code page involved.
        AppendWidened(line, text);
        EmitGrowable(line, level, newline);
        return;
    }
    TraceState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.boundedLock);
        // Cut to 255 characters and the NUL. The lock is held from here until the line is out,
        // since another bounded trace would overwrite the buffers.
        StringCchVPrintfA(state.narrowText, kBoundedUnits, format ? format : "", args);
        NarrowToWideCopy(state.wideText, kBoundedUnits, state.narrowText);
        EmitBounded(state, level, functionName, newline);
    }
    // Flushed after the lock is released, so that other threads need not wait for the disk to use
    // the buffers.
    if (level == kTraceError)
        TraceLog_Flush();
}

// The wide twin of TraceVA; its text needs no widening and is formatted straight into the line's
// character type.
void TraceVW(int level, const char* functionName, int, int growable, int newline,
    const char16_t* format, va_list args)
{
    if (growable) {
        std::u16string text;
        FormatWStringInto(text, format, args);
        std::u16string line;
        AppendLineHead(line, level, functionName);
        line += text;
        EmitGrowable(line, level, newline);
        return;
    }
    TraceState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.boundedLock);
        StringCchVPrintfW(state.wideText, kBoundedUnits, format ? format : u"", args);
        EmitBounded(state, level, functionName, newline);
    }
    if (level == kTraceError)
        TraceLog_Flush();
}

void TraceA(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceVA(level, functionName, sourceLine, growable, newline, format, args);
    va_end(args);
}

void TraceW(int level, const char* functionName, int sourceLine, int growable, int newline,
    const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceVW(level, functionName, sourceLine, growable, newline, format, args);
    va_end(args);
}

TraceSink TraceDebugSink() { return State().debugSink.load(); }

void SetTraceDebugSinkForTests(TraceSink sink)
{
    // Null restores the platform's debug output, so the stored sink can be called without a test.
    State().debugSink = sink ? sink : &OutputDebugStringW;
}

namespace {
// The trace file lies in the device root that ends with the test.
void ResetTraceLogForTests()
{
    // The file is closed first, while the test's sink is still in place for anything traced by the
    // close.
    TraceLog_Uninit();
    SetTraceDebugSinkForTests(nullptr);
}
}
MIVREL_TEST_RESET(Utils, ResetTraceLogForTests);
const char* TraceLevelTag(int level)
{
    switch (level) {
    case kTraceError:
        return "[ERROR]";
    case kTraceWarn:
        return "[WARN]";
    case kTraceInfo:
        return "[INFO]";
    default:
        return "";
    }
}

const char16_t* TraceLevelTagW(int level)
{
    switch (level) {
    case kTraceError:
        return u"[ERROR]";
    case kTraceWarn:
        return u"[WARN]";
    case kTraceInfo:
        return u"[INFO]";
    default:
        return u"";
    }
}

// Decides by the level alone and ignores both names: -1 and above are enabled, -2 is not.
int TraceLevelEnabled(int level, const char*, const char*) { return level >= -1 ? 1 : 0; }

int NarrowToWideCopy(char16_t* destination, int capacity, const char* source)
{
    if (!destination || capacity <= 0)
        return 0;
    int count = 0;
    if (source) {
        // Leaves room for the NUL: with a capacity of 4, "abcdef" becomes "abc" and the result is
        // 3.
        while (count < capacity - 1 && source[count] != '\0') {
            // Without the cast a byte such as 0xE9 would be sign-extended to 0xFFE9 where char is
            // signed, instead of giving 0x00E9.
            destination[count] = static_cast<unsigned char>(source[count]);
            ++count;
        }
    }
    destination[count] = u'\0';
    return count;
}

void WStringAppendNarrow(std::u16string& target, const char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        target.push_back(static_cast<unsigned char>(*text));
}

// Goes by the string's size, so embedded NULs are kept, whereas WStringAppendNarrow stops at the
// first.
void AppendWidened(std::u16string& target, const std::string& text)
{
    for (char c : text)
        target.push_back(static_cast<unsigned char>(c));
}

int WideTextReader::Read(WideTextReader& reader, char16_t* destination, int n)
{
    int left = reader.length - reader.position;
    int count = n < left ? n : left;
    // Covers the end of the text and a negative n, which would become a huge size in the copy
    // below. With 3 characters left, a read of 10 returns 3 and the next one 0.
    if (count <= 0)
        return 0;
    std::memcpy(destination, reader.text + reader.position, sizeof(char16_t) * count);
    reader.position += count;
    return count;
}
