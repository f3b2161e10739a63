// Resource modules of the handset: the program's own resources, compiled into it at build time
// (mivrel_resources in Resources.cmake), and data modules loaded from the handset's file system,
// such as the language modules "<program>.<langid>.mui" (LoadLibraryExW with
// LOAD_LIBRARY_AS_DATAFILE). Both are images in the format of ResourceFormat.h, made by the
// resource compiler from readable source files.
//
// GetModuleHandleW(NULL) (and a null instance in these calls) is the program's module. A module
// handle of a data module comes from a typed handle table: FreeLibrary retires it, and a stale
// handle is refused. Pointers that LockResource and LoadStringW hand out stay valid while their
// module is loaded. Any thread may call; the module table has one lock.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserErrors.h"
#include "platform/user/UserTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

inline LPCWSTR const RT_CURSOR = MAKEINTRESOURCEW(1);
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_CURSOR = MAKEINTRESOURCEW(12);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
// The shell's menu bars are RCDATA resources on the handset.
inline LPCWSTR const SHMENUBAR = RT_RCDATA;

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// A file that is not a resource image: ERROR_BAD_EXE_FORMAT; a missing one ERROR_MOD_NOT_FOUND.
// A name without a directory is looked for beside the program, then in "\Windows". Loading a
// module again gives the same handle and counts one more reference. Code modules are not
// loaded here: both calls load resource images only, whatever the flags.
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// NULL: the program's module. A name: a loaded data module of that file name (with or without
// its directory), ERROR_MOD_NOT_FOUND otherwise.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Names and types are ordinals (MAKEINTRESOURCE) or strings, compared without regard to case;
// "#123" stands for ordinal 123. ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL resource);

// Copies string `id` (cut to bufferMax - 1 units, with a terminator) and returns its length.
// bufferMax 0 is the pointer form: `buffer` receives a read-only pointer to the string itself
// (terminated), and the length is returned. A null buffer only reports the length. 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such string.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

// IMAGE_ICON: a GDI icon of the module's icon group (the entry nearest cx x cy; 0 x 0 takes the
// first entry's size, or SM_CXICON with LR_DEFAULTSIZE); IMAGE_BITMAP: a bitmap of the screen's
// format. A null instance asks for the system's icons and cursors (LoadIconW, LoadCursorW).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR bitmapName);

namespace platform::user {

// The program's compiled resources; the code mivrel_resources generates calls it while the
// program starts. Several images may be registered; they are searched in that order. The bytes
// must live as long as the process.
bool RegisterProgramResources(const std::uint8_t* image, std::size_t sizeBytes);

// A module's icon as a GDI icon (what LoadIconW of the window layer gives for a module's own
// icon once it asks here): the group entry nearest cx x cy. Null with the last error set.
HICON LoadModuleIcon(HMODULE module, LPCWSTR name, int cx, int cy);

// The shell's menu bar `id` of a module, with its labels read from the module's string table
// (an empty label when the string is missing). False with ERROR_RESOURCE_NAME_NOT_FOUND when
// the module has no such bar, ERROR_INVALID_DATA when the resource is malformed.
struct MenuBarResourceButton {
    int command = 0;
    UINT labelId = 0;
    std::u16string label;
    BYTE state = 0; // TBSTATE_ bits
    BYTE style = 0; // TBSTYLE_ bits
    int image = -2; // -2: none
    int subMenu = -1; // the index of its pop-up in the bar's menu, -1 for none
};
struct MenuBarResource {
    UINT menuId = 0; // the menu resource of the pop-ups (0: none)
    std::vector<MenuBarResourceButton> buttons;
};
bool LoadMenuBarResource(HMODULE module, UINT id, MenuBarResource& bar);

// Where a pointer into a loaded image lies: the bytes left of its resource, and the resource's
// type and ordinal id (0 for a named one). False for memory of no loaded module; a pointer into
// an image (its end included) outside every resource has no bytes left.
struct ResourceSpan {
    std::size_t bytesLeft = 0;
    WORD type = 0;
    WORD id = 0;
    bool atStart = false; // the pointer is the resource's first byte
};
bool FindResourceSpan(const void* pointer, ResourceSpan& span);

// Tests: unload every data module (the program's registered images stay).
void ResetResourcesForTests();

} // namespace platform::user
