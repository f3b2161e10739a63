/*
 * Tests how command lines are split and quoted, how processes are started from handset paths,
 * watched and ended, and what a program learns about its own name and trust; it also covers the
 * links of the install directory. A started child is this same test program, reached through a
 * link in that directory, and the --child argument picks the function it runs. report_process
 * writes what it saw to a file named after its pid, which the parent reads after the child has
 * exited. The order is therefore device root, MakeHelperLink, Start, WaitForExit, ReadReport and
 * Close.
 */
#include "platform/win/Process.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/CommandLine.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform::win;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
namespace fs = std::filesystem;

namespace {

// A handset path, found under the device root. Its last part must match the link name that
// MakeHelperLink uses.
constexpr char16_t kHelper[] = u"\\Program Files\\Mivrel\\MivrelHelper.exe";

// Parent and child each build this path from the child's pid, which works as long as both have the
// same device root.
std::string ReportPath(DWORD pid) { return DeviceRootDir() + "/report-" + std::to_string(pid); }

std::u16string ModuleFileName()
{
    char16_t name[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    return std::u16string(name, length);
}

// What a child learnt about itself, in the order the child writes it.
struct Report {
    std::string commandLine;
    std::string moduleFileName;
    // CeGetCallerTrust as decimal text, so the tests compare it with strings such as "2".
    std::string trust;
    std::vector<std::string> arguments;
};

// Cuts the file at its NUL bytes. Each field ends with one, so an empty argument still counts: a,
// NUL, NUL gives "a" and "". A missing file or fewer than three fields gives an empty report,
// which then fails the caller's comparisons.
Report ReadReport(DWORD pid)
{
    std::ifstream in(ReportPath(pid), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(all.substr(start, end - start));
    Report report;
    if (fields.size() < 3)
        return report;
    report.commandLine = fields[0];
    report.moduleFileName = fields[1];
    report.trust = fields[2];
    report.arguments.assign(fields.begin() + 3, fields.end());
    return report;
}

void MakeHelperLink()
{
    ASSERT_TRUE(
        PrepareDeviceRoot({ { "MivrelHelper.exe", fs::read_symlink("/proc/self/exe").string() } }));
}

// The command line is taken by value because CreateProcessW wants a buffer it may write to, and
// this copy provides one. A failed start is recorded as a test failure but does not stop the
// caller.
PROCESS_INFORMATION Start(const char16_t* application, std::u16string commandLine)
{
    PROCESS_INFORMATION info {};
    EXPECT_TRUE(CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, nullptr, &info))
        << GetLastError();
    return info;
}

// Polls for up to 60 s. On a timeout the result is STILL_ACTIVE, which the callers' comparisons
// reject; a child that exited with that very value could not be told from a running one.
DWORD WaitForExit(HANDLE process)
{
    DWORD code = STILL_ACTIVE;
    WaitUntil([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; },
        std::chrono::seconds(60));
    return code;
}

// A successful start hands the caller two handles, and both have to be closed.
void Close(const PROCESS_INFORMATION& info)
{
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
}

} // namespace

MIVREL_TEST_CHILD(report_process)
{
    // The terminators are added as characters. As a string literal, "\0" would add nothing,
    // because it ends at its first byte.
    std::string report = ToUtf8(GetCommandLineW()) + '\0' + ToUtf8(ModuleFileName()) + '\0'
        + std::to_string(CeGetCallerTrust()) + '\0';
    for (const std::string& argument : args)
        report += argument + '\0';
    std::string path = ReportPath(static_cast<DWORD>(::getpid()));
    // The unnamed stream is destroyed at the end of this statement, so the data is written out and
    // closed before the rename, which then makes the report appear under its final name in one
    // step.
    std::ofstream(path + ".tmp", std::ios::binary) << report;
    fs::rename(path + ".tmp", path);
    return 0;
}

// Waits for the file args[0] to appear, then exits with args[1].
MIVREL_TEST_CHILD(exit_when_told)
{
    // 99 sets a wait that ran out apart from the exit code the test asked for.
    if (!WaitUntil([&] { return fs::exists(args.at(0)); }, std::chrono::seconds(60)))
        return 99;
    return std::atoi(args.at(1).c_str());
}

TEST(CommandLine, SplitsArgumentsByTheHandsetsQuotingRules)
{
    // Backslashes matter only in front of a quote. Three and a quote give one backslash and a
    // literal quote, while four and a quote give two backslashes and a quote that opens or closes.
    // A doubled quote inside quotes is a literal one and the quoted part goes on, so a"b"" c d
    // stays a single argument.
    struct Case {
        std::u16string line;
        std::vector<std::u16string> arguments;
    } cases[] = {
        // The well-known examples of the rules
        { uR"("a b c" d e)", { u"a b c", u"d", u"e" } },
        { uR"("ab\"c" "\\" d)", { uR"(ab"c)", uR"(\)", u"d" } },
        { uR"(a\\\b d"e f"g h)", { uR"(a\\\b)", u"de fg", u"h" } },
        { uR"(a\\\"b c d)", { uR"(a\"b)", u"c", u"d" } },
        { uR"(a\\\\"b c" d e)", { uR"(a\\b c)", u"d", u"e" } },
        { uR"(a"b"" c d)", { uR"(ab" c d)" } },
        // And the edges around them
        { u"", {} },
        { u" \t ", {} },
        { u"one\ttwo  three ", { u"one", u"two", u"three" } },
        { uR"("" x "")", { u"", u"x", u"" } },
        { uR"(trailing\\)", { uR"(trailing\\)" } },
        { uR"("unclosed quote)", { u"unclosed quote" } },
        { uR"(-SuiteName "My Suite" -R <12_3>)", { u"-SuiteName", u"My Suite", u"-R", u"<12_3>" } },
        { u"caf\u00e9 \U0001F600", { u"caf\u00e9", u"\U0001F600" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        EXPECT_EQ(SplitArguments(c.line), c.arguments);
    }
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    const std::vector<std::u16string> arguments
        = { u"plain", u"", u"two words", uR"(quote"inside)", uR"(ends\)", uR"(ends\\)", uR"(\")",
              uR"(a\\\"b)", u"tab\there", uR"(\\server\share\)", u"\"" };
    for (const std::u16string& argument : arguments) {
        SCOPED_TRACE(ToUtf8(argument));
        EXPECT_EQ(
            SplitArguments(QuoteArgument(argument)), std::vector<std::u16string> { argument });
    }
    EXPECT_EQ(SplitArguments(JoinArguments(arguments)), arguments);
    // An argument that needs no quotes is left as it is.
    EXPECT_EQ(QuoteArgument(u"plain"), u"plain");
}

TEST(CommandLine, ProgramTokenGroupsQuotesWithoutEscapes)
{
    struct Case {
        std::u16string line;
        std::u16string program;
        std::u16string arguments;
    } cases[] = {
        { uR"("\Program Files\Mivrel\Mivrel_VM.exe" -R 1_0)",
            uR"(\Program Files\Mivrel\Mivrel_VM.exe)", u"-R 1_0" },
        { uR"(  \Windows\peghelp.exe	file.htm)", uR"(\Windows\peghelp.exe)", u"file.htm" },
        { uR"(\Program" Files"\x.exe)", uR"(\Program Files\x.exe)", u"" },
        { uR"("ends\" rest)", uR"(ends\)", u"rest" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        ProgramAndArguments split = SplitProgram(c.line);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.arguments, c.arguments);
    }
}

TEST(Process, ChildGetsItsArgumentsByTheQuotingRulesAndNeverAShell)
{
    TestDeviceRoot root;
    MakeHelperLink();
    // If a shell ever read the command line, its touch commands or its redirection would create
    // pwned1, pwned2 or pwned3. The end of the test checks that none of them exists.
    const std::string trap = root.Path() + "/pwned";
    struct Case {
        std::u16string line;
        std::vector<std::string> arguments;
    } cases[] = {
        { uR"("a b c" d e)", { "a b c", "d", "e" } },
        { uR"("ab\"c" "\\" d)", { R"(ab"c)", R"(\)", "d" } },
        { uR"(a\\\b d"e f"g h)", { R"(a\\\b)", "de fg", "h" } },
        { uR"(a\\\"b c d)", { R"(a\"b)", "c", "d" } },
        { uR"(a\\\\"b c" d e)", { R"(a\\b c)", "d", "e" } },
        { uR"(a"b"" c d)", { R"(ab" c d)" } },
        { FromUtf8("\"$(touch " + trap + "1)\" ; touch " + trap + "2 | cat && echo $HOME > " + trap
              + "3 `id`"),
            { "$(touch " + trap + "1)", ";", "touch", trap + "2", "|", "cat", "&&", "echo", "$HOME",
                ">", trap + "3", "`id`" } },
        { u"", {} },
    };
    // The children are all started before the first is waited for, so they may run side by side;
    // the pid in the report's name keeps their results apart.
    std::vector<PROCESS_INFORMATION> started;
    for (const Case& c : cases)
        started.push_back(Start(kHelper, u"--child=report_process " + c.line));
    for (std::size_t i = 0; i < started.size(); ++i) {
        SCOPED_TRACE(ToUtf8(cases[i].line));
        ASSERT_EQ(WaitForExit(started[i].hProcess), 0u);
        Report report = ReadReport(started[i].dwProcessId);
        EXPECT_EQ(report.arguments, cases[i].arguments);
        // When an application name is given, the child sees the command line exactly as passed,
        // with no program name in front.
        EXPECT_EQ(report.commandLine, ToUtf8(u"--child=report_process " + cases[i].line));
        EXPECT_EQ(report.moduleFileName, ToUtf8(kHelper));
        EXPECT_EQ(report.trust, "2");
        Close(started[i]);
    }
    for (const char* n : { "1", "2", "3" })
        EXPECT_FALSE(fs::exists(trap + n)) << "a shell ran the command line";
}

