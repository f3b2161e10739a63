// The local install search over a fixture tree in the device root, run modally on the test's
// thread while the search runs on the timer's thread; the rows and results are checked against
// what `find` gives over the same tree.
#include "port/ams/AmsLocalInstall.h"
#include "port/ams/AmsModule.h"
#include "port/ams/CmdLineUtil.h"
#include "port/ams/tests/ManagerStore.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace amstest;

namespace {

// Builds small trees of archives and descriptors, opens the search dialog through a hook on
// template 307 and compares its rows and results with an independent `find` over the same folders.
// Touch and SetGfs prepare the tree; Run then puts the hook in place, pumps messages until the
// search has filled the list, and hands control to the test's own action, which has to bring the
// dialog to an end. An installation shows in two places outside the dialog: the queue of pending
// command lines and a message posted to the main window. Both belong to the program as a whole, so
// the fixture sets them up and clears them around the tests.
std::vector<std::u16string> Rows(HWND list)
{
    std::vector<std::u16string> rows;
    const auto n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // Zeroed anew for every row, so a row whose text is not delivered reads as empty and not
        // as the text of the row before.
        char16_t text[MAX_PATH] {};
        LVITEMW item {};
        item.iSubItem = 0;
        item.pszText = reinterpret_cast<LPWSTR>(text);
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        rows.push_back(text);
    }
    return rows;
}

// Widens byte by byte, which is right for ASCII alone. The paths of these tests are ASCII, so no
// conversion by code page is needed.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Cuts at the last dot of the whole path: `\Twins\a\game.jar` becomes `\Twins\a\game`, and a path
// without a dot comes back unchanged. A dot in a folder name would be taken if the file had no
// extension, so it is meant for paths that end in .jad or .jar.
std::u16string Strip(const std::u16string& path)
{
    const size_t dot = path.rfind(u'.');
    return dot == std::u16string::npos ? path : path.substr(0, dot);
}

class LocalInstall : public ManagerStore {
protected:
    void SetUp() override
    {
        ManagerStore::SetUp();
        // The window serves as the dialog's parent and receives the AMS_COMMANDLINE message that
        // the first test waits for, so it has to exist before a dialog is built.
        m_main = CreateWindowExW(
            0, u"STATIC", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
        Ams().mainWindow = m_main;
        PendingCmdLine_Clear();
    }
    void TearDown() override
    {
        // The hook that Run leaves behind refers to a dialog and an action on the stack of a
        // finished test, so it must not be reached by a later dialog of this template.
        platform::user::SetDialogHook(307, nullptr);
        Ams().mainWindow = nullptr;
        PendingCmdLine_Clear();
        DestroyWindow(m_main);
        ManagerStore::TearDown();
    }
    // Creates missing parent folders too. The content is no real archive; the tests rely on the
    // search going by file names.
    void Touch(const std::string& devicePath)
    {
        const fs::path host = m_root.FsPath(devicePath);
        fs::create_directories(host.parent_path());
        std::ofstream(host) << "x";
    }
    void SetGfs(const std::u16string& path)
    {
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"Gfs_Java_PhysicalPath", path, 1);
    }
    // The device paths `find` gives, with the system folders and `gfs` pruned, and each descriptor
    // in place of the archive beside it.
    std::set<std::u16string> Oracle(const std::string& gfs)
    {
        const std::string root = m_root.FsPath();
        // The left side prunes and the right side prints: whatever matches a pruned prefix is not
        // entered, the rest is printed if it is a plain file with one of the two extensions. The
        // trailing `*` makes it a prefix match, so `Windows/ProfilesOld` goes as well as
        // `Windows/Profiles`. Symbolic links are not followed by `find` unless it is told to.
        std::vector<std::string> command { "find", root, "(", "-ipath",
            root + "/Windows/Profiles*" };
        if (!gfs.empty())
            command.insert(command.end(), { "-o", "-ipath", root + "/" + gfs + "*" });
        command.insert(command.end(),
            { ")", "-prune", "-o", "-type", "f", "(", "-iname", "*.jad", "-o", "-iname", "*.jar",
                ")", "-print" });
        const CommandResult found = RunCommand(command);
        EXPECT_EQ(found.exitCode, 0);
        std::set<std::u16string> all;
        std::istringstream lines(found.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find('>') != std::string::npos)
                continue; // cannot be handed on in angle brackets
            // The slash after the root stays, so `/Stuff/GAME.JAR` under the root becomes the
            // device path `\Stuff\GAME.JAR`.
            std::string device = line.substr(root.size());
            std::replace(device.begin(), device.end(), '/', '\\');
            all.insert(Wide(device));
        }
        std::set<std::u16string> paired;
        for (const std::u16string& path : all) {
            // An archive is dropped when its own path with `.jad` is in the set. `\My
            // Documents\game.jar` goes because `\My Documents\game.jad` is there;
            // `\Twins\a\game.jar` stays because its namesake lies in `\Twins\b`.
            const std::u16string jad = Strip(path) + u".jad";
            const bool isJar = WStrEndsWithNoCase(path, u".jar");
            if (!isJar || !all.count(jad))
                paired.insert(path);
        }
        return paired;
    }
    // Runs the dialog until its first search is over, then `act`.
    INT_PTR Run(cLocalBrowseDialog& dialog, const std::function<void(HWND)>& act)
    {
        platform::user::SetDialogHook(307, [&](HWND window) {
            // An idle dialog is not enough, since it is also idle before its search begins; hence
            // the demand for a row. A search without a find ends this wait too, because it leaves
            // one row that says so.
            EXPECT_TRUE(usertest::PumpUntil([&] {
                return dialog.List() && !dialog.Searching()
                    && SendMessageW(dialog.List(), LVM_GETITEMCOUNT, 0, 0) > 0;
            }));
            act(window);
        });
        // Blocks until `act` has caused the dialog to close, which keeps the references held by
        // the hook valid while it runs.
        return dialog.DoModal(m_main);
    }

    HWND m_main = nullptr;
};

} // namespace

