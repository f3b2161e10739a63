/*
 * Checks the text functions: code page conversion, case mapping, caseless comparison, swscanf, the
 * language setting and debug output. Conversions and case mappings are compared with the iconv and
 * python3 commands, which therefore have to be present where the tests run. ToWide and ToNarrow
 * wrap the two-call pattern of asking for a size and then converting, and check that both calls
 * agree. The language and debug tests set environment variables in a scope, and debug output to
 * stderr is observed in a child process.
 */
#include "platform/win/Text.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

using platform::testsupport::FromUtf16LeBytes;
using platform::testsupport::ReadTextFile;
using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::Utf16LeBytes;

namespace {

// The five bytes Windows-1252 leaves undefined; iconv refuses them, the handset keeps them.
constexpr unsigned char kUndefined1252[] = { 0x81, 0x8D, 0x8F, 0x90, 0x9D };

bool IsUndefined1252(unsigned byte)
{
    return std::find(std::begin(kUndefined1252), std::end(kUndefined1252), byte)
        != std::end(kUndefined1252);
}

// Passes an explicit length, so embedded zeros are converted and no terminator is added. A refused
// conversion has size 0 and comes back as an empty string.
std::u16string ToWide(UINT codePage, const std::string& text)
{
    int size
        = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(size), u'\0');
    EXPECT_EQ(MultiByteToWideChar(
                  codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size),
        size);
    return wide;
}

// `usedDefault` and `defaultChar` go to both calls. Leave them null for CP_UTF8, which refuses
// them.
std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
    const char* defaultChar = nullptr)
{
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(
        codePage, 0, text.data(), length, nullptr, 0, defaultChar, usedDefault);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideCharToMultiByte(
                  codePage, 0, text.data(), length, narrow.data(), size, defaultChar, usedDefault),
        size);
    return narrow;
}

// Shared by the child that writes it and the test that works out the expected bytes. It holds a
// two-byte character and a surrogate pair, so a faulty conversion would show.
const char16_t kDebugLine[] = u"h\u00e9llo \U0001F600\n";

} // namespace

TEST(CodePages, Utf8WithAstralCharactersMatchesIconv)
{
    std::u16string text = u"A\u00e9\u20ac\U0001F600 \U00010348\u4e00z";
    auto utf8 = RunCommand({ "iconv", "-f", "UTF-16LE", "-t", "UTF-8" }, Utf16LeBytes(text));
    ASSERT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(ToNarrow(CP_UTF8, text), utf8.output);

    auto utf16 = RunCommand({ "iconv", "-f", "UTF-8", "-t", "UTF-16LE" }, utf8.output);
    ASSERT_EQ(utf16.exitCode, 0);
    EXPECT_EQ(ToWide(CP_UTF8, utf8.output), FromUtf16LeBytes(utf16.output));
}

TEST(CodePages, EveryByteOf1252MatchesIconvBothWays)
{
    std::string defined;
    // Byte 0 is among them, which is why the conversions have to go by length and not by
    // terminator.
    for (unsigned b = 0; b < 256; ++b) {
        if (!IsUndefined1252(b))
            defined += static_cast<char>(b);
    }
    auto wide = RunCommand({ "iconv", "-f", "WINDOWS-1252", "-t", "UTF-16LE" }, defined);
    ASSERT_EQ(wide.exitCode, 0);
    std::u16string expected = FromUtf16LeBytes(wide.output);
    // 256 bytes less the five undefined ones.
    ASSERT_EQ(expected.size(), 251u);
    EXPECT_EQ(ToWide(CP_ACP, defined), expected);

    auto narrow = RunCommand({ "iconv", "-f", "UTF-16LE", "-t", "WINDOWS-1252" }, wide.output);
    ASSERT_EQ(narrow.exitCode, 0);
    // Starts as TRUE so that the conversion has to clear it.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToNarrow(CP_ACP, expected, &usedDefault), narrow.output);
    EXPECT_FALSE(usedDefault);

    // The undefined bytes stand for the C1 controls of the same value, both ways.
    for (unsigned char b : kUndefined1252) {
        SCOPED_TRACE(b);
        std::u16string c1(1, static_cast<char16_t>(b));
        EXPECT_EQ(ToWide(CP_OEMCP, std::string(1, static_cast<char>(b))), c1);
        EXPECT_EQ(ToNarrow(CP_ACP, c1), std::string(1, static_cast<char>(b)));
    }
}

