/*
 * Sends lines into the trace log through TraceA, TraceW, LogRecord and TraceOutput and checks them
 * where they come out: in the captured debug output, in the debug sink and in the bytes of the
 * trace file. The fixture sets up a device root and starts the capture before a test body runs.
 * Settings must be written before TraceLog_Init, which reads them to decide whether and where a
 * file is opened; a test that checks the file's lines calls TraceLog_Uninit first. The last two
 * tests need no fixture and cover the level tags and the narrow-to-wide helpers.
 */
#include "utils/TraceLog.h"

#include "platform/win/Debug.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Utf.h"
#include "utils/LogRecord.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::testsupport::TestDeviceRoot;
using namespace utilstest;

// Records every call of the debug sink, so that the pieces TraceOutput makes can be seen.
std::mutex g_sinkLock;
std::vector<std::u16string> g_sinkCalls;

// The sink gets zero-terminated text without a length, so the copy stops at the terminator and its
// size is the length of one piece.
void RecordingSink(const char16_t* text)
{
    std::lock_guard lock(g_sinkLock);
    g_sinkCalls.emplace_back(text);
}

class TraceLogTest : public ::testing::Test {
protected:
    TraceLogTest() { platform::win::StartDebugCapture(); }
    // g_sinkCalls is global and outlives the fixture, so the pieces of one test are dropped here
    // before the next one starts.
    ~TraceLogTest() override { g_sinkCalls.clear(); }

    std::string TraceFile(const std::string& name = "Mivrel_VM.trace.txt") const
    {
        return m_root.FsPath(name);
    }

    TestDeviceRoot m_root;
};

// The file's text after its byte-order mark, through iconv.
std::string LinesOf(const std::string& bytes)
{
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    return IconvToUtf8(bytes.substr(2), "UTF-16LE");
}

// Copies the code units as they lie in memory, two bytes each, which is UTF-16LE only on a
// little-endian host. No byte-order mark is added.
std::string Utf16Le(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST_F(TraceLogTest, WithoutTheSettingNoFileIsMadeAndLinesStillReachTheDebugOutput)
{
    for (bool setToZero : { false, true }) {
        SCOPED_TRACE(setToZero);
        if (setToZero)
            SetSetting(u"TraceLog", 0);
        EXPECT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 0);
        EXPECT_FALSE(HostFileExists(TraceFile()));
    }
    TraceA(kTraceWarn, "Host::Start", __LINE__, 1, 1, "heap %d", 42);
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"[WARN][Host::Start]heap 42\n");
}

TEST_F(TraceLogTest, FileInTheRootHoldsTheByteOrderMarkAndEveryLineAsUtf16)
{
    SetSetting(u"TraceLog", 1);
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 1);
    // A null function name leaves out its bracket, kTraceNone leaves out the level tag, and a zero
    // fifth argument leaves out the line feed, so the LogRecord line follows directly after the
    // bar.
    TraceA(kTraceError, "RegKey::Close", __LINE__, 1, 1, "err=%d", 6);
    TraceW(kTraceInfo, nullptr, __LINE__, 0, 1, u"caf%s", u"\u00E9");
    TraceW(kTraceNone, "Vm::Run", __LINE__, 1, 0, u"no line feed|");
    LogRecord(kTraceWarn, "SocketConn::Connect", __LINE__, __FILE__) << "refused " << 10061;
    TraceLog_Uninit();

    std::string bytes = ReadHostFile(TraceFile());
    EXPECT_EQ(LinesOf(bytes),
        "[ERROR][RegKey::Close]err=6\n"
        "[INFO]caf\u00E9\n"
        "[Vm::Run]no line feed|"
        "[WARN][SocketConn::Connect]refused 10061\n");
    std::u16string text(
        reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    // No terminator may slip in between the lines, and a line feed must stay a single unit instead
    // of becoming a CR LF pair.
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
    EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
}

TEST_F(TraceLogTest, FileGoesToTheInstallDirectory)
{
    std::filesystem::create_directories(m_root.FsPath("Program Files/Mivrel"));
    SetSetting(u"TraceLog", 1);
    SetSetting(u"Mivrel_Dir", u"\\Program Files\\Mivrel");
    ASSERT_EQ(TraceLog_Init(u"Mivrel_ams.trace.txt", 1), 1);
    TraceA(kTraceInfo, "Ams", __LINE__, 1, 1, "up");
    TraceLog_Uninit();
    EXPECT_EQ(LinesOf(ReadHostFile(TraceFile("Program Files/Mivrel/Mivrel_ams.trace.txt"))),
        "[INFO][Ams]up\n");
}

// The file's own failures are traced while its lock is held: they reach the debug output only.
TEST_F(TraceLogTest, FileThatCannotBeMadeGivesZeroAndTracesToTheDebugOutput)
{
    SetSetting(u"TraceLog", 1);
    SetSetting(u"Mivrel_Dir", u"\\Missing");
    EXPECT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 0);
    // Error 3 is the system's path-not-found code: the directory itself is absent. The existence
    // check fails first and the create after it, hence two lines in this order.
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][PathUtil::CheckFileExistence]GetFileAttributes(\\Missing\\Mivrel_VM.trace.txt) "
        u"failed,dwErr=3\n"
        u"[ERROR][FileOutputStream::Create]\\Missing\\Mivrel_VM.trace.txt, CreateFile() failed, "
        u"err=3\n");
}

