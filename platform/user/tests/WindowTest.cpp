/*
 * Exercises the life of a window from creation to destruction, and between them its order,
 * geometry, words, text, state and class. Most tests make windows through MakeWindow and then
 * compare the calls' results with the messages a Probe recorded, in the order they came. A probe's
 * answer can also steer the window layer, for instance by refusing creation or supplying the text.
 * Each Probe is a local declared before its window, because the window keeps a plain pointer to
 * it. Tests interested in a later step clear the record first, so that the creation messages do
 * not count.
 */
#include "ProbeWindow.h"

#include "platform/win/Callbacks.h"

#include <string>

using namespace probe;

namespace {

using WindowTest = UserTest;

// Keeps the order and the repeats, so a comparison with a literal list checks the sequence as well
// as the set.
std::vector<UINT> Numbers(const std::vector<Seen>& seen)
{
    std::vector<UINT> numbers;
    for (const Seen& s : seen)
        numbers.push_back(s.message);
    return numbers;
}

TEST_F(WindowTest, CreationMessagesSeeTheHandleBeforeCreateWindowReturns)
{
    Probe probe;
    HWND seenInCreate = nullptr;
    probe.SetAnswer([&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            // Saved here because MakeWindow has not returned yet; the comparison below shows that
            // both handles are the same.
            seenInCreate = hwnd;
            EXPECT_TRUE(IsWindow(hwnd));
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            EXPECT_EQ(std::u16string(create->lpszName), u"Hello");
            // Zero lets the creation go on, where -1 would refuse it.
            return 0;
        }
        return std::nullopt;
    });
    HWND hwnd = MakeWindow({ .probe = &probe, .title = u"Hello" });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(seenInCreate, hwnd);
    // Handles are even: the lowest bit is clear.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(hwnd) & 1, 0u);
    // The filter drops other creation messages, so the test fixes only the relative order of these
    // four.
    std::vector<UINT> order = Numbers(probe.Only({ WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE }));
    EXPECT_EQ(order, (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE }));
    char16_t text[32] {};
    // The length leaves out the terminator: "Hello" gives 5, and the class name "Probe" gives 5 as
    // well.
    EXPECT_EQ(GetWindowTextW(hwnd, text, 32), 5);
    EXPECT_EQ(std::u16string(text), u"Hello");
    EXPECT_EQ(GetClassNameW(hwnd, text, 32), 5);
    EXPECT_EQ(std::u16string(text), u"Probe");
}

// Creation can be refused at two points, and the closing messages depend on how far it got. FALSE
// from WM_NCCREATE brings WM_NCDESTROY alone; -1 from WM_CREATE brings WM_DESTROY first and then
// WM_NCDESTROY.
TEST_F(WindowTest, RefusedCreationLeavesNoWindow)
{
    struct Case {
        UINT message;
        LRESULT answer;
        std::vector<UINT> endMessages;
    };
    for (const Case& c : { Case { WM_NCCREATE, FALSE, { WM_NCDESTROY } },
             Case { WM_CREATE, -1, { WM_DESTROY, WM_NCDESTROY } } }) {
        SCOPED_TRACE(c.message);
        Probe probe;
        HWND made = nullptr;
        probe.SetAnswer([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // The caller gets only a null handle, so the procedure is the one place where the
            // short-lived window's handle can be caught.
            if (message == WM_NCCREATE)
                made = hwnd;
            if (message == c.message)
                return c.answer;
            return std::nullopt;
        });
        EXPECT_EQ(MakeWindow({ .probe = &probe }), nullptr);
        EXPECT_FALSE(IsWindow(made));
        EXPECT_EQ(Numbers(probe.Only({ WM_DESTROY, WM_NCDESTROY })), c.endMessages);
        // The handle being dead is not enough: the window must also have left the window layer's
        // list.
        EXPECT_TRUE(platform::user::ListWindows().empty());
    }
}