TEST(CodePages, UnmappableCharactersBecomeTheDefault)
{
    BOOL usedDefault = FALSE;
    // U+0080 has no byte either: in Windows-1252 byte 0x80 is the euro sign.
    EXPECT_EQ(ToNarrow(CP_ACP, u"A\u0100\u4e00\u0080", &usedDefault), "A???");
    EXPECT_TRUE(usedDefault);
    // The default is written once for each UTF-16 unit, so a surrogate pair gives two.
    EXPECT_EQ(ToNarrow(CP_ACP, u"x\U0001F600", &usedDefault, "*"), "x**");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePages, LengthsSizeQueriesAndRefusals)
{
    // -1 counts the terminator; an explicit length converts exactly that many.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xc3\xa9", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xc3\xa9", 2, nullptr, 0), 2);
    // Four bytes for the one character, plus the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, nullptr, 0, nullptr, nullptr), 5);
    char16_t wide[4] = { u'#', u'#', u'#', u'#' };
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");

    // A short buffer fails with ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char narrow[4];
    SetLastError(0);
    // Each euro sign takes three bytes, so 6 are needed and 4 are offered.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac\u20ac", 2, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // Malformed UTF-8 becomes U+FFFD, or fails when the caller asks for that.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xc3(b"), u"a\uFFFD(b");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xc3(b", 4, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // A high surrogate without its partner is written as U+FFFD, whose UTF-8 form is these three
    // bytes.
    EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");

    // The calls run while the array is being filled, so only their results can be checked in the
    // loop; the last error would belong to the final call.
    struct Refused {
        const char* label;
        int result;
    } refused[] = {
        { "empty length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4) },
        { "null text", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4) },
        { "length below -1", MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4) },
        { "null output with size", MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 4) },
        { "unknown code page", MultiByteToWideChar(932, 0, "a", -1, wide, 4) },
        { "default char for UTF-8",
            WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, "?", nullptr) },
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.result, 0);
    }
    BOOL usedDefault = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CaseMapping, MatchesPythonInTheCoveredRanges)
{
    // Python's mappings are the full ones; where they give more than one character the simple
    // mapping keeps the character, except U+0130 whose simple lower case is 'i'.
    const char* script = R"(
for c in list(range(0, 0x180)) + list(range(0x370, 0x530)):
    s = chr(c)
    lo, up = s.lower(), s.upper()
    print(c, ord(lo) if len(lo) == 1 else (0x69 if c == 0x130 else c), ord(up) if len(up) == 1 else c)
)";
    // Each output line holds a code point, its lower case and its upper case, all in decimal.
    auto oracle = RunCommand({ "python3", "-c", script });
    ASSERT_EQ(oracle.exitCode, 0);
    std::istringstream lines(oracle.output);
    unsigned c = 0, lower = 0, upper = 0;
    int checked = 0;
    while (lines >> c >> lower >> upper) {
        SCOPED_TRACE(c);
        EXPECT_EQ(platform::win::ToLower(static_cast<char16_t>(c)), lower);
        EXPECT_EQ(platform::win::ToUpper(static_cast<char16_t>(c)), upper);
        ++checked;
    }
    // The two ranges hold 384 and 448 characters, 832 in all. Without this count, output cut short
    // would pass unnoticed.
    EXPECT_EQ(checked, 0x180 + 0x1C0);
    // Outside the covered ranges characters map to themselves.
    EXPECT_EQ(platform::win::ToLower(u'\uFF21'), u'\uFF21');
}

