#include "utils/LocaleMgr.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Resources.h"
#include "platform/win/Debug.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Text.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::testsupport::TestDeviceRoot;
using platform::win::ToUtf8;

constexpr LANGID kJapanese = 0x0411;

std::u16string ProgramPath()
{
    std::u16string path(1024, u'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::string HostPathOf(const std::u16string& handsetPath)
{
    return platform::win::HandsetPathToHost(handsetPath).value_or("");
}

// Puts a language module built beside the tests where the program at `programPath` looks for
// its module of `langId`.
void InstallModule(const char* builtModule, const std::u16string& programPath, LANGID langId)
{
    std::string target = HostPathOf(LocaleMgr_ModuleFileName(programPath, langId));
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(builtModule, target, fs::copy_options::overwrite_existing);
}

void SetLangIdSetting(const char16_t* text)
{
    if (text)
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"LANGID", text, 1);
    else
        RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, u"LANGID");
}

class LocaleMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::win::SetLanguageForTests(kLangEnglishUs);
        InstallModule(MIVREL_TEST_MODULE_0409, ProgramPath(), kLangEnglishUs);
    }

    // Japanese chosen and its module beside the program.
    void InitJapanese()
    {
        InstallModule(MIVREL_TEST_MODULE_0411, ProgramPath(), kJapanese);
        SetLangIdSetting(u"0411");
        ASSERT_EQ(LocaleMgr_Init(GetModuleHandleW(nullptr)), 1);
        ASSERT_EQ(LocaleMgr_GetLangId(), kJapanese);
    }

    TestDeviceRoot m_root;
};

TEST_F(LocaleMgrTest, TheSettingThenTheUiLanguagePickTheModuleWithUsEnglishAsFallback)
{
    struct Case {
        const char16_t* setting; // "LANGID"; null: absent
        LANGID uiLanguage;
        bool japaneseInstalled;
        LANGID langId;
        const char16_t* moduleText; // string 800, which only the modules have
    };
    const Case cases[] = {
        { u"0411", kLangEnglishUs, true, kJapanese, u"日本語のみ" },
        { u"0411", kLangEnglishUs, false, kLangEnglishUs, u"English only" },
        { nullptr, kJapanese, true, kJapanese, u"日本語のみ" },
        { u"", kJapanese, true, kJapanese, u"日本語のみ" }, // an empty setting counts as absent
        { nullptr, 0, true, kLangEnglishUs, u"English only" },
        { u"0", kJapanese, true, kLangEnglishUs, u"English only" }, // set: no UI language
        { u"04x1", kJapanese, true, kLangEnglishUs, u"English only" }, // not hexadecimal
    };
    std::string japanesePath = HostPathOf(LocaleMgr_ModuleFileName(ProgramPath(), kJapanese));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        if (c.japaneseInstalled)
            InstallModule(MIVREL_TEST_MODULE_0411, ProgramPath(), kJapanese);
        else
            fs::remove(japanesePath);
        SetLangIdSetting(c.setting);
        platform::win::SetLanguageForTests(c.uiLanguage);

        EXPECT_EQ(LocaleMgr_Init(GetModuleHandleW(nullptr)), 1);
        EXPECT_EQ(LocaleMgr_GetLangId(), c.langId);
        EXPECT_NE(LocaleMgr_GetResourceInstance(), GetModuleHandleW(nullptr));
        EXPECT_EQ(std::u16string(LocaleMgr_LoadStr(800)), c.moduleText);
        LocaleMgr_ResetForTests();
    }
}

TEST_F(LocaleMgrTest, WithoutAnyModuleInitFailsAndTheProgramAnswers)
{
    std::u16string english = LocaleMgr_ModuleFileName(ProgramPath(), kLangEnglishUs);
    fs::remove(HostPathOf(english));
    SetLangIdSetting(u"0411");
    platform::win::StartDebugCapture();

    EXPECT_EQ(LocaleMgr_Init(GetModuleHandleW(nullptr)), 0);
    EXPECT_EQ(LocaleMgr_GetLangId(), kLangEnglishUs);
    EXPECT_EQ(LocaleMgr_GetResourceInstance(), GetModuleHandleW(nullptr));
    EXPECT_NE(platform::win::CapturedDebugOutput().find(english + u" load FAILED, err=126"),
        std::u16string::npos)
        << ToUtf8(platform::win::CapturedDebugOutput());
    EXPECT_EQ(std::u16string(LocaleMgr_LoadStr(120)), u"Back");
    EXPECT_EQ(LocaleMgr_HasStr(120), 1); // the program is the resource instance now
}

