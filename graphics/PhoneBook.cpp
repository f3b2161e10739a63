// The phone-book picker: its entries from the contact store and the SIM, its list window (a
// superclass of the list view, whose own procedure keeps the arrow keys), and the one
// WM_PHONEBOOK_END of each opening.
#include "graphics/PhoneBook.h"

#include "graphics/VirtualScreen.h"

#include "platform/com/Imaging.h"
#include "platform/com/PocketOutlook.h"
#include "platform/device/Sim.h"
#include "platform/shell/Sip.h"
#include "platform/ui/ListView.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Painting.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/ModuleState.h"
#include "utils/LocaleMgr.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <bitset>
#include <memory>

namespace {

constexpr char16_t kListClass[] = u"PhoneBookListCtrl";
constexpr DWORD kListStyle = 0x50A0080D; // child, visible, border, v-scroll, report, single
constexpr UINT kStrOk = 2502;
constexpr UINT kStrCancel = 2503;
constexpr UINT kStrPhone = 1479;
constexpr UINT kStrName = 1480;

// Exists from PhoneBookShow to PhoneBookClose, owned by the module. The edit window is the one
// that receives the end message.
struct PhoneBookListCtrl {
    HWND list = nullptr;
    HWND edit = nullptr;
    // Set as soon as an end message has been posted, so that the focus loss that follows when the
    // list is destroyed does not post a second one.
    bool ended = false;
    int focusArrivals = 0;
};

struct PhoneBookModule {
    std::vector<PhoneBookEntry> entries;
    // Kept outside the open picker, because the editor reads it after the picker has been closed.
    std::u16string chosen;
    std::unique_ptr<PhoneBookListCtrl> open;
    std::bitset<256> keysDown;
    // Held during a load; a second load started meanwhile returns 0 without touching the entries.
    bool storeInUse = false;
    // The list view's original procedure, and at the same time the mark that the list class is
    // registered.
    WNDPROC listViewProc = nullptr;
    PhoneBookHostLink link {};
};

PhoneBookModule& Book() { return platform::win::Module<PhoneBookModule>(); }

void ResetPhoneBook()
{
    // The host's callbacks survive the reset, because the host sets them and nothing here could
    // restore them.
    const PhoneBookHostLink link = Book().link;
    Book() = PhoneBookModule {};
    Book().link = link;
}
MIVREL_TEST_RESET(Graphics, ResetPhoneBook);

// Releases a COM object on every way out.
template <typename T> struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p)
            p->Release();
    }
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Takes ownership of the string and frees it. Null gives an empty string, and SysFreeString
// accepts null.
std::u16string Take(BSTR text)
{
    std::u16string out = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return out;
}

// Null when the host has supplied no callback.
HWND VmWindow() { return Book().link.vmWindow ? Book().link.vmWindow() : nullptr; }

void SendToVm(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Book().link.sendToVmWindow)
        Book().link.sendToVmWindow(message, wParam, lParam);
}

void PostToVm(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Book().link.postToVmWindow)
        Book().link.postToVmWindow(message, wParam, lParam);
}

LPARAM AsParam(HWND window) { return reinterpret_cast<LPARAM>(window); }

