// The phone-book picker of the native editor's PHONENUMBER fields: a list window over the VM
// window with the numbers of the SIM card and of the handset's contacts, each with its name.
// Choosing a row or cancelling posts WM_PHONEBOOK_END to the edit window it serves (1 chosen, 2
// cancelled), once per opening; the editor then reads the chosen number and closes the picker.
// Everything runs on the VM window's thread; the entries, the chosen number and the open
// picker have no lock.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct PhoneBookEntry {
    std::u16string name;
    std::u16string number;
};

// What the picker needs of the VM window; the host hands it over with its other links. While
// it is missing the picker has no parent window and no soft keys.
struct PhoneBookHostLink {
    HWND (*vmWindow)();
    LRESULT (*sendToVmWindow)(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL (*postToVmWindow)(UINT message, WPARAM wParam, LPARAM lParam);
    // The soft key's label and the command it stands for (401 left, 402 right).
    int (*setSoftKeyLabel)(int softKey, int32_t command, const char16_t* text);
    // The command of the soft key for VK_F1 or VK_F2, else -1.
    int32_t (*softKeyCommand)(UINT virtualKey);
};
void PhoneBookSetHostLink(const PhoneBookHostLink& link);

// Loads the contacts (and the SIM), then shows the picker for the edit window.
void PhoneBookOpen(HWND editWindow);
// 0 when a picker is open already; 1 once shown and focused.
int PhoneBookShow(HWND editWindow);
// Destroys the list and forgets the picker; nothing when none is open.
void PhoneBookClose();
void PhoneBookGetChosenNumber(std::u16string& out);
// 1 when the logon succeeded. Without the contact store (or while it is in use) 0, and the
// entries of the last opening stay.
int PhoneBookLoadContacts();
// 1 when the SIM's index range was read; its readable entries are appended.
int PhoneBookLoadSim();

// The entries of the last load, SIM first; the open list window, null when closed.
const std::vector<PhoneBookEntry>& PhoneBookEntries();
HWND PhoneBookListWindow();
// How many times the open list got the focus.
int PhoneBookFocusArrivals();

// What the editor puts into its field for a chosen number: "+" when the number begins with
// one, then its decimal digits in order, the whole cut to `limitChars`.
std::u16string PhoneBookNumberForEdit(const std::u16string& number, std::size_t limitChars);
