// The phone-book picker over the contacts and the SIM card of a device root made for each
// test: its rows, the keys of the keypad, a double tap, the soft-key commands, the focus
// leaving for another program, the store's failures, and the number the editor takes from it.
#include "graphics/PhoneBook.h"
#include "graphics/tests/ScreenReference.h"

#include "platform/device/PhoneBookStore.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ListView.h"
#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using platform::device::ContactRecord;
using platform::device::ContactsFile;
using platform::device::SimEntryRecord;
using platform::device::SimFile;
using platform::testsupport::TestDeviceRoot;

// What the stand-ins of the VM window and the edit window heard.
struct Heard {
    // wParam is 1 for a choice and 2 for a cancel; lParam is the edit window the book was opened
    // for, or 0 when the focus was lost.
    std::vector<std::pair<WPARAM, LPARAM>> phoneBookEnds;
    std::vector<WPARAM> textInputModes; // MAIN_EVENT_TEXT_INPUT, sent and posted
    // Soft key and command in the order they were set; a later entry for the same key overrides an
    // earlier one.
    std::vector<std::pair<int, int32_t>> softKeys;
};
// The window procedures and the captureless lambdas of kLink have no place for a context pointer,
// so they share this one log. It outlives each test, and SetUp empties it.
Heard& Log()
{
    static Heard heard;
    return heard;
}

// Global because the lambdas of kLink read it at each call; valid from SetUp to TearDown.
HWND g_vmWindow = nullptr;

LRESULT VmProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MAIN_EVENT_TEXT_INPUT) {
        Log().textInputModes.push_back(wParam);
        return LRESULT(wParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The focus test makes its other window from this class too, so an end sent there by mistake would
// also be counted.
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PHONEBOOK_END) {
        Log().phoneBookEnds.push_back({ wParam, lParam });
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Filled by position: VM window, send, post, set a soft key, command of a key. The order must stay
// that of the members of PhoneBookHostLink.
const PhoneBookHostLink kLink {
    [] { return g_vmWindow; },
    [](UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(g_vmWindow, message, wParam, lParam);
    },
    [](UINT message, WPARAM wParam, LPARAM lParam) {
        return PostMessageW(g_vmWindow, message, wParam, lParam);
    },
    [](int softKey, int32_t command, const char16_t*) {
        Log().softKeys.push_back({ softKey, command });
        return softKey;
    },
    [](UINT key) -> int32_t {
        // Searches from the newest entry back. With { 401, 1 } and { 402, 2 } logged, VK_F1 gives
        // 1 and VK_F2 gives 2; other keys look for soft key 0 and get -1 if none was set.
        for (auto it = Log().softKeys.rbegin(); it != Log().softKeys.rend(); ++it)
            if (it->first == (key == VK_F1 ? 401 : key == VK_F2 ? 402 : 0))
                return it->second;
        return -1;
    },
};

// The position in the list is the slot in the record, so an empty string leaves a gap. The list
// must not be longer than the record has slots.
ContactRecord Contact(const char16_t* name, std::vector<std::u16string> numbers)
{
    ContactRecord contact;
    contact.name = name;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        contact.numbers[i] = numbers[i];
    return contact;
}

// m_root is built before SetUp runs, so the stores written there already go to this test's own
// device root.
class PhoneBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log() = Heard {};
        const std::pair<const char16_t*, WNDPROC> classes[]
            = { { u"PhoneBookTestVm", VmProc }, { u"PhoneBookTestEdit", EditProc } };
        for (const auto& [name, proc] : classes) {
            WNDCLASSW wc {};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            // The result is not checked: a class left by an earlier test has the same name and
            // procedure and serves as well.
            RegisterClassW(&wc);
        }
        g_vmWindow = CreateWindowExW(0, u"PhoneBookTestVm", u"vm", WS_POPUP | WS_VISIBLE, 0, 26,
            240, 268, nullptr, nullptr, nullptr, nullptr);
        // Never shown; the tests need it only as the receiver of the end message and as the handle
        // expected in lParam.
        m_edit = CreateWindowExW(0, u"PhoneBookTestEdit", u"", WS_CHILD, 0, 0, 100, 20, g_vmWindow,
            nullptr, nullptr, nullptr);
        ASSERT_TRUE(g_vmWindow && m_edit);
        // The VM window has to be in front first, so that the list can take the focus on opening
        // and lose it later.
        SetForegroundWindow(g_vmWindow);
        PhoneBookSetHostLink(kLink);

        ContactsFile contacts;
        // Ann has gaps between her numbers, Bob's first slot is empty and Nobody has none, which
        // makes 3 + 1 + 0 = 4 rows.
        contacts.contacts
            = { Contact(u"Ann", { u"+1 (555) 0100", u"", u"0200", u"", u"", u"0300" }),
                  Contact(u"Bob", { u"", u"0400" }), Contact(u"Nobody", {}) };
        ASSERT_TRUE(platform::device::WriteContacts(contacts));
        // Of the indexes 1 to 4, 3 has no entry and 2 is marked unreadable, so the SIM gives 2
        // rows and the whole book 6.
        SimFile sim;
        sim.minIndex = 1;
        sim.maxIndex = 4;
        sim.entries = { { 1, u"Sim One", u"0111", false }, { 2, u"Broken", u"", true },
            { 4, u"Sim Four", u"0444", false } };
        ASSERT_TRUE(platform::device::WriteSim(sim));
    }
    void TearDown() override
    {
        // Closed while the link and the VM window still stand, so that anything the close sends
        // has somewhere to go.
        PhoneBookClose();
        PhoneBookSetHostLink({});
        g_vmWindow = nullptr;
    }

    // Pumps until the edit window has heard `count` ends, then a little more for strays.
    void WaitForEnds(std::size_t count)
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(usertest::PumpUntil([&] { return Log().phoneBookEnds.size() >= count; }));
        MSG msg;
        // PM_NOREMOVE only looks, leaving the message to the pump. A second end still in the queue
        // is thereby logged and shows in the count.
        usertest::PumpUntil([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); });
    }

    // Starts from an empty string, so a book without a choice reads as u"".
    std::u16string Chosen()
    {
        std::u16string number;
        PhoneBookGetChosenNumber(number);
        return number;
    }

    TestDeviceRoot m_root;
    HWND m_edit = nullptr;
};