TEST_F(WindowTest, CreationErrors)
{
    struct Case {
        const char16_t* className;
        DWORD style;
        HWND parent;
        DWORD error;
    };
    // A handle that once named a window, so the last case differs from the one with no parent at
    // all.
    HWND stale = MakeWindow({});
    DestroyWindow(stale);
    for (const Case& c : { Case { u"NoSuchClass", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS },
             Case { u"Probe", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD },
             Case { u"Probe", WS_CHILD, stale, ERROR_INVALID_WINDOW_HANDLE } }) {
        SCOPED_TRACE(c.error);
        // Cleared for each case, so the code read afterwards comes from this creation and not from
        // the one before.
        SetLastError(0);
        EXPECT_EQ(MakeWindow({ .style = c.style, .parent = c.parent, .className = c.className }),
            nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// Four probes write to one log, so the order across windows shows and not just the order within
// each.
TEST_F(WindowTest, DestroyGoesOwnedWindowsFirstThenChildrenInsideTheParentsMessages)
{
    std::vector<std::pair<std::string, UINT>> log;
    Probe top, childA, childB, owned;
    // The name is captured by value because the stored answer outlives this call, while the log is
    // captured by reference so that all the probes share it.
    auto record = [&](Probe& probe, std::string name) {
        probe.SetAnswer([&log, name](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_DESTROY || message == WM_NCDESTROY)
                log.emplace_back(name, message);
            return std::nullopt;
        });
    };
    record(top, "top");
    record(childA, "a");
    record(childB, "b");
    record(owned, "owned");
    HWND parent = MakeWindow({ .probe = &top });
    HWND a = MakeWindow({ .probe = &childA, .style = WS_CHILD, .parent = parent });
    HWND b = MakeWindow({ .probe = &childB, .style = WS_CHILD, .parent = parent });
    // With WS_POPUP the parent argument becomes the owner: this window is not among the parent's
    // children, yet it is destroyed with the parent.
    HWND popup = MakeWindow({ .probe = &owned, .style = WS_POPUP, .parent = parent });
    EXPECT_EQ(GetParent(popup), parent);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), parent);

    ASSERT_TRUE(DestroyWindow(parent));
    // The owned window is finished before the parent gets its first message. Both children then go
    // completely, b before a, between the parent's WM_DESTROY and its WM_NCDESTROY, so the parent
    // can still reach them in its WM_DESTROY.
    std::vector<std::pair<std::string, UINT>> expected { { "owned", WM_DESTROY },
        { "owned", WM_NCDESTROY }, { "top", WM_DESTROY }, { "b", WM_DESTROY },
        { "b", WM_NCDESTROY }, { "a", WM_DESTROY }, { "a", WM_NCDESTROY },
        { "top", WM_NCDESTROY } };
    EXPECT_EQ(log, expected); // b was made last, so it is first among the children
    for (HWND hwnd : { parent, a, b, popup })
        EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, DestroyFromAnotherThreadRunsOnTheOwnerWhileItWaits)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    BOOL destroyed = FALSE;
    // this thread only waits for the other one, in the kernel layer: it still serves the call
    Thread other([&] { destroyed = DestroyWindow(hwnd); });
    // The result is read only after the join, so the other thread has finished writing it.
    other.Join();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(hwnd));
    std::vector<Seen> destroy = probe.Only({ WM_DESTROY });
    ASSERT_EQ(destroy.size(), 1u);
    // The message ran on this thread, which made the window, although the other thread made the
    // call.
    EXPECT_EQ(destroy[0].threadId, GetCurrentThreadId());
}

TEST_F(WindowTest, DesktopListsTopLevelWindowsInZOrder)
{
    HWND first = MakeWindow({ .title = u"first" });
    HWND second = MakeWindow({ .title = u"second" });
    HWND third = MakeWindow({ .title = u"third" });
    // Walks from the topmost window down: the desktop's first child, then each next sibling until
    // there is none.
    auto order = [] {
        std::vector<HWND> windows;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            windows.push_back(w);
        return windows;
    };
    // Each new window goes on top, so the list is the reverse of the order of creation.
    EXPECT_EQ(order(), (std::vector<HWND> { third, second, first }));
    EXPECT_EQ(GetWindow(second, GW_HWNDPREV), third);
    EXPECT_EQ(GetWindow(second, GW_HWNDFIRST), third);
    EXPECT_EQ(GetWindow(second, GW_HWNDLAST), first);

    // The flags leave position, size and activation alone, so the zeros are ignored and only the
    // order changes.
    SetWindowPos(third, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND> { second, first, third }));
    SetWindowPos(first, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND fourth = MakeWindow({ .title = u"fourth" }); // a new window stays below a topmost one
    EXPECT_EQ(order(), (std::vector<HWND> { first, fourth, second, third }));
    // The second argument names the window to go behind. The third window is already behind the
    // second, so nothing moves.
    SetWindowPos(third, second, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND> { first, fourth, second, third }));
    // Moves the fourth from its place behind the topmost window to the very end, behind the third.
    SetWindowPos(fourth, third, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND> { first, second, third, fourth }));
    EXPECT_EQ(FindWindowW(u"probe", u"SECOND"), second);
    // With neither class nor title given, any top-level window matches, and the search returns the
    // first in Z order.
    EXPECT_EQ(FindWindowW(nullptr, nullptr), first);
    EXPECT_EQ(FindWindowW(u"Probe", u"none"), nullptr);
}

