// The permission, rename and network destination dialogs run modally on the test's thread
// against a real store: a hook on each template works the controls as a user would and ends
// the dialog; what was stored is read back from the store and the registry.
#include "port/ams/AmsNetworkDialogs.h"
#include "port/ams/AmsPermissionDialog.h"
#include "port/ams/AmsRenameDialog.h"
#include "port/ams/tests/ManagerStore.h"

#include "graphics/MivrelMsgBox.h"
#include "graphics/TextWrapBox.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/TextConv.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace amstest;

namespace {

// Works the dialogs through their own control handles and compares what they show and store with
// fixtures of known content. Suites are installed before Start, then a dialog object is built, a
// hook is set on its template and DoModal runs until the hook's messages have ended it; what the
// hook saw is kept in locals and checked afterwards. A hand-made permission domain supplies groups
// with known states, and a replaced enumerator adds a fifth network destination to the four
// standard ones. Hooks and enumerator are shared by the whole test program, so TearDown resets
// them.
std::u16string TextOf(HWND window)
{
    char16_t text[512] {};
    GetWindowTextW(window, reinterpret_cast<LPWSTR>(text), 512);
    return text;
}

std::vector<std::u16string> ListTexts(HWND list)
{
    std::vector<std::u16string> texts;
    const auto n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT takes no buffer length, so a row must fit into 256 characters with its
        // terminator.
        char16_t text[256] {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// An empty selection reads as -1 (LB_ERR). The tests start their variables at -2, which tells a
// list without a selection from a hook that did not run.
int Selection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

// A domain "untrusted" of five groups (default state, modes, title text, label text):
// 0: 0x1|0x2|0x4 at 0x2; 1: a fixed group; 2: no permission, so its read fails;
// 3: 0x4|0x8 at 0x8; 4: a fixed state over 0x2|0x4|0x8.
struct GroupFixture {
    uint32_t defaultState;
    uint32_t modes;
    // Title and label are indexes into kTexts: 6 and 7 of group 3 stand for "Messaging" and "Send
    // Messages". The dialog's rows show the label.
    uint32_t title;
    uint32_t label;
};
constexpr GroupFixture kGroups[] = {
    { 0x02, 0x07, 0, 1 },
    { 0x1004, 0x0F, 2, 3 },
    { 0x04, 0x0F, 4, 5 },
    { 0x08, 0x0C, 6, 7 },
    { 0x102, 0x0E, 8, 9 },
};
const char* const kTexts[] = { "Net", "Net Access", "Fixed", "Fixed Group", "Broken",
    "Broken Group", "Messaging", "Send Messages", "Push", "Auto Start" };
// permission -> group: none for group 2
constexpr uint8_t kPermissionGroups[] = { 0, 0, 1, 3, 4 };

// Appends the value with its lowest byte first, whatever the machine's own order: 0x1004 becomes
// 04 10 00 00.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteDomains(const fs::path& overlay)
{
    const fs::path dir = overlay / "midlet/permission";
    fs::create_directories(dir / "resource");
    // The count of names comes first, then each name filled up with zeros to 256 bytes, which
    // makes 1 + 2 * 256 = 513 bytes.
    std::string index(1, '\2');
    for (const char* name : { "untrusted", "trusted" }) {
        std::string padded(name);
        padded.resize(256, '\0');
        index += padded;
    }
    std::ofstream(dir / "domains.idx", std::ios::binary) << index;
    std::string adi;
    // The tables follow a head of four bytes: two counts and two zeros. With 5 permissions of 5
    // bytes and 5 groups of 24 bytes the file has 4 + 25 + 120 = 149 bytes, so the counts must
    // match the loops below.
    adi += static_cast<char>(std::size(kPermissionGroups));
    adi += static_cast<char>(std::size(kGroups));
    adi += '\0';
    adi += '\0';
    for (size_t p = 0; p < std::size(kPermissionGroups); ++p) {
        Put32(adi, static_cast<uint32_t>(p));
        adi += static_cast<char>(kPermissionGroups[p]);
    }
    for (const GroupFixture& g : kGroups) {
        for (uint32_t v : { 0u, g.defaultState, g.modes, g.title, g.label, 0u })
            Put32(adi, v);
    }
    // Both domains get the same table, so a suite sees these groups whichever of the two it is put
    // in.
    for (const char* name : { "untrusted.adi", "trusted.adi" })
        std::ofstream(dir / name, std::ios::binary) << adi;
    std::string offsets, body;
    Put32(offsets, static_cast<uint32_t>(std::size(kTexts)));
    for (const char* text : kTexts) {
        // Offsets are counted from behind the leading count, so they begin with the size of the
        // offset table. With ten texts "Net" is at 40 and "Net Access" at 40 + 4 + 3 = 47.
        Put32(offsets, static_cast<uint32_t>(4 * std::size(kTexts) + body.size()));
        // A text is stored as its length and its bytes, without a terminator.
        Put32(body, static_cast<uint32_t>(std::strlen(text)));
        body += text;
    }
    std::ofstream(dir / "resource/en_US.dat", std::ios::binary) << offsets << body;
}

class SettingsDialogs : public ManagerStore {
protected:
    void SetUp() override
    {
        ManagerStore::SetUp();
        m_main = CreateWindowExW(
            0, u"STATIC", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
    }
    void TearDown() override
    {
        // These are the templates of the permission, rename, global and suite destination dialogs
        // and of the message box. Their hooks hold references to locals of the finished test.
        for (WORD id : { WORD(305), WORD(310), WORD(304), WORD(2502), kMsgBoxTemplateId })
            platform::user::SetDialogHook(id, nullptr);
        Ams_SetDestinationEnum(nullptr);
        DestroyWindow(m_main);
        ManagerStore::TearDown();
    }
    // The store's image with the domain fixture in place of the handset's domains.
    void UseDomainFixture()
    {
        // The overlay is built as plain folders on the host and then packed by the script into the
        // ROM image under the device root. The tests call this before Install and Start, so the
        // store works with this image.
        const fs::path overlay = m_root.Path() + "/overlay";
        fs::create_directories(overlay / "midlet");
        std::string seed(4096, '\0');
        seed[10] = 1;
        std::ofstream(overlay / "midlet/_suites.idx", std::ios::binary) << seed;
        WriteDomains(overlay);
        const std::string source = std::getenv("MIVREL_SOURCE_DIR");
        ASSERT_EQ(RunCommand({ source + "/scripts/rom-overlay", overlay.string(),
                                 m_root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin") })
                      .exitCode,
            0);
    }
    std::vector<uint32_t> States(int32_t suiteId)
    {
        // One state per permission, not per group: permissions 0 and 1 both belong to group 0 and
        // show its state twice. The domain is unloaded again, so a later call loads it anew and
        // sees what a dialog has stored.
        std::vector<uint32_t> states(std::size(kPermissionGroups));
        EXPECT_EQ(qzms_pcs_loadDomain(suiteId, 1), 0);
        EXPECT_EQ(qzms_pcs_loadStates(states.data()), 0);
        qzms_pcs_unloadDomain();
        return states;
    }
    std::string Header(int32_t suiteId)
    {
        SuiteDescriptorInfo info {};
        EXPECT_EQ(qzms_jdx_open(suiteId), 0);
        EXPECT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
        qzms_jdx_close(0);
        // The whole record is compared as bytes, so a change in a field the test does not know
        // about would show too.
        return std::string(reinterpret_cast<const char*>(&info), sizeof info);
    }
    std::string Destination(int32_t suiteId)
    {
        SuiteDescriptorInfo info {};
        EXPECT_EQ(qzms_jdx_open(suiteId), 0);
        EXPECT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
        qzms_jdx_close(0);
        // The 16 bytes of the GUID as stored; all zeros mean that the suite has no destination of
        // its own.
        return std::string(
            reinterpret_cast<const char*>(info.destinationNetwork), sizeof info.destinationNetwork);
    }
    // Keeps the text of each message box and closes it.
    void WatchMessageBoxes()
    {
        // A box opens while the dialog's OK is still being handled, so it has to close itself or
        // that call would not return. The text is copied first, since the box is shared and is
        // used again.
        platform::user::SetDialogHook(kMsgBoxTemplateId, [this](HWND box) {
            const TextWrapBox* view = TextWrapBox::Find(MivrelMsgBox::Shared().TextView());
            m_boxes.push_back(view ? view->Text() : u"<no text>");
            PostMessageW(box, WM_CLOSE_MODAL_DIALOG, 0, 0);
        });
    }

    HWND m_main = nullptr;
    std::vector<std::u16string> m_boxes;
};

} // namespace

// ---- permissions

TEST_F(SettingsDialogs, PermissionRowsShowTheChoicesOfTheReadableGroupsThatOfferOne)
{
    UseDomainFixture();
    Install({ "Perm", "Tests", "", { "" } });
    Start();
    const SuiteRecord suite = Record("Perm");
    cAppPermConfigDlg dialog(m_main, suite);
    std::vector<std::vector<std::u16string>> choices;
    std::vector<std::u16string> labels;
    std::vector<int> selected, groups;
    platform::user::SetDialogHook(305, [&](HWND window) {
        // The row's controls exist only while the dialog is open, so their texts and selections
        // are copied here and checked after DoModal.
        for (const PermissionRow& row : dialog.Rows()) {
            labels.push_back(TextOf(row.label));
            choices.push_back(ListTexts(row.list));
            selected.push_back(Selection(row.list));
            groups.push_back(row.group);
        }
        PostMessageW(window, WM_CLOSE_MODAL_DIALOG, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(m_main), IDCANCEL);
    EXPECT_EQ(groups, (std::vector<int> { 0, 3, 4 }))
        << "neither the fixed group nor the group whose read fails";
    EXPECT_EQ(
        labels, (std::vector<std::u16string> { u"Net Access", u"Send Messages", u"Auto Start" }));
    ASSERT_EQ(choices.size(), 3u);
    // Modes 0x07 offer the bits 1, 2 and 4 in this order. The state 0x02 is the second of them,
    // hence selection 1.
    EXPECT_EQ(choices[0],
        (std::vector<std::u16string> { u"Ask every time", u"Ask once", u"Always allow" }));
    // Modes 0x0C leave the bits 4 and 8, and the state 0x08 selects the second row.
    EXPECT_EQ(choices[1], (std::vector<std::u16string> { u"Always allow", u"Not allowed" }));
    // Modes 0x0E give three choices, but the state 0x102 is none of them, so it gets a row of its
    // own in front and that row is selected.
    EXPECT_EQ(choices[2],
        (std::vector<std::u16string> { u"Fixed", u"Ask once", u"Always allow", u"Not allowed" }))
        << "a fixed state comes first";
    EXPECT_EQ(selected, (std::vector<int> { 1, 1, 0 }));
}

TEST_F(SettingsDialogs, PermissionOkStoresOnlyTheRowsThatMoved)
{
    UseDomainFixture();
    Install({ "Perm", "Tests", "", { "" } });
    Start();
    const SuiteRecord suite = Record("Perm");
    const std::vector<uint32_t> before = States(suite.suiteId);
    // The group states spread over the permissions by kPermissionGroups {0, 0, 1, 3, 4}; group 2
    // has no permission and does not appear.
    EXPECT_EQ(before, (std::vector<uint32_t> { 0x02, 0x02, 0x1004, 0x08, 0x102 }));

    // Cancel stores nothing; OK with row 0 on "Ask every time", row 1 moved away and back.
    cAppPermConfigDlg cancelled(m_main, suite);
    platform::user::SetDialogHook(305, [&](HWND window) {
        // The selection is changed before Cancel, so a dialog that stored in spite of it would be
        // noticed.
        SendMessageW(cancelled.Rows()[0].list, LB_SETCURSEL, 0, 0);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(cancelled.DoModal(m_main), IDCANCEL);
    EXPECT_EQ(States(suite.suiteId), before);

    cAppPermConfigDlg dialog(m_main, suite);
    platform::user::SetDialogHook(305, [&](HWND window) {
        SendMessageW(dialog.Rows()[0].list, LB_SETCURSEL, 0, 0);
        // Row 1 belongs to group 3 and opens on selection 1. It goes to 0 and back, so what counts
        // is the selection at OK compared with the one at the start.
        SendMessageW(dialog.Rows()[1].list, LB_SETCURSEL, 0, 0);
        SendMessageW(dialog.Rows()[1].list, LB_SETCURSEL, 1, 0);
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(m_main), IDOK);
    // A single row writes both permissions of its group: the first two states go from 0x02 to
    // 0x11, which is mode 0x1 together with 0x10.
    EXPECT_EQ(States(suite.suiteId), (std::vector<uint32_t> { 0x11, 0x11, 0x1004, 0x08, 0x102 }))
        << "mode 1 is stored as 17; the row moved back stores nothing";
}

// ---- rename

TEST_F(SettingsDialogs, RenameTrimsAndRefusesANameInUse)
{
    Install({ "First", "Tests", "", { "" } });
    Install({ "Second", "Tests", "", { "" } });
    Start();
    const SuiteRecord first = Record("First");
    const SuiteRecord second = Record("Second");
    WatchMessageBoxes();
    // Types a name and presses OK once. The result is IDOK whether the name was stored or refused,
    // so callers look at the alias and at the message boxes.
    auto rename = [&](const SuiteRecord& suite, const std::u16string& typed) {
        cAppRenameDialog dialog(m_main, suite);
        platform::user::SetDialogHook(310, [&](HWND window) {
            SetWindowTextW(dialog.Field(), reinterpret_cast<LPCWSTR>(typed.c_str()));
            // Sent, so storing or refusing, including a message box, is over before the next line
            // looks at the window.
            SendMessageW(window, WM_COMMAND, IDOK, 0);
            // Still open after a refusal: an empty name leaves it.
            if (IsWindow(window) && IsWindowVisible(window)) {
                SetWindowTextW(dialog.Field(), reinterpret_cast<LPCWSTR>(u""));
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            }
        });
        return dialog.DoModal(m_main);
    };
    auto alias = [](const char* name) {
        // The key is named by the suite's name and its vendor with a tab between them. A value
        // that is missing leaves the text empty.
        std::u16string text;
        RegUtil::GetString(HKEY_CURRENT_USER,
            u"Software\\Mivrel\\PerAppSettings\\" + AcpStringToWString(name) + u"\tTests", u"Alias",
            text);
        return text;
    };

    // The first rename of a store with no settings key at all is stored.
    EXPECT_EQ(rename(first, u"  My Game\t\r\n"), IDOK);
    EXPECT_EQ(alias("First"), u"My Game");
    EXPECT_TRUE(m_boxes.empty());

    struct Case {
        const SuiteRecord* suite;
        std::u16string typed;
    };
    const Case refused[] = {
        { &second, u"MY GAME" }, // another suite's alias, in another case
        { &first, u"my game" }, // its own alias
        { &second, u"first" }, // the plain name of a suite whose key has no alias
    };
    // Leaves the key of "First" with a value other than the alias, which the third case needs:
    // there the key exists but the alias does not.
    RegUtil::SetString(
        HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings\\First\tTests", u"Other", u"x", 1);
    for (const Case& c : refused) {
        m_boxes.clear();
        // The first two cases run against the alias "My Game", so it may go only before the third.
        if (c.typed == u"first")
            RegUtil::DeleteValue(
                HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings\\First\tTests", u"Alias");
        EXPECT_EQ(rename(*c.suite, c.typed), IDOK);
        // Exactly one box: the refused name brings it up, and the empty name that follows closes
        // the dialog without another.
        ASSERT_EQ(m_boxes.size(), 1u) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_EQ(m_boxes[0],
            u"Cannot rename " + c.typed
                + u" : A Java application with the name you specified already exists. Specify "
                  u"a different file name.");
    }
    // None of the refused names may have reached the registry.
    EXPECT_EQ(alias("Second"), u"");
    // A suite without a key takes no part: "Second" is free.
    m_boxes.clear();
    // "Second" has been refused twice and has no key at this point, so its plain name does not
    // block the new alias.
    EXPECT_EQ(rename(first, u"Second"), IDOK);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(alias("First"), u"Second");
    // A character outside the code page becomes its substitute.
    EXPECT_EQ(rename(second, u"Caf\u00e9 \u0416"), IDOK);
    EXPECT_EQ(alias("Second"), u"Caf\u00e9 ?");
}

TEST_F(SettingsDialogs, RenameFieldTakesNoMoreThan62Bytes)
{
    Install({ "Long", "Tests", "", { "" } });
    Start();
    cAppRenameDialog dialog(m_main, Record("Long"));
    std::u16string full, afterDelete, again;
    bool lowered = false, raised = false;
    platform::user::SetDialogHook(310, [&](HWND window) {
        HWND field = dialog.Field();
        SetFocus(field);
        SetWindowTextW(field, reinterpret_cast<LPCWSTR>(std::u16string(61, u'a').c_str()));
        // Moves the caret behind the 61 letters, so the typed characters are appended there.
        SendMessageW(field, EM_SETSEL, 61, 61);
        SendMessageW(field, WM_CHAR, 'b', 0);
        // 61 letters and the `b` make 62 bytes, so this character is turned away. The letters take
        // one byte each, which makes bytes and characters the same here.
        SendMessageW(field, WM_CHAR, 'c', 0);
        full = TextOf(field);
        lowered = dialog.LimitLowered();
        // Taking one character out of the full field must lift the limit again, otherwise the `d`
        // below would be refused as the `c` was.
        SendMessageW(field, WM_CHAR, VK_BACK, 0);
        raised = !dialog.LimitLowered();
        SendMessageW(field, WM_CHAR, 'd', 0);
        again = TextOf(field);
        // An empty name lets OK close the dialog without storing one.
        SetWindowTextW(field, reinterpret_cast<LPCWSTR>(u""));
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(m_main), IDOK);
    EXPECT_EQ(full, std::u16string(61, u'a') + u"b");
    EXPECT_TRUE(lowered);
    EXPECT_TRUE(raised);
    EXPECT_EQ(again, std::u16string(61, u'a') + u"d");
}

// ---- network destinations

namespace {

// The operator's destination after the four standard ones.
constexpr GUID kOperator
    = { 0x12345678, 0x9abc, 0xdef0, { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88 } };
// The GUID in the upper-case form in which it is stored; one of the cases below gives it in lower
// case and expects the same destination.
const char16_t* const kOperatorText = u"{12345678-9ABC-DEF0-1122-334455667788}";

// Passes the indexes 0 to 3 on to the system, answers 4 itself and fails from 5 on, which is what
// ends an enumeration.
HRESULT WithOperator(int index, CONNMGR_DESTINATION_INFO* info)
{
    if (index < 4)
        return ConnMgrEnumDestinations(index, info);
    if (index > 4)
        return E_FAIL;
    *info = {};
    // The record was cleared just before, so the description copied below needs no terminator of
    // its own.
    info->guid = kOperator;
    const std::u16string description = u"Operator Net";
    std::copy(description.begin(), description.end(), info->szDescription);
    return S_OK;
}

std::string BytesLe(const std::u16string& text)
{
    // Python's `uuid` gives the expected bytes, so the check does not lean on the C++ conversion
    // it is meant to test. The first three fields are turned round: `{12345678-9ABC-DEF0-...}`
    // starts with 78 56 34 12 bc 9a f0 de, and the last eight bytes keep their order.
    const CommandResult out = RunCommand({ "python3", "-c",
        "import sys, uuid; sys.stdout.write(uuid.UUID(sys.argv[1]).bytes_le.hex())",
        std::string(text.begin(), text.end()) });
    std::string bytes;
    // Two hex digits make one byte.
    for (size_t i = 0; i + 1 < out.output.size(); i += 2)
        bytes += static_cast<char>(std::stoi(out.output.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

TEST_F(SettingsDialogs, GlobalDestinationPreselectsAndStoresNameOrGuid)
{
    Ams_SetDestinationEnum(&WithOperator);
    struct Case {
        std::u16string setting;
        int preselected;
        int chosen;
        std::u16string stored;
    };
    // A standard destination is stored by name and the operator's by its GUID text. An unknown
    // setting preselects row 0, but it is kept as long as nothing is chosen.
    const Case cases[] = {
        { u"IID_DestNetWAP", 2, 0, u"IID_DestNetInternet" },
        { kOperatorText, 4, 4, kOperatorText },
        { u"{12345678-9abc-def0-1122-334455667788}", 4, 1, u"IID_DestNetCorp" },
        { u"unknown", 0, -1, u"unknown" },
    };
    for (const Case& c : cases) {
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"ConnMgr_DestNet", c.setting, 1);
        cJavaSettingsDialog dialog(m_main);
        int preselected = -2;
        std::vector<std::u16string> rows;
        platform::user::SetDialogHook(304, [&](HWND window) {
            preselected = Selection(dialog.List());
            rows = ListTexts(dialog.List());
            // The value -1 takes the selection away, so the last case presses OK on a list without
            // a selected row.
            SendMessageW(dialog.List(), LB_SETCURSEL, static_cast<WPARAM>(c.chosen), 0);
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dialog.DoModal(m_main), IDOK);
        // Four standard destinations and the operator's; unlike the list for a suite, this one has
        // no row for a default.
        EXPECT_EQ(rows.size(), 5u);
        EXPECT_EQ(preselected, c.preselected) << std::string(c.setting.begin(), c.setting.end());
        EXPECT_EQ(SoftwareReg::GetString(u"ConnMgr_DestNet"), c.stored);
    }
}

TEST_F(SettingsDialogs, SuiteDestinationWritesTheGuidBytesOfItsOwnHeaderOnly)
{
    Ams_SetDestinationEnum(&WithOperator);
    Install({ "Net", "Tests", "", { "" } });
    Install({ "Other", "Tests", "", { "" } });
    Start();
    const SuiteRecord suite = Record("Net");
    // Opens the dialog for a suite, picks a row and presses OK. The pointers are optional and are
    // filled before the choice is made, so they tell how the dialog opened.
    auto run = [&](const SuiteRecord& record, int choose, int* preselected = nullptr,
                   std::vector<std::u16string>* rows = nullptr, bool* disabled = nullptr) {
        cJavaNetworkSettingsDialog dialog(m_main);
        dialog.SetSuite(record);
        platform::user::SetDialogHook(2502, [&](HWND window) {
            if (preselected)
                *preselected = Selection(dialog.List());
            if (rows)
                *rows = ListTexts(dialog.List());
            if (disabled)
                *disabled = !IsWindowEnabled(dialog.UpDown());
            SendMessageW(dialog.List(), LB_SETCURSEL, static_cast<WPARAM>(choose), 0);
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        });
        return dialog.DoModal(m_main);
    };

    int preselected = -2;
    std::vector<std::u16string> rows;
    // Row 0 is the default, which moves the destinations down by one: the operator's has
    // enumeration index 4 and row 5.
    EXPECT_EQ(run(suite, 5, &preselected, &rows), IDOK);
    EXPECT_EQ(preselected, 0) << "no destination yet: the default";
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], u"Use Default Setting");
    EXPECT_EQ(rows[5], u"Operator Net");
    EXPECT_EQ(Destination(suite.suiteId), BytesLe(kOperatorText));

    // Row 3 is the destination with index 2, the WAP one. Opening the dialog again also shows that
    // the bytes stored before are recognised.
    EXPECT_EQ(run(suite, 3, &preselected), IDOK);
    EXPECT_EQ(preselected, 5) << "the stored operator destination";
    EXPECT_EQ(Destination(suite.suiteId), BytesLe(GuidRegistryText(IID_DestNetWAP)));
    EXPECT_EQ(run(suite, 0), IDOK);
    // Choosing the default clears the destination to 16 zero bytes.
    EXPECT_EQ(Destination(suite.suiteId), std::string(16, '\0'));

    // A suite of the read-only image offers only the default and stores nothing.
    SuiteRecord rom = Record("Other");
    const std::string before = Header(rom.suiteId);
    // Only the copy of the record is marked. The suite itself lies in the ordinary store, so a
    // write by the dialog would succeed and show in the header compared below.
    rom.romSuite = 1;
    bool disabled = false;
    EXPECT_EQ(run(rom, 0, &preselected, &rows, &disabled), IDOK);
    EXPECT_EQ(rows, (std::vector<std::u16string> { u"Use Default Setting" }));
    EXPECT_TRUE(disabled);
    EXPECT_EQ(Header(rom.suiteId), before);

    // A suite that is gone leaves the header cached from another suite as it was.
    const std::string other = Header(suite.suiteId);
    SuiteRecord gone = suite;
    gone.suiteId = 77;
    // Opening and closing the real suite makes its header the cached one, which is the state in
    // which a write for the missing suite 77 could hit it.
    EXPECT_EQ(qzms_jdx_open(suite.suiteId), 0);
    qzms_jdx_close(0);
    // The suite's destination is the default by now, so writing row 4 into the wrong header would
    // change its bytes.
    EXPECT_EQ(run(gone, 4), IDOK);
    EXPECT_EQ(Header(suite.suiteId), other);
}

TEST_F(SettingsDialogs, ARotationClosesTheDestinationDialogAndAsksForItAgain)
{
    // The angle must be known before the dialog is built, so there is a rotation to compare with
    // when the setting changes.
    RegUtil::SetDword(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", 0, 1);
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"ConnMgr_DestNet", u"IID_DestNetCorp", 1);
    cJavaSettingsDialog dialog(m_main);
    platform::user::SetDialogHook(304, [&](HWND window) {
        // Row 0 differs from the stored IID_DestNetCorp, so a dialog that saved its selection on
        // closing would be found out.
        SendMessageW(dialog.List(), LB_SETCURSEL, 0, 0);
        SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
        EXPECT_TRUE(IsWindowVisible(window)) << "the same rotation keeps it";
        RegUtil::SetDword(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", 90, 1);
        // This message alone ends the dialog: the hook posts neither a command nor a close.
        SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
    });
    // IDOK is returned here without anything being stored, so the setting itself has to be
    // checked.
    EXPECT_EQ(dialog.DoModal(m_main), IDOK);
    EXPECT_EQ(SoftwareReg::GetString(u"ConnMgr_DestNet"), u"IID_DestNetCorp") << "nothing stored";
    bool reopened = false;
    EXPECT_TRUE(usertest::PumpUntil([&] { return reopened; }, std::chrono::seconds(10),
        [&](MSG& msg) {
            // The request to open the dialog again is command 109 posted to the main window. The
            // results are gathered with `|=`, so a later message does not wipe out the find.
            reopened |= msg.hwnd == m_main && msg.message == WM_COMMAND && msg.wParam == 109;
            return false;
        }));
}