// Reads up to 63 characters and the terminator. The buffer starts zeroed, so a cell that cannot be
// read comes back empty.
std::u16string Cell(HWND list, int row, int column)
{
    char16_t text[64] {};
    LVITEMW item {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST_F(PhoneBookTest, RowsAreTheSimThenEveryNumberOfEveryContact)
{
    // Nothing is pumped before the checks: the rows, the focus and the soft keys must be in place
    // when the open returns.
    PhoneBookOpen(m_edit);
    HWND list = PhoneBookListWindow();
    ASSERT_TRUE(IsWindow(list));
    EXPECT_EQ(GetParent(list), g_vmWindow);
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        { u"0111", u"Sim One" },
        { u"0444", u"Sim Four" }, // the unreadable index is skipped
        { u"+1 (555) 0100", u"Ann" },
        { u"0200", u"Ann" },
        { u"0300", u"Ann" },
        { u"0400", u"Bob" },
    };
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), LRESULT(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Cell(list, int(i), 0), rows[i].first);
        EXPECT_EQ(Cell(list, int(i), 1), rows[i].second);
    }
    // Starting from -1 searches from the first row, so 0 means that the first row is selected on
    // opening.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
    EXPECT_EQ(GetFocus(), list);
    // Two halves of 120 in a VM window 240 wide, less 5 and 10, give columns of 115 and 110.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 120 - 5);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 120 - 10);
    // The commands are the numbers the end message carries: 1 chooses, 2 cancels.
    const std::vector<std::pair<int, int32_t>> softKeys = { { 401, 1 }, { 402, 2 } };
    EXPECT_EQ(Log().softKeys, softKeys);
    EXPECT_EQ(Log().textInputModes, std::vector<WPARAM> { 1 }); // the focus arrived
}