// Traces one point through each layer of offsets. The top's client area starts at (5 + 1, 40 + 1 +
// 26) = (6, 67), so the child's window starts at (16, 87) and its own client area at (17, 88).
TEST_F(WindowTest, GeometryOfChildrenWithBordersCaptionAndScrollBar)
{
    // top-level at (5, 40), 200 x 150, with a caption (26) and a 1-pixel border
    HWND top = MakeWindow({ .style = WS_CAPTION, .rect = { 5, 40, 205, 190 } });
    // child at (10, 20) of the top's client area, 50 x 30, bordered, with a 13-pixel scroll bar
    HWND child = MakeWindow(
        { .style = WS_CHILD | WS_BORDER | WS_VSCROLL, .parent = top, .rect = { 10, 20, 60, 50 } });
    RECT rect {};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    EXPECT_EQ(rect.left, 5 + 1 + 10);
    EXPECT_EQ(rect.top, 40 + 1 + 26 + 20);
    EXPECT_EQ(rect.right - rect.left, 50);
    ASSERT_TRUE(GetClientRect(child, &rect));
    // Both side borders and the scroll bar come off the width, 50 - 2 - 13 = 35, but only the
    // borders come off the height, 30 - 2 = 28.
    EXPECT_EQ(rect.right, 50 - 2 - 13);
    EXPECT_EQ(rect.bottom, 30 - 2);
    // Client point (3, 4) becomes (20, 92) on the screen, and (14, 25) in the top's client area.
    POINT point { 3, 4 };
    ClientToScreen(child, &point);
    EXPECT_EQ(point.x, 5 + 1 + 10 + 1 + 3);
    EXPECT_EQ(point.y, 40 + 1 + 26 + 20 + 1 + 4);
    ScreenToClient(top, &point);
    EXPECT_EQ(point.x, 10 + 1 + 3);
    EXPECT_EQ(point.y, 20 + 1 + 4);
    POINT none {};
    // The return value packs the shift that was applied, x in the low word and y in the high one:
    // 10 + 1 and 20 + 1. The words are read as SHORT because a shift can be negative.
    int offsets = MapWindowPoints(child, top, &none, 1);
    EXPECT_EQ(static_cast<SHORT>(LOWORD(offsets)), 11);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(offsets)), 21);
    // The child covers (10, 20) to (60, 50) of the client area, so the first point hits it; the
    // second hits no child and gives the parent itself.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT { 15, 25 }), child);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT { 100, 100 }), top);
}

TEST_F(WindowTest, MoveWindowReportsPositionAndSize)
{
    Probe probe;
    HWND top = MakeWindow({ .style = WS_BORDER, .rect = { 0, 0, 100, 100 } });
    HWND child = MakeWindow({ .probe = &probe, .style = WS_CHILD, .parent = top });
    // Creation sends WM_SIZE and WM_MOVE too, so the record is emptied before the move.
    probe.Clear();
    ASSERT_TRUE(MoveWindow(child, 7, 9, 40, 30, TRUE));
    std::vector<Seen> seen
        = probe.Only({ WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE });
    ASSERT_EQ(Numbers(seen),
        (std::vector<UINT> { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE }));
    // The child has no border, so its client size is the full 40 x 30. WM_MOVE gives the place
    // within the parent's client area, not on the screen.
    EXPECT_EQ(seen[2].lParam, MAKELPARAM(40, 30));
    EXPECT_EQ(seen[3].lParam, MAKELPARAM(7, 9));
    probe.Clear();
    MoveWindow(child, 7, 9, 40, 30, TRUE); // no change: nothing said
    EXPECT_EQ(probe.Count(WM_WINDOWPOSCHANGED), 0);
    RECT rect {};
    GetWindowRect(child, &rect);
    // In screen coordinates the parent's 1-pixel border is added: left is 8 and bottom is 40.
    EXPECT_EQ(rect.left, 1 + 7);
    EXPECT_EQ(rect.bottom, 1 + 9 + 30);
}

LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure below Subclass. It must be set from SetWindowLongPtrW's result before the next
// message arrives, since Subclass passes everything on through it.
WNDPROC g_original = nullptr;