TEST_F(TraceLogTest, ExistingFileIsEmptiedOrAppendedToAsTheProgramAsks)
{
    const std::string old = "\xFF\xFE" + Utf16Le(u"old line\n");
    // Emptying the file writes a fresh byte-order mark; appending keeps the old one and must not
    // put a second in the middle of the file.
    struct Case {
        int emptyFile;
        std::string expected;
    } cases[] = {
        { 1, "\xFF\xFE" + Utf16Le(u"[INFO]new\n") },
        { 0, old + Utf16Le(u"[INFO]new\n") },
    };
    SetSetting(u"TraceLog", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptyFile);
        // The temporary stream closes at the end of this statement, so the old bytes are in place
        // before the init opens the file. It also truncates, which undoes the previous case.
        std::ofstream(TraceFile("MivrelDaemon.log.txt"), std::ios::binary) << old;
        ASSERT_EQ(TraceLog_Init(u"MivrelDaemon.log.txt", c.emptyFile), 1);
        TraceA(kTraceInfo, nullptr, __LINE__, 1, 1, "new");
        TraceLog_Uninit();
        EXPECT_EQ(ReadHostFile(TraceFile("MivrelDaemon.log.txt")), c.expected);
    }
}

// A full disk: each line that cannot be written is printed on the standard output and lost,
// the file stays open and the debug output still gets every line.
TEST_F(TraceLogTest, LineThatCannotBeWrittenIsPrintedAndTheFileStaysOpen)
{
    SetSetting(u"TraceLog", 1);
    // /dev/full opens like an ordinary file but fails each write with a no-space error.
    std::filesystem::create_symlink("/dev/full", TraceFile());
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 0), 1);
    testing::internal::CaptureStdout();
    TraceA(kTraceInfo, nullptr, __LINE__, 1, 1, "lost");
    TraceW(kTraceError, "Writer", __LINE__, 0, 1, u"lost too");
    // The failed line is printed together with its line feed, so the closing parenthesis starts a
    // new row.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "MivrelSmsMsgFilter catch exception: ([INFO]lost\n)"
        "MivrelSmsMsgFilter catch exception: ([ERROR][Writer]lost too\n)");
    EXPECT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 0), 1) << "the file is still open";
    EXPECT_NE(platform::win::CapturedDebugOutput().find(u"[INFO]lost\n[ERROR][Writer]lost too\n"),
        std::u16string::npos);
}

TEST_F(TraceLogTest, SecondInitWhileOpenReturnsOneAndKeepsTheFirstFile)
{
    SetSetting(u"TraceLog", 1);
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 1);
    EXPECT_EQ(TraceLog_Init(u"ProbeDesc.log.txt", 0), 1);
    TraceA(kTraceInfo, nullptr, __LINE__, 1, 1, "one");
    TraceLog_Uninit();
    EXPECT_EQ(LinesOf(ReadHostFile(TraceFile())), "[INFO]one\n");
    EXPECT_FALSE(HostFileExists(TraceFile("ProbeDesc.log.txt")));
}

TEST_F(TraceLogTest, BoundedModeCutsTheLineButKeepsItsLineFeed)
{
    const std::string longText(300, 'x');
    const std::u16string head = u"[ERROR][Fn]";
    // A fourth argument of 0 bounds the line to 255 characters. The head takes 11, so 254 - 11 =
    // 243 x's fit in front of a line feed, and 255 - 11 = 244 without one: the feed takes the
    // place of the last x.
    struct Case {
        bool wide;
        int newline;
        std::u16string expected;
    } cases[] = {
        { false, 1, head + std::u16string(254 - head.size(), u'x') + u"\n" },
        { true, 1, head + std::u16string(254 - head.size(), u'x') + u"\n" },
        { false, 0, head + std::u16string(255 - head.size(), u'x') },
        { true, 0, head + std::u16string(255 - head.size(), u'x') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " newline " << c.newline);
        platform::win::StartDebugCapture();
        // In the wide format %S takes a narrow string, while %s takes a wide one.
        if (c.wide)
            TraceW(kTraceError, "Fn", __LINE__, 0, c.newline, u"%S", longText.c_str());
        else
            TraceA(kTraceError, "Fn", __LINE__, 0, c.newline, "%s", longText.c_str());
        EXPECT_EQ(platform::win::CapturedDebugOutput(), c.expected);
    }
    platform::win::StartDebugCapture();
    // With 1 as the fourth argument nothing is cut: 11 + 300 + 1 = 312 characters arrive.
    TraceA(kTraceError, "Fn", __LINE__, 1, 1, "%s", longText.c_str());
    EXPECT_EQ(platform::win::CapturedDebugOutput(), head + FromUtf8(longText) + u"\n");
}