TEST(Process, WithoutAnApplicationNameTheFirstTokenIsTheProgram)
{
    TestDeviceRoot root;
    MakeHelperLink();
    ::setenv("MIVREL_CALLER_TRUST", "1", 1);
    // The trust variable is set only around this call. The child takes over the environment as it
    // starts, and a value left behind would reach children started later.
    PROCESS_INFORMATION info = Start(
        nullptr, uR"("\program files\MIVREL\MivrelHelper.exe"   --child=report_process "x y" z)");
    ::unsetenv("MIVREL_CALLER_TRUST");
    ASSERT_EQ(WaitForExit(info.hProcess), 0u);
    Report report = ReadReport(info.dwProcessId);
    EXPECT_EQ(report.arguments, (std::vector<std::string> { "x y", "z" }));
    // The program token and the blanks after it are cut off; the rest keeps its quotes.
    EXPECT_EQ(report.commandLine, R"(--child=report_process "x y" z)");
    // The link was found although the case differs, and the child reports the caller's spelling,
    // not the link's.
    EXPECT_EQ(report.moduleFileName, R"(\program files\MIVREL\MivrelHelper.exe)");
    EXPECT_EQ(report.trust, "1");
    Close(info);
}

TEST(Process, ExitCodeIsStillActiveUntilTheChildEndsAndHandlesAreSignalled)
{
    TestDeviceRoot root;
    MakeHelperLink();
    const std::string go = root.Path() + "/go";
    PROCESS_INFORMATION info = Start(kHelper, FromUtf8("--child=exit_when_told " + go + " 42"));
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_NE(info.dwProcessId, 0u);
    // Starts as 0 so that STILL_ACTIVE can only have come from the call.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);

    // Creating this file is what lets the child end, so the checks above see it while it still
    // runs.
    std::ofstream(go) << "go";
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 60000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 42u);
    // A process that has already ended cannot be terminated, so its code of 42 stands.
    EXPECT_FALSE(TerminateProcess(info.hProcess, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Close(info);
    // info still holds the old value, but once closed it no longer names a process.
    EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
}

TEST(Process, TerminateProcessEndsTheChildWithTheGivenCode)
{
    TestDeviceRoot root;
    MakeHelperLink();
    // Nothing creates the file the child waits for, so it cannot end with its own code of 0 before
    // it is terminated.
    PROCESS_INFORMATION info
        = Start(kHelper, FromUtf8("--child=exit_when_told " + root.Path() + "/never 0"));
    // The second handle, opened by id, leads to the same process: the end forced through it shows
    // on the first handle, and both give the code 7.
    HANDLE opened = OpenProcess(0, FALSE, info.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TerminateProcess(opened, 7));
    EXPECT_EQ(WaitForExit(info.hProcess), 7u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(opened));
    Close(info);
    EXPECT_EQ(OpenProcess(0, FALSE, static_cast<DWORD>(::getppid())), nullptr); // not our child
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Process, MissingOrForbiddenProgramsAreRefused)
{
    TestDeviceRoot root;
    MakeHelperLink();
    // This link exists but leads nowhere, which counts as a missing file.
    fs::create_symlink(root.Path() + "/nothing-here", InstallDirHostPath() + "/Gone.exe");
    std::ofstream(InstallDirHostPath() + "/notes.txt") << "not a program";
    // A missing last part and a missing directory give different errors. Paths that climb out with
    // .. are denied even though they spell out usual host programs, and so are a directory and a
    // plain text file. A line of blanks holds no program at all.
    struct Case {
        const char16_t* application;
        const char16_t* commandLine;
        DWORD error;
    } cases[] = {
        { u"\\Program Files\\Mivrel\\Nope.exe", u"", ERROR_FILE_NOT_FOUND },
        { u"\\Program Files\\Mivrel\\Gone.exe", u"", ERROR_FILE_NOT_FOUND },
        { u"\\No Such Dir\\MivrelHelper.exe", u"", ERROR_PATH_NOT_FOUND },
        { u"\\..\\..\\..\\..\\bin\\sh", u"-c true", ERROR_ACCESS_DENIED },
        { nullptr, u"\\..\\..\\bin\\true", ERROR_ACCESS_DENIED },
        { u"\\Program Files\\Mivrel", u"", ERROR_ACCESS_DENIED },
        { u"\\Program Files\\Mivrel\\notes.txt", u"", ERROR_ACCESS_DENIED },
        { u"peghelp.exe", u"\\Windows\\Mivrel0409.htm", ERROR_FILE_NOT_FOUND },
        { nullptr, u"   ", ERROR_INVALID_PARAMETER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.application ? c.application : c.commandLine));
        std::u16string line = c.commandLine;
        PROCESS_INFORMATION info {};
        // Cleared so that an error left by the case before cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(c.application, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &info));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(info.hProcess, nullptr);
    }
}