TEST(CaseMapping, CharLowerUpperAndCaselessCompares)
{
    char16_t text[] = u"Stra\u00dfe \u0416\u0436 \u03a3";
    EXPECT_EQ(CharUpperW(text), text);
    // The sharp s stays as it is, because its upper case is two letters and the mapping works in
    // place.
    EXPECT_EQ(std::u16string(text), u"STRA\u00dfE \u0416\u0416 \u03a3");
    // Lowers just the first four characters; the E after the sharp s stays a capital.
    EXPECT_EQ(CharLowerBuffW(text, 4), 4u);
    EXPECT_EQ(std::u16string(text), u"stra\u00dfE \u0416\u0416 \u03a3");
    // A pointer with a zero high word carries one character.
    auto single = reinterpret_cast<std::uintptr_t>(
        CharLowerW(reinterpret_cast<LPWSTR>(std::uintptr_t { u'\u00c9' })));
    EXPECT_EQ(single, std::uintptr_t { u'\u00e9' });

    EXPECT_EQ(_wcsicmp(u"Mivrel_VM", u"MIVREL_vm"), 0);
    EXPECT_EQ(_wcsicmp(u"\u0416a", u"\u0436A"), 0);
    // Letters compare as lower case, so '_' sorts before them.
    EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
    EXPECT_EQ(lstrcmpiW(u"abc", u"ABD"), -1);
    // A null string sorts before any text that is not empty.
    EXPECT_EQ(lstrcmpiW(u"b", nullptr), 1);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(lstrlenW(nullptr), 0);
}

TEST(WideHelpers, SwscanfReadsNumbers)
{
    struct Case {
        const char16_t* input;
        const char16_t* format;
        // Fields converted and stored: 0 if the first one does not match, -1 if the input ends
        // before it. Targets that were not reached keep their -1.
        int result;
        int first;
        int second;
    } cases[] = {
        { u"12_3", u"%d_%d", 2, 12, 3 },
        { u"12", u"%d_%d", 1, 12, -1 },
        { u"12-3", u"%d_%d", 1, 12, -1 },
        { u"", u"%d_%d", -1, -1, -1 },
        { u"x1", u"%d_%d", 0, -1, -1 },
        { u"  -7 _ 0x1f", u"%d _ %x", 2, -7, 31 },
        { u"010 10", u"%i %o", 2, 8, 8 },
        { u"99 5", u"%*d %d", 1, 5, -1 },
        { u"1234", u"%2d%d", 2, 12, 34 },
        { u"5 abc", u"%d %s", 1, 5, -1 },
    };
    // Among the cases, %i reads 010 as octal 8, %*d drops the 99 without counting it, and %2d
    // stops after two digits so that 1234 splits into 12 and 34.
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.input));
        int first = -1, second = -1;
        EXPECT_EQ(swscanf(c.input, c.format, &first, &second), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    long long big = 0;
    short small = 0;
    EXPECT_EQ(swscanf(u"-9000000000 70000", u"%I64d %hd", &big, &small), 2);
    EXPECT_EQ(big, -9000000000LL);
    // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(small, static_cast<short>(70000));
}

TEST(WideHelpers, CLibraryConversionsUseTheAnsiCodePage)
{
    char narrow[8];
    // The euro sign is the single byte 0x80, and the returned 3 leaves out the terminator.
    EXPECT_EQ(wcstombs(narrow, u"\u20acab", sizeof narrow), 3u);
    // The literal is split because \x80ab would be read as one long hex escape.
    EXPECT_EQ(std::string(narrow),
        "\x80"
        "ab");
    EXPECT_EQ(wcstombs(nullptr, u"abcd", 0), 4u);
    // Unlike WideCharToMultiByte, which puts in a default, this fails on a character the code page
    // lacks.
    EXPECT_EQ(wcstombs(narrow, u"a\u4e00", sizeof narrow), static_cast<std::size_t>(-1));
    char16_t wide[8];
    EXPECT_EQ(mbstowcs(wide, "\x80z", 8), 2u);
    EXPECT_EQ(std::u16string(wide), u"\u20acz");
    // The limit of 3 is used up by characters, so no terminator is written and the buffer is not
    // read as a string afterwards.
    EXPECT_EQ(mbstowcs(wide, "abcdef", 3), 3u);
}

