// The media log; see MmapiLog.h.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"

#include "platform/win/Debug.h"
#include "platform/win/Format.h"
#include "platform/win/ModuleState.h"
#include "utils/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>

namespace {

// Turns log calls into UTF-16 lines for the installed output or, when there is none, for
// OutputDebugStringW. MmapiLogRecord gathers its text through the << operators and writes it when
// destroyed, long lines being split into pieces. MmapiPrintMessage formats into fixed buffers
// under the lock instead, and ComposeAndWrite cuts what does not fit. Both routes end in Emit,
// which reads the output pointer atomically, without taking the lock.
struct MediaLog {
    std::atomic<MmapiLogOutput> output { nullptr };
    std::mutex lock; // the printf-style functions' buffers
    char narrow[kMmapiPrintChars];
    char16_t wide[kMmapiPrintChars];
};

MediaLog& Log() { return platform::win::Module<MediaLog>(); }

// The pointer is loaded once, so a change between test and call cannot lead to a null call.
// MmapiPrintMessage gets here with the lock held, so an output must not call it again: the mutex
// is not recursive.
void Emit(const char16_t* piece)
{
    if (MmapiLogOutput output = Log().output.load())
        output(piece);
    else
        OutputDebugStringW(piece);
}

void AppendNarrow(std::u16string& to, std::string_view text)
{
    // Bytes are widened one by one, not decoded as UTF-8. Unsigned matters: 0xE9 becomes U+00E9,
    // where a signed char would give 0xFFE9.
    for (unsigned char c : text)
        to.push_back(static_cast<char16_t>(c));
}

// Tag, "[name]" and the formatted text into the wide buffer, cut so that it ends with "\n";
// nothing is allocated.
void ComposeAndWrite(MediaLog& log, int level, const char* functionName, const char16_t* text)
{
    constexpr std::size_t kRoom = kMmapiPrintChars - 2; // the line break and the zero
    std::size_t n = 0;
    auto put = [&](char16_t c) {
        if (n < kRoom)
            log.wide[n++] = c;
    };
    if (level >= kMmapiLogError && level <= kMmapiLogInfo)
        for (const char16_t* tag = MmapiLogTag(level); *tag; ++tag)
            put(*tag);
    if (functionName) {
        put(u'[');
        for (const char* c = functionName; *c; ++c)
            put(static_cast<char16_t>(static_cast<unsigned char>(*c)));
        put(u']');
    }
    for (; *text; ++text)
        put(*text);
    // put stops at kRoom, so even a full buffer has its last two places free for these.
    log.wide[n++] = u'\n';
    log.wide[n] = 0;
    Emit(log.wide);
}

void ResetMediaLogForTests() { Log().output = nullptr; }

} // namespace

MIVREL_TEST_RESET(Services, ResetMediaLogForTests);

const char16_t* MmapiLogTag(int level)
{
    switch (level) {
    case kMmapiLogError:
        return u"[ERROR]";
    case kMmapiLogWarn:
        return u"[WARN]";
    case kMmapiLogInfo:
        return u"[INFO]";
    case kMmapiLogTrace:
        return u"[TRACE]";
    default:
        return u"";
    }
}

void MmapiSetLogOutput(MmapiLogOutput output) { Log().output = output; }

void MmapiWriteLogLine(std::u16string_view line)
{
    // Without a zero, find gives npos and min keeps the whole line.
    line = line.substr(0, std::min(line.size(), line.find(u'\0')));
    // Each piece is copied into a string because Emit needs a terminating zero, which a view does
    // not promise. An empty line still goes out once here; the loop below would write nothing.
    if (line.size() < kMmapiLogPieceChars) {
        Emit(std::u16string(line).c_str());
        return;
    }
    // A line one character longer than kMmapiLogPieceChars goes out as two pieces, the second
    // holding that one character.
    for (std::size_t at = 0; at < line.size(); at += kMmapiLogPieceChars)
        Emit(std::u16string(line.substr(at, kMmapiLogPieceChars)).c_str());
}