TEST(Process, ModuleFileNameIsTheInstallDirectorysNameForThisProgram)
{
    TestDeviceRoot root;
    // Not started through the device: the install directory and this program's own file name
    std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(ModuleFileName(), FromUtf8("\\Program Files\\Mivrel\\" + self + ".exe"));
    // A link of the install directory that leads to this program names it
    MakeHelperLink();
    EXPECT_EQ(ModuleFileName(), kHelper);

    char16_t small[8];
    // A buffer of 8 takes seven characters and the terminator. The result is the buffer size, not
    // 7, and together with the error it tells the caller that the name was cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), std::u16string(kHelper).substr(0, 7));
    char16_t name[MAX_PATH];
    // The program's own module handle gives the same name as null. With enough room the result is
    // the length without the terminator, and an unknown module gives 0.
    EXPECT_EQ(GetModuleFileNameW(ProgramModule(), name, MAX_PATH),
        std::char_traits<char16_t>::length(kHelper));
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Process, CallerTrustIsFullUnlessConfigured)
{
    platform::testsupport::TestDeviceRoot root;
    EXPECT_EQ(CeGetCallerTrust(), OEM_CERTIFY_TRUST);
    // EXPECT lets the test go on after a failure, so the reset below runs either way.
    SetCallerTrustForTests(OEM_CERTIFY_RUN);
    EXPECT_EQ(CeGetCallerTrust(), OEM_CERTIFY_RUN);
    ResetCallerTrustForTests();
    EXPECT_EQ(CeGetCallerTrust(), OEM_CERTIFY_TRUST);
}

