/*
 * Checks how a LogRecord collects text and when it lets it out. Insertions append to one message,
 * which can be read at any time; the finished line goes to the debug output when the record is
 * destroyed. That is why the tests that look at the output put the record in an inner scope and
 * read the capture after it closes.
 */
#include "utils/LogRecord.h"

#include "platform/win/Debug.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

namespace {

TEST(LogRecord, InsertionsAppendTheirTexts)
{
    // Some of the expected texts follow from conversions: a null pointer becomes "(null)", the
    // narrow byte 0xE9 becomes U+00E9, and error 5 in an IOException prints as the signed decimal
    // of 0x80070005, -2147024891.
    struct Case {
        const char* what;
        std::function<void(LogRecord&)> insert;
        std::u16string text;
    } cases[] = {
        { "narrow", [](LogRecord& r) { r.PutString("abc"); }, u"abc" },
        { "null narrow", [](LogRecord& r) { r.PutString(nullptr); }, u"(null)" },
        { "wide", [](LogRecord& r) { r.PutWCStr(u"\u00E9t\u00E9"); }, u"\u00E9t\u00E9" },
        { "null wide", [](LogRecord& r) { r.PutWCStr(nullptr); }, u"(null)" },
        { "strings", [](LogRecord& r) { r.PutWString(u"w").PutNarrowString(std::string("n\xE9")); },
            u"wn\u00E9" },
        { "unsigned", [](LogRecord& r) { r.PutUnsigned(4294967295u); }, u"4294967295" },
        { "int", [](LogRecord& r) { r.PutInt(-2147483647 - 1).PutString(" ").PutLong(0); },
            u"-2147483648 0" },
        { "hex padded",
            [](LogRecord& r) {
                // The second number is the count of hex digits: 0xAB is padded to 00AB.
                r.PutHex({ 0xAB, 4 });
            },
            u"0x00AB" },
        { "hex cut",
            [](LogRecord& r) {
                // With 8 digits the high part is dropped: of 0x0123456789ABCDEF the low half
                // 89ABCDEF remains.
                r.PutHex({ 0x123456789ABCDEFull, 8 });
            },
            u"0x89ABCDEF" },
        { "hex 16",
            [](LogRecord& r) {
                r.PutHex({ 0xFEDCBA9876543210ull, 16 });
            },
            u"0xFEDCBA9876543210" },
        { "handle",
            [](LogRecord& r) { r.PutHandle(reinterpret_cast<void*>(std::uintptr_t { 0x1F2 })); },
            u"0x000001F2" },
        { "error code", [](LogRecord& r) { r.PutErrorCode(IOException(u"x", 5)); },
            u"-2147024891" },
        { "stream", [](LogRecord& r) { r << "n=" << -3 << u", u=" << 7u; }, u"n=-3, u=7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Level -1 and a null function name add no prefix, so the message is exactly the inserted
        // text.
        LogRecord record(-1, nullptr, __LINE__, __FILE__);
        c.insert(record);
        EXPECT_EQ(record.GetMessage(), c.text);
    }
}

TEST(LogRecord, CaughtExceptionsShowTypeAndText)
{
    LogRecord record(-1, nullptr, __LINE__, __FILE__);
    // The type name goes in front with the text in parentheses, and a prefix already inside the
    // text, like [F], is kept.
    record.PutCaughtException(IOException(u"[F]disk", 5))
        .PutString("|")
        .PutException(std::runtime_error("boom"));
    EXPECT_EQ(record.GetMessage(), u"IOException([F]disk)|std::runtime_error(boom)");
}

TEST(LogRecord, TracesTagNameAndTextAsOneLineAndItsMessageDropsTheTag)
{
    // Levels 0, 1 and 2 have a tag; -1 and 7 stand for values outside that range and give none.
    // The message also lacks the line feed that closes the traced line.
    struct Case {
        int level;
        const char* function;
        std::u16string line;
        std::u16string message;
    } cases[] = {
        { 0, "RegKey::Close", u"[ERROR][RegKey::Close]x\n", u"[RegKey::Close]x" },
        { 1, "RegKey::Close", u"[WARN][RegKey::Close]x\n", u"[RegKey::Close]x" },
        { 2, nullptr, u"[INFO]x\n", u"x" },
        { -1, "RegKey::Close", u"[RegKey::Close]x\n", u"[RegKey::Close]x" },
        { 7, nullptr, u"x\n", u"x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The capture is started anew for each case because the comparison below is with its
        // entire content.
        platform::win::StartDebugCapture();
        std::u16string message;
        {
            LogRecord record(c.level, c.function, __LINE__, __FILE__);
            record << "x";
            message = record.GetMessage();
            // Nothing may be traced while the record is still alive.
            EXPECT_EQ(platform::win::CapturedDebugOutput(), u"");
        }
        EXPECT_EQ(platform::win::CapturedDebugOutput(), c.line);
        EXPECT_EQ(message, c.message);
    }
    platform::win::StopDebugCapture();
}

TEST(LogRecord, LineEndsAtTheFirstNul)
{
    platform::win::StartDebugCapture();
    {
        LogRecord record(0, "F", __LINE__, __FILE__);
        // The explicit length 5 keeps the embedded NUL and "cd" in the string; without it the
        // literal would end at "ab". The traced line loses "cd" but keeps its line feed.
        record.PutWString(std::u16string(u"ab\0cd", 5));
    }
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"[ERROR][F]ab\n");
    platform::win::StopDebugCapture();
}

} // namespace