MmapiLogRecord::MmapiLogRecord(
    int level, const char* functionName, int sourceLine, const char* sourceFile)
    : m_level(level)
    , m_sourceLine(sourceLine)
    , m_sourceFile(sourceFile)
{
    if (functionName) {
        m_text += u'[';
        AppendNarrow(m_text, functionName);
        m_text += u']';
    }
}

// A temporary record is written at the end of its statement, a named one when its scope ends, also
// when an exception leaves it.
MmapiLogRecord::~MmapiLogRecord()
{
    std::u16string line = MmapiLogTag(m_level);
    // A zero left inside would make MmapiWriteLogLine drop the line break as well.
    line += std::u16string_view(m_text.c_str()); // the text ends at its first zero
    line += u'\n';
    MmapiWriteLogLine(line);
}

MmapiLogRecord& MmapiLogRecord::operator<<(const char* text)
{
    // The null check comes first because a string view cannot be built from a null pointer.
    AppendNarrow(m_text, text ? text : "(null)");
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const char16_t* text)
{
    m_text += text ? text : u"(null)";
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const std::string& text)
{
    AppendNarrow(m_text, text);
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const std::u16string& text)
{
    m_text += text;
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(char c)
{
    m_text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(char16_t c)
{
    m_text += c;
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(std::int32_t value)
{
    return *this << static_cast<std::int64_t>(value);
}

MmapiLogRecord& MmapiLogRecord::operator<<(std::uint32_t value)
{
    return *this << static_cast<std::uint64_t>(value);
}

MmapiLogRecord& MmapiLogRecord::operator<<(std::int64_t value)
{
    AppendNarrow(m_text, std::to_string(value));
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(std::uint64_t value)
{
    AppendNarrow(m_text, std::to_string(value));
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const void* address)
{
    // Pads to at least eight hex digits: 0x1234 prints as 0x00001234, and longer addresses print
    // in full.
    AppendNarrow(
        m_text, platform::win::FormatA("0x%08zx", reinterpret_cast<std::uintptr_t>(address)));
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const MmapiCppException& e)
{
    // typeid on the reference gives the thrown object's own type, so a Win32Exception is not
    // logged under its base's name.
    AppendNarrow(m_text, ExceptionTypeName(typeid(e)));
    m_text += u'(';
    m_text += e.GetWideMessage();
    m_text += u')';
    return *this;
}

MmapiLogRecord& MmapiLogRecord::operator<<(const std::exception& e)
{
    // Media exceptions caught as std::exception go to the overload above, which decodes their
    // UTF-8 text; what() would be widened byte by byte.
    if (auto* media = dynamic_cast<const MmapiCppException*>(&e))
        return *this << *media;
    AppendNarrow(m_text, ExceptionTypeName(typeid(e)));
    m_text += u'(';
    AppendNarrow(m_text, e.what());
    m_text += u')';
    return *this;
}

void MmapiPrintMessage(int level, const char* functionName, int, const char* format, ...)
{
    MediaLog& log = Log();
    // Held until the line is written, since the narrow and wide buffers are shared by all callers.
    std::lock_guard lock(log.lock);
    va_list args;
    va_start(args, format);
    platform::win::FormatV(log.narrow, sizeof log.narrow, format, args);
    va_end(args);
    char16_t text[kMmapiPrintChars];
    std::size_t n = 0;
    for (; log.narrow[n]; ++n)
        text[n] = static_cast<char16_t>(static_cast<unsigned char>(log.narrow[n]));
    text[n] = 0;
    ComposeAndWrite(log, level, functionName, text);
}

void MmapiPrintMessage(int level, const char* functionName, int, const char16_t* format, ...)
{
    MediaLog& log = Log();
    std::lock_guard lock(log.lock);
    // This overload formats straight into a local buffer but still needs the lock, for the wide
    // buffer that ComposeAndWrite fills.
    char16_t text[kMmapiPrintChars];
    va_list args;
    va_start(args, format);
    platform::win::FormatV(text, kMmapiPrintChars, format, args);
    va_end(args);
    ComposeAndWrite(log, level, functionName, text);
}