TEST(DeviceSetup, LinksAreReplacedAndBadOnesRefused)
{
    TestDeviceRoot root;
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // The link made here points to another program, so the next call must replace it and not stop
    // at a name that is already taken.
    ASSERT_TRUE(PrepareDeviceRoot({ { kVmProgramName, "/bin/true" } }));
    ASSERT_TRUE(PrepareDeviceRoot({ { kVmProgramName, self }, { kDaemonProgramName, self } }));
    EXPECT_EQ(fs::read_symlink(InstallDirHostPath() + "/Mivrel_VM.exe"), self);
    // equivalent compares the files the two paths finally lead to, so it follows the link and does
    // not depend on how the paths are spelled.
    EXPECT_TRUE(
        fs::equivalent(*HandsetPathToHost(u"\\Program Files\\Mivrel\\MivrelDaemon.exe"), self));
    EXPECT_TRUE(fs::is_directory(root.Path() + "/run"));

    // A link name must be a plain file name, so one with a .. part or an empty one is invalid. A
    // target that does not exist is refused before a link is left behind, which the check after
    // the loop confirms.
    struct Case {
        InstallLink link;
        DWORD error;
    } cases[] = {
        { { "../escape.exe", self }, ERROR_INVALID_NAME },
        { { "", self }, ERROR_INVALID_NAME },
        { { "Mivrel_AMS.exe", root.Path() + "/not-built" }, ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.name);
        EXPECT_FALSE(MakeInstallLinks({ c.link }));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(fs::exists(InstallDirHostPath() + "/Mivrel_AMS.exe"));
}
