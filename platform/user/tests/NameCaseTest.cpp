// Names that differ only in case meet in the registry, the window layer and the file system by
// the one fold of the platform: every letter's simple upper case, in any script.
#include "ProbeWindow.h"

#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Registry.h"
#include "platform/win/Utf.h"

#include <string>

namespace {

using probe::MakeWindow;
using probe::ProbeProc;

// The fixture of UserTest gives each test its own device root, so keys and files left by one run
// cannot meet those of the next.
class NameCase : public probe::UserTest { };

// Creates a key under one spelling and opens it under the other; the answer is whether the open
// succeeded. The key itself is not deleted afterwards.
bool RegistryKeyMeets(const std::u16string& made, const std::u16string& asked)
{
    const std::u16string base = u"Software\\NameCase\\";
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base + made).c_str(), 0, nullptr, 0, 0, nullptr,
                  &key, nullptr),
        ERROR_SUCCESS);
    // The handle goes before the second spelling is tried, so the open has to find the key by its
    // name.
    RegCloseKey(key);
    key = nullptr;
    LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, (base + asked).c_str(), 0, 0, &key);
    if (opened == ERROR_SUCCESS)
        RegCloseKey(key);
    return opened == ERROR_SUCCESS;
}

bool WindowClassMeets(const std::u16string& made, const std::u16string& asked)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = made.c_str();
    // Registering a name that already meets a class gives 0, so each case in the table needs a
    // made name that folds to something new.
    EXPECT_NE(RegisterClassW(&wc), 0);
    WNDCLASSW info {};
    return GetClassInfoW(nullptr, asked.c_str(), &info) != FALSE;
}

bool WindowTitleMeets(const std::u16string& made, const std::u16string& asked)
{
    HWND hwnd = MakeWindow({ .title = made.c_str() });
    EXPECT_NE(hwnd, nullptr);
    // The class is asked for in lower case though it was registered as "Probe", so this lookup
    // leans on the fold twice.
    HWND found = FindWindowW(u"probe", asked.c_str());
    // Destroyed before the comparison, which needs only the handle's value, so a later case cannot
    // find this title.
    DestroyWindow(hwnd);
    return found == hwnd;
}

bool FileNameMeets(const std::u16string& made, const std::u16string& asked)
{
    // CREATE_NEW fails if the name already exists, so this also shows that no earlier case left a
    // file that meets this one.
    HANDLE file = CreateFileW((u"\\" + made + u".txt").c_str(), GENERIC_WRITE, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The extension changes case too: "Snake Game.txt" is asked for as "sNAKE gAME.TXT".
    file = CreateFileW((u"\\" + asked + u".TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool opened = file != INVALID_HANDLE_VALUE;
    if (opened)
        CloseHandle(file);
    // A listing's pattern folds its letters the same way
    WIN32_FIND_DATAW found {};
    HANDLE find = FindFirstFileW((u"\\" + asked + u".T?t").c_str(), &found);
    // Opening and listing must agree, in the cases that meet and in those that do not.
    EXPECT_EQ(find != INVALID_HANDLE_VALUE, opened);
    if (find != INVALID_HANDLE_VALUE) {
        // The listing gives the name as it was created, not as it was asked for.
        EXPECT_EQ(std::u16string(found.cFileName), made + u".txt");
        FindClose(find);
    }
    return opened;
}

} // namespace

TEST_F(NameCase, RegistryKeysWindowClassesTitlesAndFileNamesMeetByOneFold)
{
    struct Case {
        const char* what;
        std::u16string made;
        std::u16string asked;
        bool meets;
    };
    // U+10400 and U+10428 share their high surrogate and differ in the low one, so folding single
    // UTF-16 units would miss them. Sharp s has no simple upper case: "Maß" folds to "MAß", which
    // is not "MASS".
    const Case cases[] = {
        { "ASCII", u"Snake Game", u"sNAKE gAME", true },
        { "Greek with tonos", u"Ωμέγα", u"ΩΜΈΓΑ", true },
        { "Cyrillic", u"Миврел", u"мИВРЕЛ", true },
        { "final and medial sigma fold alike", u"ΛΟΓΟΣ", u"λογος", true },
        { "fullwidth Latin", u"\uFF21\uFF42\uFF43", u"\uFF41\uFF22\uFF23", true },
        { "supplementary letters", u"\U00010400x", u"\U00010428X", true },
        { "accents stay", u"Größe", u"Grosse", false },
        { "no full mapping: sharp s is not SS", u"Maß", u"MASS", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegistryKeyMeets(c.made, c.asked), c.meets);
        EXPECT_EQ(WindowClassMeets(c.made, c.asked), c.meets);
        EXPECT_EQ(WindowTitleMeets(c.made, c.asked), c.meets);
        EXPECT_EQ(FileNameMeets(c.made, c.asked), c.meets);
    }
}