TEST(Language, DefaultEnvironmentAndOverride)
{
    struct Case {
        const char* env;
        LANGID expected;
    } cases[] = {
        { nullptr, 1033 },
        { "0x0411", 0x0411 },
        { "1031", 1031 },
        { "0409x", 1033 },
        { "0", 1033 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "unset");
        ScopedEnvironment env(
            "MIVREL_LANGID", c.env ? std::optional<std::string>(c.env) : std::nullopt);
        EXPECT_EQ(GetUserDefaultUILanguage(), c.expected);
        EXPECT_EQ(GetSystemDefaultLangID(), c.expected);
        EXPECT_EQ(GetUserDefaultLCID(), LCID { c.expected });
    }
    ScopedEnvironment env("MIVREL_LANGID", "1031");
    // The override wins over the variable, and clearing it with nullopt lets 1031 through again.
    platform::win::SetLanguageForTests(0x040D);
    EXPECT_EQ(GetUserDefaultLangID(), 0x040D);
    platform::win::SetLanguageForTests(std::nullopt);
    EXPECT_EQ(GetUserDefaultLangID(), 1031);
}

TEST(DebugOutput, CaptureKeepsLinesOfEveryThread)
{
    platform::win::StartDebugCapture();
    OutputDebugStringW(u"one\n");
    std::thread([] { OutputDebugStringA("caf\xe9\n"); }).join();
    // A null text adds nothing to the capture.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"one\ncaf\u00e9\n");
    // Stopping drops what was captured, and the later line is not recorded.
    platform::win::StopDebugCapture();
    OutputDebugStringW(u"after\n");
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"");
}

// Runs in a process of its own, so redirecting standard error leaves the test runner's alone. A
// failed redirect returns nonzero, which the caller's comparison with 0 reports.
MIVREL_TEST_CHILD(WriteDebugLine)
{
    // args[0]: where this child's standard error goes.
    int fd = ::open(args.at(0).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
        return 2;
    ::close(fd);
    OutputDebugStringW(kDebugLine);
    return 0;
}

TEST(DebugOutput, EnvironmentSendsItToStderrAndAppendsToAFile)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir
        = std::filesystem::temp_directory_path() / ("mivrel-debug-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string errPath = (dir / "stderr").string();
    std::string filePath = (dir / "debug.txt").string();
    std::string line = ToUtf8(kDebugLine);
    {
        // Both variables are unset explicitly, in case the environment of the test run has them.
        ScopedEnvironment toStderr("MIVREL_DEBUG_STDERR", std::nullopt);
        ScopedEnvironment toFile("MIVREL_DEBUG_FILE", std::nullopt);
        EXPECT_EQ(platform::testsupport::RunChild("WriteDebugLine", { errPath }), 0);
        EXPECT_EQ(ReadTextFile(errPath), "");
    }
    {
        ScopedEnvironment toStderr("MIVREL_DEBUG_STDERR", "1");
        ScopedEnvironment toFile("MIVREL_DEBUG_FILE", filePath);
        EXPECT_EQ(platform::testsupport::RunChild("WriteDebugLine", { errPath }), 0);
        EXPECT_EQ(platform::testsupport::RunChild("WriteDebugLine", { errPath }), 0);
        // Each child truncates the stderr file when it opens it, so only the second child's line
        // is left there. The debug file is appended to across processes and holds both.
        EXPECT_EQ(ReadTextFile(errPath), line);
        EXPECT_EQ(ReadTextFile(filePath), line + line);
    }
    std::filesystem::remove_all(dir);
}