TEST_F(LocaleMgrTest, LookupsTryTheModuleThenTheProgram)
{
    InitJapanese();
    struct Case {
        uint32_t id;
        const char16_t* text;
        int inModule;
    };
    const Case cases[] = {
        { 120, u"戻る", 1 }, // both have it: the module's
        { 800, u"日本語のみ", 1 },
        { 121, u"Menu", 0 }, // only the program's
        { 900, u"Only in the program", 0 },
        { 999, u"(No such StrID)", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        platform::win::StartDebugCapture();
        const char16_t* text = LocaleMgr_LoadStr(c.id);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
        EXPECT_EQ(LocaleMgr_LoadStr(c.id), text); // the resource itself, not a copy
        EXPECT_EQ(LocaleMgr_HasStr(c.id), c.inModule);
        std::u16string trace
            = platform::win::FromUtf8("LocaleMgr_LoadStr(" + std::to_string(c.id) + ") failed \n");
        bool traced = platform::win::CapturedDebugOutput().find(trace) != std::u16string::npos;
        EXPECT_EQ(traced, c.id == 999);
        platform::win::StopDebugCapture();
    }

    EXPECT_EQ(LocaleMgr_Uninit(), 1);
    EXPECT_EQ(LocaleMgr_GetResourceInstance(), GetModuleHandleW(nullptr));
    EXPECT_EQ(std::u16string(LocaleMgr_LoadStr(800)), u"(No such StrID)");
    EXPECT_EQ(LocaleMgr_HasStr(900), 1);
}

TEST_F(LocaleMgrTest, AModuleFormatIsUsedOnlyWithTheProgramFormatsConversions)
{
    InitJapanese();
    // Every program format reads an int and a text: "Call %d: %s".
    struct Case {
        uint32_t id;
        const char16_t* text;
    };
    const Case cases[] = {
        { 910, u"7 件目: abc" }, // "%d 件目: %s"
        { 915, u"007|abc  |" }, // "%03d|%-5s|": flags and widths may change
        { 916, u"100% 7: abc" }, // "100%% %d: %s"
        { 911, u"Call 7: abc" }, // "%s: %d": reordered
        { 912, u"Call 7: abc" }, // "%d: %s %s": one more
        { 913, u"Call 7: abc" }, // "%s: %s": %s for %d
        { 914, u"Call 7: abc" }, // "%d: %.*s": the precision reads an argument too
        { 917, u"Call 7: abc" }, // "%x: %s": another conversion of the same argument
        { 918, u"Call 7: abc" }, // "%d": one fewer
        { 900, u"Only in the program" }, { 999, u"(No such StrID)" },
        { 801, u"%s だけ" }, // only the module's, and reading other arguments: as it stands
        { 802, u"100% 完了" }, // no conversion
        { 803, u"7 件: ab" }, // only the module's, reading the arguments given
        { 804, u"%s 件: %d" }, // only the module's, reordered
        { 805, u"%I64d 件: %ls" }, // only the module's, a 64-bit number for the int
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::u16string out = u"stale";
        EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, c.id, 7, u"abc")), c.text);
        EXPECT_EQ(out, c.text);
    }
    // A module-only format is checked against what each call passes.
    std::u16string out;
    EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, 801, u"abc")), u"abc だけ");
    EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, 801, "abc")), u"%s だけ"); // narrow text
    EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, 801, 7)), u"%s だけ");
    EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, 801)), u"%s だけ");
    EXPECT_EQ(std::u16string(LocaleMgr_FormatStr(out, 805, int64_t { 1 } << 40, u"abc")),
        u"1099511627776 件: abc");
}

MIVREL_TEST_CHILD(LocaleFromLongPath)
{
    if (ProgramPath().size() <= MAX_PATH)
        return 3;
    if (!LocaleMgr_Init(GetModuleHandleW(nullptr)))
        return 1;
    if (LocaleMgr_GetLangId() != kJapanese
        || std::u16string(LocaleMgr_LoadStr(800)) != u"日本語のみ")
        return 2;
    std::u16string out;
    return std::u16string(LocaleMgr_FormatStr(out, 910, 7, u"abc")) == u"7 件目: abc" ? 0 : 4;
}

TEST_F(LocaleMgrTest, AProgramPathLongerThanMaxPathFindsItsModule)
{
    std::u16string directory = u"\\Program Files";
    while (directory.size() < MAX_PATH)
        directory += u"\\" + std::u16string(60, u'd');
    std::u16string program = directory + u"\\LocaleTest.exe";
    fs::create_directories(HostPathOf(directory));
    fs::create_symlink(MIVREL_TEST_PROGRAM, HostPathOf(program));
    InstallModule(MIVREL_TEST_MODULE_0411, program, kJapanese);
    SetLangIdSetting(u"0411");

    std::u16string line = u"--child=LocaleFromLongPath";
    PROCESS_INFORMATION child {};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, nullptr, &child))
        << GetLastError();
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

} // namespace