TEST_F(TraceLogTest, DebugOutputGetsPiecesOf240CharactersAndTheFileTheWholeLine)
{
    SetSetting(u"TraceLog", 1);
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 1);
    SetTraceDebugSinkForTests(&RecordingSink);
    // A length that 240 divides gives no empty last piece: 240 is one call, and 481 is 240 + 240 +
    // 1.
    struct Case {
        int length;
        std::vector<std::size_t> pieces;
    } cases[] = {
        { 239, { 239 } },
        { 240, { 240 } },
        { 481, { 240, 240, 1 } },
    };
    std::string expectedFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        g_sinkCalls.clear();
        std::u16string text(static_cast<std::size_t>(c.length), u'a');
        TraceOutput(text.c_str(), c.length);
        std::vector<std::size_t> sizes;
        for (const auto& call : g_sinkCalls)
            sizes.push_back(call.size());
        EXPECT_EQ(sizes, c.pieces);
        // TraceOutput adds no tag and no line feed, so the file holds the three texts run
        // together, 239 + 240 + 481 = 960 letters.
        expectedFile += std::string(static_cast<std::size_t>(c.length), 'a');
    }
    TraceLog_Uninit();
    EXPECT_EQ(LinesOf(ReadHostFile(TraceFile())), expectedFile);
}

// Threads still trace while the program closes the file: once TraceLog_Uninit returned, no line
// reaches the closed file, nor a file that was opened after it (and may reuse its descriptor).
TEST_F(TraceLogTest, LinesTracedWhileTheFileClosesNeverLandInAnotherFile)
{
    platform::win::StopDebugCapture();
    SetSetting(u"TraceLog", 1);
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 1);
    std::atomic<bool> stop { false };
    std::atomic<int> traced { 0 };
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&] {
            while (!stop) {
                LogRecord(kTraceInfo, "Worker::Run", __LINE__, __FILE__) << "tick";
                ++traced;
            }
        });
    }
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return traced > 100; }));
    TraceLog_Uninit();
    std::size_t closedSize = ReadHostFile(TraceFile()).size();
    // POSIX hands out the lowest free descriptor, so a file opened right after the close is likely
    // to get the trace file's old number. A late write would then show up as content of record.db.
    HANDLE other = CreateFileW(
        u"\\record.db", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    int before = traced;
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return traced > before + 100; }));
    stop = true;
    // The writers use stop and traced by reference, so they must have ended before these locals go
    // away.
    for (auto& t : writers)
        t.join();
    CloseHandle(other);
    EXPECT_EQ(ReadHostFile(TraceFile()).size(), closedSize);
    EXPECT_EQ(ReadHostFile(m_root.FsPath("record.db")), "");
}

TEST(TraceLevel, TagsAndThreshold)
{
    EXPECT_STREQ(TraceLevelTag(0), "[ERROR]");
    EXPECT_STREQ(TraceLevelTag(1), "[WARN]");
    EXPECT_STREQ(TraceLevelTag(2), "[INFO]");
    // Levels outside 0 to 2 give an empty string and not a null pointer.
    EXPECT_STREQ(TraceLevelTag(-1), "");
    EXPECT_STREQ(TraceLevelTag(3), "");
    // A level without a tag is still enabled; no level in this list is filtered out.
    for (int level : { -1, 0, 1, 2, 3 })
        EXPECT_EQ(TraceLevelEnabled(level, "file.cpp", "assert"), 1) << level;
}

TEST(TraceText, NarrowCopiesAndTheWideReader)
{
    char16_t buffer[4];
    // The capacity includes the terminator: 4 units hold "abc" and the zero, and the result 3 does
    // not count the zero.
    EXPECT_EQ(NarrowToWideCopy(buffer, 4, "abcdef"), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // A byte becomes the unit of the same value; a sign-extended char would give 0xFFE9 instead of
    // 0x00E9.
    EXPECT_EQ(NarrowToWideCopy(buffer, 4, "\xE9"), 1);
    EXPECT_EQ(buffer[0], u'\u00E9');

    std::u16string target = u">";
    WStringAppendNarrow(target, "ab");
    AppendWidened(target, std::string("c\xFF"));
    EXPECT_EQ(target, u">abc\u00FF");

    // The reader remembers its position: 3 units come first, then only the 2 that are left
    // although 8 are asked for, then 0 at the end. The zero-filled out array ends the string at
    // slot 5.
    WideTextReader reader { u"hello", 5, 0 };
    char16_t out[8] = {};
    EXPECT_EQ(WideTextReader::Read(reader, out, 0), 0);
    EXPECT_EQ(WideTextReader::Read(reader, out, 3), 3);
    EXPECT_EQ(WideTextReader::Read(reader, out + 3, 8), 2);
    EXPECT_EQ(WideTextReader::Read(reader, out, 8), 0);
    EXPECT_EQ(std::u16string(out), u"hello");
}

} // namespace