TEST_F(LocalInstall, RowsAreWhatFindGivesAndOkInstallsTheDescriptor)
{
    Touch("My Documents/game.jar");
    Touch("My Documents/game.jad");
    Touch("Twins/a/game.jar");
    Touch("Twins/b/game.jad");
    Touch("Stuff/GAME.JAR");
    Touch("Stuff/notes.txt");
    Touch("With Blank/my suite.jad");
    Touch("Windows/Profiles/hidden.jad");
    Touch("Windows/ProfilesOld/hidden.jar");
    Touch("Windows/shown.jad");
    Touch("Storage/GfsJava/store.jar");
    Touch("Odd/a>b.jar");
    // Links out of the device and round a loop are not followed.
    const fs::path outside = m_root.Path() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside / "outside.jar") << "x";
    fs::create_directory_symlink(outside, m_root.FsPath("Out"));
    fs::create_directory_symlink("..", m_root.FsPath("My Documents/loop"));
    SetGfs(u"\\Storage\\GfsJava");

    cLocalBrowseDialog dialog(m_main);
    std::vector<std::u16string> rows, results;
    INT_PTR result = Run(dialog, [&](HWND window) {
        rows = Rows(dialog.List());
        results = dialog.Results();
        // OK on the "game" row of My Documents.
        const auto at = std::find(results.begin(), results.end(), u"\\My Documents\\game.jad");
        ASSERT_NE(at, results.end());
        LVITEMW item {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(
            dialog.List(), LVM_SETITEMSTATE, at - results.begin(), reinterpret_cast<LPARAM>(&item));
        // Posted, so the command is handled by the message loop after the hook has returned.
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    // The return value does not tell whether something was installed: a chosen row ends with
    // IDCANCEL, as Cancel does, while WM_CLOSE_MODAL_DIALOG gives IDOK. The queued line and the
    // posted message are the evidence.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(std::set<std::u16string>(results.begin(), results.end()), Oracle("Storage/GfsJava"));
    // The six are `My Documents\game.jad`, the two Twins, `Stuff\GAME.JAR`, `With Blank\my
    // suite.jad` and `Windows\shown.jad`. The fixed number guards against the search and `find`
    // agreeing on too little.
    EXPECT_EQ(results.size(), 6u);
    ASSERT_EQ(rows.size(), results.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row shows the file name without folder and extension, so `\My Documents\game.jad` and
        // both Twins read `game`, and only the results tell them apart.
        const std::u16string name = results[i].substr(results[i].rfind(u'\\') + 1);
        EXPECT_EQ(rows[i], Strip(name)) << "row " << i;
    }
    EXPECT_NE(std::find(rows.begin(), rows.end(), u"GAME"), rows.end());

    std::u16string line;
    PendingCmdLine_Pop(line);
    EXPECT_EQ(line, u"-I <\\My Documents\\game.jad>");
    MSG posted {};
    // The wait ends once the filter has copied the message meant for the main window; until then
    // `posted` is all zero.
    EXPECT_TRUE(usertest::PumpUntil([&] { return posted.message == AMS_COMMANDLINE; },
        std::chrono::seconds(10),
        [&](MSG& msg) {
            if (msg.hwnd == m_main && msg.message == AMS_COMMANDLINE)
                posted = msg;
            return false;
        }));
    EXPECT_EQ(posted.wParam, 0u);
    EXPECT_EQ(posted.lParam, 3);
}

TEST_F(LocalInstall, AnEmptyStorePathStillFindsAndNothingFoundOffersNothing)
{
    // Taken as a prefix, an empty store path would match every file and hide the whole tree, yet
    // the one archive has to be found.
    SetGfs(u"");
    Touch("My Documents/only.jar");
    {
        cLocalBrowseDialog dialog(m_main);
        std::vector<std::u16string> rows;
        EXPECT_EQ(Run(dialog,
                      [&](HWND window) {
                          rows = Rows(dialog.List());
                          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                      }),
            IDCANCEL);
        // Confirms that the device root holds nothing else to find, so the single row below is the
        // complete answer.
        EXPECT_EQ(Oracle("").size(), 1u);
        EXPECT_EQ(rows, (std::vector<std::u16string> { u"only" }));
    }

    fs::remove(m_root.FsPath("My Documents/only.jar"));
    cLocalBrowseDialog dialog(m_main);
    std::vector<std::u16string> rows;
    bool stillOpen = false;
    EXPECT_EQ(Run(dialog,
                  [&](HWND window) {
                      rows = Rows(dialog.List());
                      LVITEMW item {};
                      item.stateMask = LVIS_SELECTED;
                      item.state = LVIS_SELECTED;
                      SendMessageW(
                          dialog.List(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
                      // Sent, not posted, so OK has been handled by the time the next line asks
                      // whether the dialog is still visible.
                      SendMessageW(window, WM_COMMAND, IDOK, 0);
                      stillOpen = IsWindowVisible(window);
                      PostMessageW(window, WM_CLOSE_MODAL_DIALOG, 0, 0);
                  }),
        IDOK);
    EXPECT_EQ(rows, (std::vector<std::u16string> { LocaleMgr_LoadStr(2526) }));
    EXPECT_TRUE(stillOpen) << "the nothing-found row installs nothing";
    EXPECT_EQ(PendingCmdLine_Count(), 0);
}

TEST_F(LocalInstall, ClosingDuringASearchWaitsForIt)
{
    // 60 folders of 5 archives make 300 files, enough work for a close to fall into the walk.
    for (int d = 0; d < 60; ++d)
        for (int f = 0; f < 5; ++f)
            Touch("Deep/d" + std::to_string(d) + "/s" + std::to_string(f) + ".jar");
    for (int round = 0; round < 3; ++round) {
        cLocalBrowseDialog dialog(m_main);
        bool searched = false;
        platform::user::SetDialogHook(307, [&](HWND window) {
            searched = usertest::PumpUntil([&] { return dialog.Searching(); });
            // Closed as the main window would, while the walk is under way or about to start.
            PostMessageW(window, WM_CLOSE_MODAL_DIALOG, 0, 0);
        });
        EXPECT_EQ(dialog.DoModal(m_main), IDOK);
        // Without this a round could pass though no search had begun before the close.
        EXPECT_TRUE(searched);
        // The dialog object is destroyed at the end of the round, so a walk still running on the
        // other thread would outlive it.
        EXPECT_FALSE(dialog.Searching()) << "the search is over before the dialog goes";
    }
    // A search left nothing behind: a new dialog runs a whole one.
    cLocalBrowseDialog dialog(m_main);
    std::vector<std::u16string> results;
    // Run replaces the hook of the last round, which still refers to a dialog that is gone.
    Run(dialog, [&](HWND window) {
        results = dialog.Results();
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(results.size(), 300u);
}
