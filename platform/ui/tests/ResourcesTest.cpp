/*
 * Checks the resource functions on the test program's own resources, reached through a null
 * module, and on module files loaded with LoadLibraryExW. The good module comes from
 * InstallLanguageModule; damaged or special ones are built byte by byte, written under m_root and
 * loaded by a backslash and the file name. Where a test expects a certain last error, it sets the
 * code to 0 first, so that an older one cannot pass. Icons and bitmaps are drawn into a Canvas and
 * compared pixel by pixel, and the last test runs the resource compiler as a command on bad
 * sources.
 */
#include "DialogTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/DialogInternals.h"
#include "platform/win/Bytes.h"
#include "platform/win/Process.h"
#include "platform/win/Utf.h"

#include <fstream>
#include <map>

class Resources : public uitest::UiTest { };

namespace {

// Returns the string, cut to 63 characters, or an empty one if it is missing. The "?" shows up in
// the result if a length is reported without the buffer being written, and the max() keeps a
// negative length from turning into a huge size.
std::u16string Loaded(HMODULE module, UINT id)
{
    char16_t buffer[64] = { u'?' };
    int length = LoadStringW(module, id, buffer, 64);
    return std::u16string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector and no error, so the caller checks the size.
std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the top 5, 6 and 5 bits of red, green and blue. For example (255, 0, 255) is 31 << 11 | 0
// | 31 = 0xF81F, and (128, 128, 128) is 0x8410.
constexpr WORD Rgb565(unsigned r, unsigned g, unsigned b)
{
    return static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A top-down 16-bit 565 DIB section of w x h in a memory DC, filled with `fill`.
struct Canvas {
    Canvas(int width, int height, WORD fill)
        : width(width)
    {
        // BITMAPINFO has room for one colour entry only, while BI_BITFIELDS needs three masks
        // right after the header.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info {};
        // The negative height makes the first row in memory the top one, which At() relies on.
        info.header
            = { sizeof(BITMAPINFOHEADER), width, -height, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0 };
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        void* pixels = nullptr;
        // The pixel memory belongs to the bitmap, so `bits` is valid only until the bitmap is
        // deleted.
        bitmap = CreateDIBSection(
            nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<WORD*>(pixels);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        std::fill(bits, bits + width * height, fill);
    }
    ~Canvas()
    {
        // The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old
        // one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Rows are padded to 4 bytes, so the row length is counted in words: width 6 gives (12 + 3) /
    // 4 * 2 = 6, and width 5 also gives 6, one of them padding.
    WORD At(int x, int y) const { return bits[y * ((width * 2 + 3) / 4 * 2) + x]; }

    int width;
    HBITMAP bitmap = nullptr;
    WORD* bits = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

} // namespace

TEST_F(Resources, ProgramStringsLoadInEveryForm)
{
    EXPECT_EQ(Loaded(nullptr, 1006), u"Install");
    EXPECT_EQ(Loaded(GetModuleHandleW(nullptr), 1007), u"Program only");

    char16_t small[4];
    // Four characters hold three of the text and the terminator; the result counts only the three
    // copied.
    EXPECT_EQ(LoadStringW(nullptr, 1006, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"Ins");

    // The pointer form points into the resource, at a terminated string.
    const char16_t* pointer = nullptr;
    // With a buffer size of 0 the call stores a pointer where the text would go, hence the address
    // of a pointer passed as the buffer. The length 7 leaves out the terminator.
    EXPECT_EQ(LoadStringW(nullptr, 1006, reinterpret_cast<LPWSTR>(&pointer), 0), 7);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(std::u16string(pointer), u"Install");
    EXPECT_EQ(LoadStringW(nullptr, 1006, nullptr, 0), 7);

    // Missing: an empty slot of a block that exists, and a block that does not.
    for (UINT id : { 1005u, 4000u }) {
        SCOPED_TRACE(id);
        SetLastError(0);
        // A block holds 16 strings: 1005 is slot 13 of block 63, which exists because 1006 is slot
        // 14 of it, while 4000 falls in block 251. Both fail alike.
        EXPECT_EQ(LoadStringW(nullptr, id, small, 4), 0);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    }
}

TEST_F(Resources, LanguageModuleLoadsAsADataFileWithItsOwnStringsAndDialog)
{
    std::u16string path = InstallLanguageModule();
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(module, GetModuleHandleW(nullptr));

    EXPECT_EQ(Loaded(module, 2502), u"Done");
    // Both modules have a string 1006, so the handle alone decides which text is returned.
    EXPECT_EQ(Loaded(module, 1006), u"Install (en)");
    EXPECT_EQ(Loaded(nullptr, 1006), u"Install");
    // The program has 1007, the module not: no fallback inside LoadStringW.
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module, 1007, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(2502), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    auto* dialog = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(dialog, nullptr);
    // Dialog templates have to start on a 4-byte boundary; the compiler pads the image before the
    // data of each entry.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dialog) % 4, 0u);
    EXPECT_EQ(dialog->cdit, 2);
    EXPECT_EQ(dialog->style & (WS_POPUP | DS_SETFONT), WS_POPUP | DS_SETFONT);
    EXPECT_EQ(dialog->cx, 120);
    // The two fixed structures leave out the menu, class, title, font and text fields, so a whole
    // template is larger than their sum.
    EXPECT_GT(SizeofResource(module, found), sizeof(DLGTEMPLATE) + 2 * sizeof(DLGITEMTEMPLATE));
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(2502), RT_DIALOG), nullptr);

    // Loaded again: the same module, counted twice; found by its file name.
    EXPECT_EQ(LoadLibraryW(path.c_str()), module);
    // The name is compared without regard to case, as this spelling and the one at the end of the
    // test differ.
    EXPECT_EQ(GetModuleHandleW(u"testprogram.exe.0409.MUI"), module);
    // Takes the count from two to one, so the strings must still load; the next call unloads the
    // module.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(Loaded(module, 2502), u"Done");
    EXPECT_TRUE(FreeLibrary(module));

    // Freed: the handle and the resource handle are refused.
    EXPECT_EQ(LoadStringW(module, 2502, nullptr, 0), 0);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(2502), RT_DIALOG), nullptr);
    // `found` was obtained while the module was loaded, so this checks that an old resource handle
    // is not followed into freed memory.
    EXPECT_EQ(LockResource(found), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"TestProgram.exe.0409.mui"), nullptr);
}

TEST_F(Resources, PlainModuleNameIsFoundBesideTheProgram)
{
    char16_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::u16string directory(program, length);
    // For "\a\b\t.exe" the last backslash is at 4, so substr(1, 3) gives "a\b", which the loop
    // turns into "a/b" for InstallLanguageModule.
    directory = directory.substr(1, directory.rfind(u'\\') - 1); // without the leading '\'
    for (char16_t& c : directory)
        c = c == u'\\' ? u'/' : c;
    InstallLanguageModule(platform::win::ToUtf8(directory));
    // No directory is given, so the module can only be found by a search that includes the
    // program's directory.
    HMODULE module = LoadLibraryW(u"TestProgram.exe.0409.mui");
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(Loaded(module, 2503), u"Cancel");
    FreeLibrary(module);
}

TEST_F(Resources, LoadingRefusesFilesThatAreNoResourceModule)
{
    // The cases below are cut from a good module: a header of 16 bytes, then entries of 20 bytes
    // each. The size check makes sure that the bytes changed below exist.
    std::vector<char> good = ReadBytes(MIVREL_TEST_LANGUAGE_MODULE);
    ASSERT_GT(good.size(), 40u);
    // 30 bytes are the header and 14 bytes of the first entry.
    std::vector<char> truncated(good.begin(), good.begin() + 30); // entries cut off
    std::vector<char> outside = good;
    // The offset follows the type, name and language, 4 bytes each, so it starts at byte 28. It is
    // little-endian: these two bytes make it at least 0xFFF0.
    outside[16 + 12] = static_cast<char>(0xF0); // the first entry's data offset past the end
    outside[16 + 13] = static_cast<char>(0xFF);
    struct Case {
        const char* file;
        std::vector<char> bytes;
        DWORD error;
    } cases[] = {
        { "text.mui", { 'h', 'e', 'l', 'l', 'o' }, ERROR_BAD_EXE_FORMAT },
        { "truncated.mui", truncated, ERROR_BAD_EXE_FORMAT },
        { "outside.mui", outside, ERROR_BAD_EXE_FORMAT },
        { "missing.mui", {}, ERROR_MOD_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The missing file must not be created, not even empty, or the error would be that of a
        // bad format.
        if (c.error != ERROR_MOD_NOT_FOUND)
            WriteBytes(m_root.FsPath(c.file), c.bytes);
        std::u16string path = u"\\" + platform::win::FromUtf8(c.file);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// An image whose dialog and menu entries hold no bytes: at the image's end, and in the middle
// (over the entry table). Their templates are refused without a read outside the module.
TEST_F(Resources, ZeroSizeDialogsAndMenusAreRefusedWithinTheModule)
{
    // 16 + 4 * 20 = 96 bytes: the image ends with its entry table and has no data at all.
    constexpr std::uint32_t kEntries = 4, kSize = 16 + kEntries * 20;
    std::vector<char> image;
    // Little-endian; the casts drop the higher bits, so put32 can build on it with the low half
    // first.
    auto put16 = [&](std::uint32_t v) {
        image.push_back(static_cast<char>(v));
        image.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    image = { 'M', 'V', 'R', 'M' };
    put16(1); // version
    put16(kEntries);
    put32(kSize); // pool offset
    put32(0); // pool bytes
    const struct {
        // Types 5 and 4 are RT_DIALOG and RT_MENU. Ids 1 and 2 lie at the image's end (96), ids 3
        // and 4 at the first entry (16).
        std::uint32_t type, id, offset;
    } entries[] = { { 5, 1, kSize }, { 4, 2, kSize }, { 5, 3, 16 }, { 4, 4, 16 } };
    for (const auto& entry : entries) {
        put32(entry.type);
        put32(entry.id);
        put32(0); // language, reserved
        put32(entry.offset);
        put32(0); // no bytes
    }
    ASSERT_EQ(image.size(), kSize);
    WriteBytes(m_root.FsPath("empty.mui"), image);
    HMODULE module = LoadLibraryExW(u"\\empty.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // An entry of no bytes does not make the module bad: loading succeeds, and the refusal comes
    // when a template is read.
    ASSERT_NE(module, nullptr) << GetLastError();
    for (UINT id : { 1u, 3u }) {
        SCOPED_TRACE(id);
        SetLastError(0);
        // Ids 1 and 3 are the dialogs; the menus, 2 and 4, follow in the next loop.
        EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    }
    for (UINT id : { 2u, 4u }) {
        SCOPED_TRACE(id);
        SetLastError(0);
        EXPECT_EQ(LoadMenuW(module, MAKEINTRESOURCEW(id)), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    }
    FreeLibrary(module);
}

// Every prefix of the test program's own dialog, menu and menu bar, each an entry of one module
// over a whole copy of the template: the readers stop at the entry's end, not the template's,
// so each cut is refused and the whole one read.
TEST_F(Resources, EveryCutOfATemplateIsRefusedAndTheWholeOneIsRead)
{
    struct Kind {
        LPCWSTR type;
        UINT id; // in the test program
        // The prefix of n bytes gets the id firstCut + n, so a dialog cut to 12 bytes is 1012.
        std::uint32_t firstCut; // the id of its empty prefix in the module
        std::vector<std::uint8_t> bytes;
    };
    Kind kinds[] = { { RT_DIALOG, 320, 1000, {} }, { RT_MENU, 500, 3000, {} },
        { SHMENUBAR, 209, 5000, {} } };
    struct Cut {
        std::uint32_t type;
        // Points into `kinds`, whose vectors are not changed once their cuts are listed.
        const std::vector<std::uint8_t>* whole;
        std::uint32_t size;
    };
    std::vector<Cut> resources;
    for (Kind& kind : kinds) {
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kind.id), kind.type);
        ASSERT_NE(found, nullptr);
        const auto* data
            = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
        kind.bytes.assign(data, data + SizeofResource(nullptr, found));
        ASSERT_GT(kind.bytes.size(), 4u);
        // Runs from the empty prefix up to and including the whole template, so a template of n
        // bytes makes n + 1 entries.
        for (std::size_t n = 0; n <= kind.bytes.size(); ++n)
            resources.push_back(
                { static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(kind.type)),
                    &kind.bytes, static_cast<std::uint32_t>(n) });
    }

    // header, entries (type, name, language, offset, size), then the data on 4-byte boundaries
    std::vector<std::uint8_t> image = { 'M', 'V', 'R', 'M' };
    platform::win::ByteWriter out(image);
    out.U16(1);
    out.U16(static_cast<std::uint16_t>(resources.size()));
    // The types and names here are all numbers, so no pool of names is needed.
    out.U32(0); // pool offset
    out.U32(0); // pool bytes
    // Where the next entry's data will start: the first follows the header and the whole entry
    // table.
    std::uint32_t at = 16 + 20 * static_cast<std::uint32_t>(resources.size());
    std::map<std::uint32_t, std::uint32_t> next; // type -> next name
    for (const Kind& kind : kinds)
        next[static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(kind.type))]
            = kind.firstCut;
    for (const Cut& cut : resources) {
        out.U32(cut.type);
        // Counts up within a type in the order the cuts were listed, which keeps the id equal to
        // firstCut plus the cut's size.
        out.U32(next[cut.type]++);
        out.U32(0); // language, reserved
        out.U32(at);
        out.U32(cut.size);
        // Advances by the whole template, not by the cut, since a full copy is written for each
        // entry. Rounding up to 4 turns 10 bytes into 12.
        at += (static_cast<std::uint32_t>(cut.whole->size()) + 3) / 4 * 4;
    }
    for (const Cut& cut : resources) {
        out.Bytes(*cut.whole);
        // Must match the rounding of `at` above, or later entries would point at the wrong bytes.
        // The header and table are a multiple of 4 long, so both start in step.
        while (image.size() % 4)
            out.U8(0);
    }
    WriteBytes(m_root.FsPath("cuts.mui"), std::vector<char>(image.begin(), image.end()));
    HMODULE module = LoadLibraryExW(u"\\cuts.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();

    for (const Kind& kind : kinds) {
        for (std::size_t n = 0; n <= kind.bytes.size(); ++n) {
            SCOPED_TRACE(std::to_string(kind.id) + " cut to " + std::to_string(n));
            const bool whole = n == kind.bytes.size();
            const auto name = MAKEINTRESOURCEW(kind.firstCut + n);
            SetLastError(0);
            if (kind.type == RT_DIALOG) {
                HRSRC found = FindResourceW(module, name, RT_DIALOG);
                ASSERT_NE(found, nullptr);
                platform::user::ParsedTemplate parsed;
                // The parser gets only the locked pointer and no size, so the end of the entry has
                // to be found from the address.
                EXPECT_EQ(platform::user::ParseDialogTemplate(
                              LockResource(LoadResource(module, found)), parsed),
                    whole);
                if (whole) {
                    EXPECT_EQ(parsed.items.size(), 5u);
                }
            } else if (kind.type == RT_MENU) {
                HMENU menu = LoadMenuW(module, name);
                EXPECT_EQ(menu != nullptr, whole);
                if (menu)
                    DestroyMenu(menu);
            } else {
                platform::user::MenuBarResource bar;
                EXPECT_EQ(
                    platform::user::LoadMenuBarResource(module, kind.firstCut + n, bar), whole);
                if (whole) {
                    EXPECT_EQ(bar.menuId, 500u);
                }
            }
            // The error is compared for the cuts only; a successful read says nothing about the
            // last error.
            if (!whole) {
                EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
            }
        }
    }
    FreeLibrary(module);
}

TEST_F(Resources, ResourcesAreFoundByOrdinalNumberTextOrName)
{
    HRSRC byOrdinal = FindResourceW(nullptr, MAKEINTRESOURCEW(320), RT_DIALOG);
    ASSERT_NE(byOrdinal, nullptr);
    // "#320" is the text form of the number 320, so it must give the very same resource handle.
    EXPECT_EQ(FindResourceW(nullptr, u"#320", RT_DIALOG), byOrdinal);
    HRSRC named = FindResourceW(nullptr, u"named", RT_DIALOG);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(FindResourceW(nullptr, u"NAMED", RT_DIALOG), named);
    // The type error is for a module with no resource of that type at all, as with RT_CURSOR; if
    // the type exists and the name does not, it is the name error.
    struct Miss {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    } misses[] = {
        { MAKEINTRESOURCEW(321), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND },
        { u"Other", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND },
        { u"#0", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND },
        { MAKEINTRESOURCEW(320), RT_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND },
    };
    for (const Miss& miss : misses) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(nullptr, miss.name, miss.type), nullptr);
        EXPECT_EQ(GetLastError(), miss.error);
    }
}

TEST_F(Resources, IconAndBitmapKeepTheirPixels)
{
    // Magenta is none of the icon's colours, so a transparent pixel can be told from a painted
    // one.
    constexpr WORD kBack = Rgb565(255, 0, 255);
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(5), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(icon, nullptr) << GetLastError();
    // One pixel larger than the 4 by 4 icon on each side. The icon is drawn at (1, 1) in its own
    // size, since width and height are 0 without DI_DEFAULTSIZE.
    Canvas canvas(6, 6, kBack);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // icon5.png: rows R R - -, R R - -, G G G G, B B B - (- transparent)
    const WORD R = Rgb565(255, 0, 0), G = Rgb565(0, 255, 0), B = Rgb565(0, 0, 255), T = kBack;
    const WORD expected[4][4] = { { R, R, T, T }, { R, R, T, T }, { G, G, G, G }, { B, B, B, T } };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.At(x + 1, y + 1), expected[y][x]) << x << "," << y;
    EXPECT_EQ(canvas.At(0, 0), kBack);

    HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(7));
    ASSERT_NE(bitmap, nullptr) << GetLastError();
    BITMAP info {};
    // GetObjectW returns the number of bytes it stored, so anything else means that the BITMAP was
    // not filled in.
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    // Overwrites the top left corner of the canvas, so it has to come after the checks of the
    // icon's pixels.
    ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 3, 2, source, 0, 0, SRCCOPY));
    SelectObject(source, old);
    DeleteDC(source);
    // bitmap7.bmp: top row red, green, blue; bottom row white, black, grey 128
    EXPECT_EQ(canvas.At(0, 0), R);
    EXPECT_EQ(canvas.At(1, 0), G);
    EXPECT_EQ(canvas.At(2, 0), B);
    EXPECT_EQ(canvas.At(0, 1), Rgb565(255, 255, 255));
    EXPECT_EQ(canvas.At(1, 1), Rgb565(0, 0, 0));
    EXPECT_EQ(canvas.At(2, 1), Rgb565(128, 128, 128));
    DeleteObject(bitmap);

    SetLastError(0);
    EXPECT_EQ(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(6), IMAGE_ICON, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Resources, MenuBarResourcesGiveButtonsWithTheirLabels)
{
    HMODULE module
        = LoadLibraryExW(InstallLanguageModule().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    platform::user::MenuBarResource bar;
    // The bar stores string ids for its buttons, and the labels come from the same module: 2502 is
    // "Done" and 2503 "Cancel".
    ASSERT_TRUE(platform::user::LoadMenuBarResource(module, 2500, bar));
    EXPECT_EQ(bar.menuId, 0u);
    ASSERT_EQ(bar.buttons.size(), 2u);
    EXPECT_EQ(bar.buttons[0].command, 1);
    EXPECT_EQ(bar.buttons[0].label, u"Done");
    EXPECT_EQ(bar.buttons[1].command, 2);
    EXPECT_EQ(bar.buttons[1].label, u"Cancel");
    // -1 stands for no submenu. It cannot be 0, which is the first popup of the bar's menu, as in
    // the bar of the program below.
    EXPECT_EQ(bar.buttons[1].subMenu, -1);

    // `bar` still holds the two buttons from above; the size check shows that loading replaces
    // them instead of adding to them.
    ASSERT_TRUE(platform::user::LoadMenuBarResource(nullptr, 209, bar));
    EXPECT_EQ(bar.menuId, 500u);
    ASSERT_EQ(bar.buttons.size(), 1u);
    EXPECT_EQ(bar.buttons[0].label, u"Update");
    EXPECT_EQ(bar.buttons[0].subMenu, 0);

    SetLastError(0);
    // The program has a bar 209 and the module does not: as with strings, there is no fallback to
    // the program.
    EXPECT_FALSE(platform::user::LoadMenuBarResource(module, 209, bar));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    FreeLibrary(module);
}

TEST(ResourceCompiler, RefusesBadSourcesNamingTheLine)
{
    // `message` is a part of the expected output, not all of it, since the full text also holds
    // paths of the temporary directory.
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        { "strings {\n 1 \"a\"\n 1 \"b\"\n}\n", "line 3" },
        { "dialog 1 {\n style WS_POPUP | WS_NOSUCH\n}\n", "unknown style WS_NOSUCH" },
        { "strings {\n 1 \"open\n}\n", "unterminated string" },
        { "menu 2 { }\n", "a menu needs an item" },
        { "icon 5 \"absent.png\"\n", "absent.png" },
        // Images that are no regular files: a directory, and a device that never ends.
        { "icon 5 \".\"\n", "bad.resources: cannot read " },
        { "bitmap 7 \"/dev/zero\"\n", "/dev/zero: not a regular file" },
    };
    platform::testsupport::TestDeviceRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string source = root.Path() + "/bad.resources";
        // The temporary stream is closed at the end of this statement, so the source is complete
        // on disk before the compiler runs.
        std::ofstream(source) << c.source;
        // Goes through a shell for "2>&1": the compiler reports errors on stderr, and the output
        // checked below has to include them.
        platform::testsupport::CommandResult result = platform::testsupport::RunCommand({ "sh",
            "-c",
            std::string(MIVREL_RC_TOOL) + " " + source + " -o " + root.Path() + "/out.mui 2>&1" });
        // 1 means that the source was refused; 2 would mean bad arguments, so a mistake in the
        // command line above does not pass for a refusal.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}