// One opening of the book: the keys injected in order, then the end and the number expected.
struct KeyCase {
    const char* name;
    std::vector<std::pair<UINT, bool>> keys; // key, down
    WPARAM end; // 0: none
    std::u16string chosen;
};

TEST_F(PhoneBookTest, KeysChooseOrCancelOnceAndTheCloseAddsNothing)
{
    const KeyCase cases[] = {
        { "Enter chooses the selected row", { { VK_RETURN, true }, { VK_RETURN, false } }, 1,
            u"0111" },
        { "the arrows move the selection",
            { { VK_DOWN, true }, { VK_DOWN, false }, { VK_RETURN, true }, { VK_RETURN, false } }, 1,
            u"0444" },
        { "the left soft key runs its command", { { VK_F1, true }, { VK_F1, false } }, 1, u"0111" },
        { "the right soft key cancels", { { VK_F2, true }, { VK_F2, false } }, 2, u"" },
        { "the back key cancels", { { VK_ESCAPE, true }, { VK_ESCAPE, false } }, 2, u"" },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one log; without this the wait below would be satisfied by the end of
        // the case before. The chosen number is not reset here, so the cancel cases also prove
        // that an earlier u"0111" does not survive.
        Log().phoneBookEnds.clear();
        PhoneBookOpen(m_edit);
        for (auto [key, down] : c.keys)
            platform::user::InjectKey(key, down);
        WaitForEnds(1);
        // The book has already ended, so this close must stay silent. The second wait finds its
        // one end at once and only drains the queue, and the size check then catches an extra one.
        PhoneBookClose();
        WaitForEnds(1);
        ASSERT_EQ(Log().phoneBookEnds.size(), 1u);
        EXPECT_EQ(Log().phoneBookEnds[0].first, c.end);
        EXPECT_EQ(Log().phoneBookEnds[0].second, reinterpret_cast<LPARAM>(m_edit));
        EXPECT_EQ(Chosen(), c.chosen);
    }
}

TEST_F(PhoneBookTest, AReleaseWithoutItsPressDoesNothing)
{
    PhoneBookOpen(m_edit);
    platform::user::InjectKey(VK_RETURN, false);
    platform::user::InjectKey(VK_ESCAPE, false);
    SendMessageW(PhoneBookListWindow(), WM_COMMAND, 2, 0); // then a cancel, to know it is over
    WaitForEnds(1);
    ASSERT_EQ(Log().phoneBookEnds.size(), 1u);
    // Had the released Enter been taken as a choice, the first end would be 1.
    EXPECT_EQ(Log().phoneBookEnds[0].first, 2u);
}

TEST_F(PhoneBookTest, ADoubleTapChoosesTheTappedRowWholeWhateverItsLength)
{
    PhoneBookOpen(m_edit);
    HWND list = PhoneBookListWindow();
    RECT row {};
    // LVM_GETITEMRECT reads from left which part of the row is wanted, then overwrites the whole
    // rectangle.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)));
    // Only the double click is posted, with no press before it, so the row must come from its
    // coordinates and not from the selection, which is still on row 0.
    PostMessageW(list, WM_LBUTTONDBLCLK, 0, MAKELPARAM(row.left + 10, row.top + 2));
    WaitForEnds(1);
    EXPECT_EQ(Log().phoneBookEnds[0].first, 1u);
    // The number keeps its spaces and brackets here; PhoneBookNumberForEdit is what strips them.
    EXPECT_EQ(Chosen(), u"+1 (555) 0100");
    // The list still answers after the end, so ending alone does not destroy it.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
}