// The mask names the bits that are changed, and the state gives them their new value, so both have
// to be filled in.
void SelectRow(HWND list, int row)
{
    LVITEMW item {};
    item.state = LVIS_FOCUSED | LVIS_SELECTED;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// The text of a row's column, whatever its length.
std::u16string RowText(HWND list, int row, int column)
{
    for (int capacity = 64;; capacity *= 2) {
        std::u16string buffer(std::size_t(capacity), u'\0');
        LVITEMW item {};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = capacity;
        const LRESULT copied
            = SendMessageW(list, LVM_GETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        // A result that fills the buffer may have been cut off, so 63 characters in a buffer of 64
        // cause another try with 128. The upper bound ends the doubling.
        if (copied < capacity - 1 || capacity > (1 << 20)) {
            buffer.resize(std::size_t(std::max<LRESULT>(copied, 0)));
            return buffer;
        }
    }
}

// Stores the number of the selected row and reports 1. Without a selection the number is empty,
// which the editor treats as nothing chosen.
int PhoneBookChoose(PhoneBookListCtrl& picker)
{
    PhoneBookModule& book = Book();
    const LRESULT row = SendMessageW(picker.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    book.chosen = row >= 0 ? RowText(picker.list, int(row), 0) : std::u16string();
    picker.ended = true;
    // Posted and not sent: the receiver destroys the list, which must not happen while the list's
    // own procedure is still running.
    PostMessageW(picker.edit, WM_PHONEBOOK_END, 1, AsParam(picker.edit));
    return 1;
}

// Reports 2 and clears the number, so a choice from an earlier opening does not linger.
int PhoneBookCancel(PhoneBookListCtrl& picker)
{
    Book().chosen.clear();
    picker.ended = true;
    PostMessageW(picker.edit, WM_PHONEBOOK_END, 2, AsParam(picker.edit));
    return 1;
}

// Acts on the release of a key. Return chooses, Escape cancels, and the soft keys go through the
// host's lookup, where 1 chooses and 2 cancels as labelled by PhoneBookShow.
void PhoneBookOnKeyUp(PhoneBookListCtrl& picker, UINT key)
{
    PhoneBookModule& book = Book();
    // Codes from 256 up have no bit and count as not seen. The bit is read before it is cleared.
    const bool seen = key < 256 && book.keysDown.test(key);
    if (key < 256)
        book.keysDown.reset(key);
    if (key == VK_F4 || key == VK_LWIN) {
        // The end and home keys leave for the desktop, pressed here or not.
        SetForegroundWindow(GetDesktopWindow());
        return;
    }
    // The release of a key that went down before the list had the focus must not choose or cancel.
    if (!seen)
        return;
    if (key == VK_RETURN) {
        PhoneBookChoose(picker);
    } else if (key == VK_F1 || key == VK_F2) {
        const int32_t command = book.link.softKeyCommand ? book.link.softKeyCommand(key) : -1;
        if (command == 1)
            PhoneBookChoose(picker);
        else if (command == 2)
            PhoneBookCancel(picker);
    } else if (key == VK_ESCAPE) {
        PhoneBookCancel(picker);
    }
}

// Selects the row under the tap before choosing. A tap outside the rows gives -1 and leaves the
// selection alone, so the row selected before is the one chosen.
void PhoneBookOnDoubleTap(PhoneBookListCtrl& picker, LPARAM lParam)
{
    LVHITTESTINFO hit {};
    hit.pt = { LONG(LOWORD(lParam)), LONG(HIWORD(lParam)) };
    const LRESULT row = SendMessageW(picker.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (row >= 0) {
        SelectRow(picker.list, int(row));
        SendMessageW(picker.list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    }
    PhoneBookChoose(picker);
}

void PhoneBookOnKillFocus(PhoneBookListCtrl& picker)
{
    wm_gfx_CloseInput();
    // Sent on both paths, after a normal end and after an outside loss, and it names the edit
    // window rather than the list.
    SendToVm(MAIN_EVENT_TEXT_INPUT, 1, AsParam(picker.edit));
    if (picker.ended)
        return;
    // The focus went to another program: cancel, and let the VM window suspend the MIDlet.
    picker.ended = true;
    PostMessageW(picker.edit, WM_PHONEBOOK_END, 2, 0);
    PostToVm(MAIN_EVENT_TEXT_INPUT, 2, AsParam(picker.list));
}

// The list's message map; what it does not take goes to the list view.
LRESULT ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PhoneBookModule& book = Book();
    // No match during window creation, because the handle is stored after CreateWindowExW returns;
    // those messages go straight to the list view.
    PhoneBookListCtrl* picker = book.open && book.open->list == window ? book.open.get() : nullptr;
    if (picker) {
        switch (message) {
        case WM_SETFOCUS:
            ++picker->focusArrivals;
            SendToVm(MAIN_EVENT_TEXT_INPUT, 1, AsParam(picker->edit));
            wm_gfx_OpenInput();
            break;
        case WM_KILLFOCUS:
            PhoneBookOnKillFocus(*picker);
            break;
        case WM_KEYDOWN:
            book.keysDown.set(wParam & 0xFF);
            break;
        case WM_KEYUP:
            PhoneBookOnKeyUp(*picker, UINT(wParam));
            break;
        case WM_COMMAND:
            // The OK and Cancel ids that the editor sends for its soft keys while the picker is
            // open. They end here and do not reach the list view.
            if (wParam == 1)
                return PhoneBookChoose(*picker);
            if (wParam == 2)
                return PhoneBookCancel(*picker);
            break;
        case WM_LBUTTONDBLCLK:
            PhoneBookOnDoubleTap(*picker, lParam);
            break;
        default:
            break;
        }
    }
    return CallWindowProcW(book.listViewProc, window, message, wParam, lParam);
}

// Copies the list view's class under a new name with ListProc in front, so the window keeps the
// original's behaviour and extra storage. Later calls return at once.
bool RegisterListClass()
{
    PhoneBookModule& book = Book();
    if (book.listViewProc)
        return true;
    // Registers the common control classes, without which the class lookup below would find
    // nothing.
    InitCommonControls();
    WNDCLASSW wc {};
    if (!GetClassInfoW(nullptr, WC_LISTVIEWW, &wc))
        return false;
    // Saved before the class is registered, so ListProc has a procedure to forward to from the
    // first message of the first window.
    book.listViewProc = wc.lpfnWndProc;
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = kListClass;
    wc.hInstance = nullptr;
    if (!RegisterClassW(&wc)) {
        // Cleared again so that the next opening retries the registration instead of taking it as
        // done.
        book.listViewProc = nullptr;
        return false;
    }
    return true;
}

void InsertColumn(HWND list, int column, UINT stringId, int width)
{
    // A local copy, because the column structure wants a writable pointer; it lives until the
    // message has returned.
    std::u16string text = LocaleMgr_LoadStr(stringId);
    LVCOLUMNW info {};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.cx = width;
    info.pszText = text.data();
    info.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMN, WPARAM(column), reinterpret_cast<LPARAM>(&info));
}

// The number goes in as the item and the name as its first sub-item. PhoneBookChoose relies on
// this when it reads column 0.
void InsertRow(HWND list, int row, const PhoneBookEntry& entry)
{
    std::u16string number = entry.number, name = entry.name;
    LVITEMW item {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = number.data();
    const LRESULT at = SendMessageW(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMW sub {};
    sub.iSubItem = 1;
    sub.pszText = name.data();
    // Uses the index the list returned for the new item, not the one asked for.
    SendMessageW(list, LVM_SETITEMTEXT, WPARAM(at), reinterpret_cast<LPARAM>(&sub));
}

} // namespace

void PhoneBookSetHostLink(const PhoneBookHostLink& link) { Book().link = link; }

const std::vector<PhoneBookEntry>& PhoneBookEntries() { return Book().entries; }

HWND PhoneBookListWindow() { return Book().open ? Book().open->list : nullptr; }

int PhoneBookFocusArrivals() { return Book().open ? Book().open->focusArrivals : 0; }

void PhoneBookGetChosenNumber(std::u16string& out) { out = Book().chosen; }

// Reads the contacts anew at each opening. The result of the load is not checked, so the picker
// also appears when loading fails, with the entries already held.
void PhoneBookOpen(HWND editWindow)
{
    PhoneBookLoadContacts();
    PhoneBookShow(editWindow);
}

// Creates the list over the VM window's client area and gives it the focus. Returns 0 if a picker
// is open already or the class or window cannot be made, otherwise 1.
int PhoneBookShow(HWND editWindow)
{
    PhoneBookModule& book = Book();
    if (book.open)
        return 0;
    SIPINFO sip {};
    sip.cbSize = sizeof sip;
    // Hides the on-screen keyboard if it is up, since the list takes no text.
    if (SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON)) {
        sip.fdwFlags = 0;
        SipSetInfo(&sip);
    }
    if (!RegisterListClass())
        return 0;
    HWND parent = VmWindow();
    // Stays empty without a parent window, which gives the list a size of zero.
    RECT client {};
    if (parent)
        GetClientRect(parent, &client);
    auto picker = std::make_unique<PhoneBookListCtrl>();
    picker->edit = editWindow;
    book.open = std::move(picker);
    HWND list = CreateWindowExW(0, kListClass, u"", kListStyle, client.left, client.top,
        client.right - client.left, client.bottom - client.top, parent, nullptr, nullptr, nullptr);
    if (!list) {
        // Dropped again, because an open picker without a window would block later openings.
        book.open.reset();
        return 0;
    }
    // Stored before the focus is set, so that ListProc recognises the window and counts the
    // arrival.
    book.open->list = list;
    if (book.link.setSoftKeyLabel) {
        book.link.setSoftKeyLabel(401, 1, LocaleMgr_LoadStr(kStrOk));
        book.link.setSoftKeyLabel(402, 2, LocaleMgr_LoadStr(kStrCancel));
    }
    // A width of 240 gives 120, so the columns are 115 and 110 wide and 15 pixels stay free at the
    // right.
    const int half = (client.right - client.left) / 2;
    InsertColumn(list, 0, kStrPhone, half - 5);
    InsertColumn(list, 1, kStrName, half - 10);
    for (std::size_t i = 0; i < book.entries.size(); ++i)
        InsertRow(list, int(i), book.entries[i]);
    // An empty list has no row to select; choosing then yields an empty number.
    if (!book.entries.empty()) {
        SelectRow(list, 0);
        SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    ShowWindow(list, SW_SHOW);
    UpdateWindow(list);
    // Comes last: the edit control loses the focus inside this call, and by then the picker is
    // complete.
    SetFocus(list);
    return 1;
}

void PhoneBookClose()
{
    PhoneBookModule& book = Book();
    if (!book.open)
        return;
    // The list's focus loss comes while the picker is still known, and posts nothing more.
    DestroyWindow(book.open->list);
    // Freed after the window is destroyed, because the list's focus loss still uses the picker.
    book.open.reset();
}

// Appends the SIM's entries without clearing the list, and returns 1 when the index range could be
// read, even if no slot held an entry.
int PhoneBookLoadSim()
{
    HSIM sim = nullptr;
    if (FAILED(SimInitialize(0, nullptr, 0, &sim)))
        return 0;
    SIMCAPS caps {};
    caps.cbSize = sizeof caps;
    const bool ranged = SUCCEEDED(SimGetDevCaps(sim, SIM_CAPSTYPE_PBINDEXRANGE, &caps));
    if (ranged) {
        for (DWORD index = caps.dwMinPBIndex; index <= caps.dwMaxPBIndex; ++index) {
            SIMPHONEBOOKENTRY entry {};
            entry.cbSize = sizeof entry;
            // Slots that cannot be read are passed over, so gaps in the range do not end the loop.
            if (SUCCEEDED(SimReadPhonebookEntry(sim, SIM_PBSTORAGE_SIM, index, &entry)))
                Book().entries.push_back({ entry.lpszText, entry.lpszAddress });
            if (index == caps.dwMaxPBIndex)
                break; // a range that ends at the last index does not wrap round
        }
    }
    SimDeinitialize(sim);
    return ranged ? 1 : 0;
}

// Loads the SIM entries first and the store's contacts after them. The result tells whether the
// logon worked, not whether entries were found.
int PhoneBookLoadContacts()
{
    PhoneBookModule& book = Book();
    if (book.storeInUse)
        return 0;
    Held<IPOutlookApp> app;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
            reinterpret_cast<void**>(&app.p))))
        return 0;
    // No path returns between here and the line that clears the flag. An early return added in
    // between would make later loads give up at once.
    book.storeInUse = true;
    const bool loggedOn = SUCCEEDED(app.p->Logon(0));
    if (loggedOn) {
        Held<IFolder> folder;
        Held<IPOutlookItemCollection> items;
        int count = 0;
        if (SUCCEEDED(app.p->GetDefaultFolder(olFolderContacts, &folder.p))
            && SUCCEEDED(folder.p->get_Items(&items.p)) && SUCCEEDED(items.p->get_Count(&count))) {
            // Reached when the folder, its items and their count were obtained; if one of them
            // fails, the earlier entries stay.
            book.entries.clear();
            PhoneBookLoadSim();
            using Getter = HRESULT (IContact::*)(BSTR*);
            static constexpr Getter kNumbers[] = { &IContact::get_MobileTelephoneNumber,
                &IContact::get_BusinessTelephoneNumber, &IContact::get_HomeTelephoneNumber,
                &IContact::get_CarTelephoneNumber, &IContact::get_Business2TelephoneNumber,
                &IContact::get_Home2TelephoneNumber };
            // The collection counts from 1, so the last index is the count itself.
            for (int i = 1; i <= count; ++i) {
                // Declared inside the loop, so both objects are released on each round, also on
                // the way through continue.
                Held<IUnknown> item;
                Held<IContact> contact;
                if (FAILED(items.p->Item(i, &item.p))
                    || FAILED(
                        item.p->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact.p))))
                    continue;
                BSTR text = nullptr;
                contact.p->get_FileAs(&text);
                const std::u16string name = Take(text);
                // A contact gives one row for each number it has, in the order of the table: with
                // a mobile and a home number it appears twice under the same name.
                for (Getter getter : kNumbers) {
                    // Reset before each getter, so one that fails without writing leaves null and
                    // therefore an empty string, and the string just freed is not freed again.
                    text = nullptr;
                    (contact.p->*getter)(&text);
                    std::u16string number = Take(text);
                    if (!number.empty())
                        book.entries.push_back({ name, std::move(number) });
                }
            }
        }
        app.p->Logoff();
    }
    book.storeInUse = false;
    return loggedOn ? 1 : 0;
}

// Keeps the digits and a plus sign in first place, then cuts to the limit: "+44 (20) 79" becomes
// "+442079", and with a limit of 4 "+442". An empty number stays empty.
std::u16string PhoneBookNumberForEdit(const std::u16string& number, std::size_t limitChars)
{
    std::u16string text;
    if (!number.empty() && number[0] == u'+')
        text += u'+';
    for (char16_t c : number)
        if (c >= u'0' && c <= u'9')
            text += c;
    if (text.size() > limitChars)
        text.resize(limitChars);
    return text;
}