// Adds 1000 to one message's answer, so the result tells which procedures ran: 7 for the probe
// alone, 1007 for both.
LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1)
        return 1000 + CallWindowProcW(g_original, hwnd, message, wParam, lParam);
    return CallWindowProcW(g_original, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingThroughPointerAndThroughThe32BitWord)
{
    Probe probe;
    probe.SetAnswer([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 1)
            return 7;
        return std::nullopt;
    });
    HWND hwnd = MakeWindow({ .probe = &probe });
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(g_original, &ProbeProc);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 1007);

    // the 32-bit word is a callback id that CallWindowProcW and SetWindowLongW accept
    LONG word = GetWindowLongW(hwnd, GWL_WNDPROC);
    EXPECT_NE(word, 0);
    // Called through the id, the subclass runs and hands on to the probe, giving 1000 + 7 just as
    // the pointer does.
    EXPECT_EQ(CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<std::uintptr_t>(word)), hwnd,
                  WM_USER + 1, 0, 0),
        1007);
    // ProbeProc needs an id of its own before the 32-bit call can put it back.
    LONG original = static_cast<LONG>(
        platform::win::RegisterCallback<LRESULT(HWND, UINT, WPARAM, LPARAM)>(&ProbeProc));
    // The setter returns the previous word, here the subclass's id; from then on the answer is the
    // plain 7.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, original), word);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 7);
    SetLastError(0);
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, 0x7FFFFFF0), 0); // no such callback
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refused id left the working procedure in place.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 7);
}

TEST_F(WindowTest, WindowWordsKeepPointersAndRefuseBadIndexes)
{
    // Eight extra bytes give two words, at indexes 0 and 4.
    RegisterProbeClass(u"WithExtra", 8);
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe, .className = u"WithExtra" });
    int pointee = 0;
    auto pointer = reinterpret_cast<LONG_PTR>(&pointee);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, 4, pointer), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 4), pointer);
    // The word at 4 holds the whole pointer, while the 32-bit read returns it cut to a LONG.
    EXPECT_EQ(GetWindowLongW(hwnd, 4), static_cast<LONG>(pointer));
    // 8 is just past the extra bytes, 2 falls between the words at 0 and 4, and -100 is not one of
    // the named negative indexes.
    for (int index : { 8, 2, -100 }) {
        SCOPED_TRACE(index);
        SetLastError(0);
        EXPECT_EQ(SetWindowLongW(hwnd, index, 1), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    }
    // Drops the creation messages, so the two style messages counted below belong to the change of
    // GWL_STYLE.
    probe.Clear();
    SetWindowLongW(hwnd, GWL_STYLE, WS_BORDER);
    std::vector<Seen> changed = probe.Only({ WM_STYLECHANGING, WM_STYLECHANGED });
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].wParam, static_cast<WPARAM>(GWL_STYLE));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), WS_BORDER);
    SetWindowLongW(hwnd, GWL_ID, 42);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_ID), 42);
}

INT_PTR CALLBACK SomeDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST_F(WindowTest, ADialogsProcedureWordIsACallbackIdInThe32BitCall)
{
    RegisterProbeClass(u"DialogLike", DLGWINDOWEXTRA);
    HWND hwnd = MakeWindow({ .className = u"DialogLike" });
    // The window is of an ordinary class with room for the dialog words, so it is marked as a
    // dialog before its procedure word is used.
    ASSERT_TRUE(platform::user::MarkDialogWindow(hwnd));
    SetWindowLongPtrW(hwnd, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(&SomeDialogProc));
    LONG word = GetWindowLongW(hwnd, DWL_DLGPROC);
    // The 32-bit word is not a cut-off address: resolving it gives back the very procedure that
    // was stored as a pointer.
    EXPECT_EQ(platform::win::ResolveCallback<INT_PTR(HWND, UINT, WPARAM, LPARAM)>(
                  static_cast<std::uint32_t>(word)),
        &SomeDialogProc);
    // Storing the id again returns the same id, and the pointer-sized read that follows still
    // yields the full address.
    EXPECT_EQ(SetWindowLongW(hwnd, DWL_DLGPROC, word), word);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, DWL_DLGPROC), reinterpret_cast<LONG_PTR>(&SomeDialogProc));
    SetWindowLongW(hwnd, DWL_MSGRESULT, 5);
    // The local's address is just a pointer-sized value to store and compare; nothing reads
    // through it.
    SetWindowLongPtrW(hwnd, DWL_USER, reinterpret_cast<LONG_PTR>(&word));
    EXPECT_EQ(GetWindowLongW(hwnd, DWL_MSGRESULT), 5);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, DWL_USER), reinterpret_cast<LONG_PTR>(&word));
}