TEST_F(PhoneBookTest, LosingTheFocusCancelsOnceAndTellsTheVmWindow)
{
    PhoneBookOpen(m_edit);
    HWND list = PhoneBookListWindow();
    // A top-level window with no owner stands in for the other program.
    HWND other = CreateWindowExW(0, u"PhoneBookTestEdit", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 50,
        50, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    WaitForEnds(1);
    ASSERT_NE(GetFocus(), list);
    PhoneBookClose();
    WaitForEnds(1);
    ASSERT_EQ(Log().phoneBookEnds.size(), 1u);
    // Unlike a cancel by key, this one carries 0 in place of the edit window.
    EXPECT_EQ(Log().phoneBookEnds[0], (std::pair<WPARAM, LPARAM> { 2, 0 }));
    // Arrived (1), left (1, then 2 posted: the MIDlet is suspended).
    EXPECT_EQ(Log().textInputModes, (std::vector<WPARAM> { 1, 1, 2 }));
    DestroyWindow(other);
}

TEST_F(PhoneBookTest, ASecondOpenReloadsButShowsNothingNew)
{
    PhoneBookOpen(m_edit);
    HWND list = PhoneBookListWindow();
    ContactsFile contacts;
    contacts.contacts = { Contact(u"Cy", { u"0500" }) };
    ASSERT_TRUE(platform::device::WriteContacts(contacts));
    PhoneBookOpen(m_edit);
    EXPECT_EQ(PhoneBookListWindow(), list);
    EXPECT_EQ(PhoneBookEntries().size(), 3u); // the SIM's two and Cy's one
    // The entries are reloaded but the rows on screen are not: 3 entries against the 6 rows of the
    // first open.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 6);
    EXPECT_EQ(PhoneBookShow(m_edit), 0);
}

TEST_F(PhoneBookTest, StoreFailuresKeepTheLastEntriesAndNoSimLeavesOnlyContacts)
{
    ASSERT_EQ(PhoneBookLoadContacts(), 1);
    ASSERT_EQ(PhoneBookEntries().size(), 6u);
    for (const char* failure : { "!unavailable", "!logon" }) {
        SCOPED_TRACE(failure);
        ContactsFile broken;
        // Each pass sets exactly one of the two flags. The string is built to compare the text and
        // not the pointers.
        broken.unavailable = std::string(failure) == "!unavailable";
        broken.logonFails = !broken.unavailable;
        ASSERT_TRUE(platform::device::WriteContacts(broken));
        EXPECT_EQ(PhoneBookLoadContacts(), 0);
        // The file just written has no contacts, so 6 shows that a failed load leaves the entries
        // untouched.
        EXPECT_EQ(PhoneBookEntries().size(), 6u);
    }
    ContactsFile contacts;
    contacts.contacts = { Contact(u"Cy", { u"0500" }) };
    ASSERT_TRUE(platform::device::WriteContacts(contacts));
    // With no SIM the contact load still succeeds and the two SIM rows go; only loading the SIM by
    // itself reports 0.
    ASSERT_TRUE(platform::device::WriteSim(std::nullopt));
    EXPECT_EQ(PhoneBookLoadContacts(), 1);
    ASSERT_EQ(PhoneBookEntries().size(), 1u);
    EXPECT_EQ(PhoneBookEntries()[0].number, u"0500");
    EXPECT_EQ(PhoneBookLoadSim(), 0);
}

TEST_F(PhoneBookTest, LooksAsItsReferencePicture)
{
    // Set before the book opens, so that all its text is measured and drawn with the same fonts as
    // the picture.
    platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
    PhoneBookOpen(m_edit);
    MSG msg;
    usertest::PumpUntil([&] { return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); });
    // Paints what is still invalid, so that the comparison sees a finished list.
    UpdateWindow(PhoneBookListWindow());
    screen_test::ExpectScreenMatches("phone-book.png");
    // The choice is global to the process and would otherwise carry over into later tests.
    platform::gdi::SetFontBackendForTests(std::nullopt);
}

// The limit counts the plus and applies after the other characters are dropped: "+1 (555) 0100"
// becomes "+15550100", and a limit of 6 leaves "+15550".
TEST(PhoneBookNumber, TheEditorKeepsALeadingPlusAndTheDigitsCutToItsLimit)
{
    const struct {
        std::u16string number;
        std::size_t limit;
        std::u16string text;
    } cases[] = {
        { u"+1 (555)", 20, u"+1555" },
        { u"+1 (555) 0100", 6, u"+15550" },
        { u"555-01+2", 20, u"555012" }, // a plus inside is dropped
        { u"abc", 20, u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::win::ToUtf8(c.number));
        EXPECT_EQ(PhoneBookNumberForEdit(c.number, c.limit), c.text);
    }
}

} // namespace