TEST_F(WindowTest, TextGoesThroughTheProcedure)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    ASSERT_TRUE(SetWindowTextW(hwnd, u"Mivrel"));
    EXPECT_EQ(probe.Count(WM_SETTEXT), 1);
    char16_t small[4] {};
    // The size counts the terminator, so four units hold "Miv" and a zero, and the result is 3.
    // The length call still reports all 6 letters.
    EXPECT_EQ(GetWindowTextW(hwnd, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"Miv");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 6);
    probe.SetAnswer([](HWND, UINT message, WPARAM size, LPARAM buffer) -> std::optional<LRESULT> {
        if (message != WM_GETTEXT)
            return std::nullopt;
        std::u16string own = u"own";
        auto* out = reinterpret_cast<char16_t*>(buffer);
        // Four units are the three letters and their terminator; the smaller of that and the
        // caller's size is copied.
        std::copy_n(own.c_str(), std::min<std::size_t>(size, 4), out);
        return 3;
    });
    char16_t text[16] {};
    // Both the text and the length come from the probe's answer, although the window's stored
    // title is still "Mivrel".
    EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 3);
    EXPECT_EQ(std::u16string(text), u"own");
}

TEST_F(WindowTest, ShowAndEnableReportThePreviousState)
{
    Probe probe;
    HWND top = MakeWindow({ .probe = &probe });
    HWND child = MakeWindow({ .style = WS_CHILD | WS_VISIBLE, .parent = top });
    EXPECT_FALSE(IsWindowVisible(child)); // its parent is hidden
    // The result is the earlier visibility, not success: false for a window that was hidden.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    // Already visible, so the call returns true and sends no second WM_SHOWWINDOW; the count stays
    // at 1.
    EXPECT_TRUE(ShowWindow(top, SW_SHOWNA));
    EXPECT_EQ(probe.Count(WM_SHOWWINDOW), 1);
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
    std::vector<Seen> shown = probe.Only({ WM_SHOWWINDOW });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].wParam, WPARAM { TRUE });
    EXPECT_EQ(shown[1].wParam, WPARAM { FALSE });

    // Returns whether the window was disabled before, so disabling twice and then enabling gives
    // false, true, true.
    EXPECT_FALSE(EnableWindow(top, FALSE));
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, FALSE));
    EXPECT_TRUE(EnableWindow(top, TRUE));
    std::vector<Seen> enabled = probe.Only({ WM_ENABLE });
    // Three calls but two messages: disabling an already disabled window sends nothing.
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0].wParam, WPARAM { FALSE });
    EXPECT_EQ(enabled[1].wParam, WPARAM { TRUE });
}

TEST_F(WindowTest, ClassesArePerProcessAndCaseBlind)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"PROBE";
    SetLastError(0);
    // The fixture has already registered "Probe", and the two names differ only in case.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSW info {};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"probe", &info));
    EXPECT_EQ(info.lpfnWndProc, &ProbeProc);
    info.lpszClassName = u"SuperProbe"; // superclass: the same procedure under a new name
    ATOM atom = RegisterClassW(&info);
    ASSERT_NE(atom, 0);
    Probe probe;
    // The atom takes the place of the class name, cast to a string pointer; FindWindowW accepts
    // the same form.
    HWND hwnd = MakeWindow(
        { .probe = &probe, .className = reinterpret_cast<LPCWSTR>(MAKEINTATOM(atom)) });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(FindWindowW(MAKEINTATOM(atom), nullptr), hwnd);
    EXPECT_EQ(probe.Count(WM_CREATE), 1);

    // A class cannot go while a window of it exists, so the window is destroyed before the second
    // try.
    EXPECT_FALSE(UnregisterClassW(u"SuperProbe", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassW(u"superprobe", nullptr));
    EXPECT_FALSE(GetClassInfoW(nullptr, u"SuperProbe", &info));

    static const ATOM systemAtom = [] { // once per process, as the system's classes are
        WNDCLASSW system {};
        system.lpfnWndProc = DefWindowProcW;
        system.lpszClassName = u"SystemThing";
        return platform::user::RegisterSystemClass(system);
    }();
    ASSERT_NE(systemAtom, 0);
    // The system class is found through another casing as well, by the same creation call as the
    // test's own classes.
    EXPECT_NE(MakeWindow({ .className = u"systemthing" }), nullptr);
}

} // namespace
