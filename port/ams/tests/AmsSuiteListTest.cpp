// The manager's view of the store: suites installed with mivrel-install from archives made here,
// their icons against the archives' own bytes, the lookups and counts of the list screen, the
// pictures decoded through the imaging factory, and the list controls driven by keys and taps.
#include "port/ams/SuiteListCtrl.h"
#include "port/ams/VOImage.h"
#include "port/ams/tests/ManagerStore.h"

#include "platform/com/Imaging.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiIcons.h"
#include "platform/shell/AygShell.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace platform::testsupport;
using usertest::PumpUntil;

using namespace amstest;

// Index 0 asks for the suite's own icon and index n for that of its nth MIDlet. Install() returns
// the path of the JAR it built, so each stored icon can be compared byte for byte with the entry
// unzipped from that same JAR.
TEST_F(ManagerStore, IconsAreTheArchivesOwnBytes)
{
    // The second MIDlet names no icon, which is what sends index 2 to the fallback checked below.
    const std::string jar = Install({ "Icons", "Tests", "suite.png", { "one.png", "" } });
    const std::string bare = Install({ "Bare", "Tests", "", { "" } });
    SuiteSpec alone { "Alone", "Tests", "suite.png", { "one.png" } };
    alone.jarAlone = true;
    const std::string aloneJar = Install(alone);
    Start();
    const SuiteRecord icons = Record("Icons");
    const std::string suiteIcon = Unzip(jar, "icons/suite.png");
    // Stops the test when the archive yields nothing, since two empty strings would compare equal
    // in the checks that follow.
    ASSERT_FALSE(suiteIcon.empty());
    EXPECT_EQ(Icon(icons, 0), suiteIcon) << "the suite's own icon";
    EXPECT_EQ(Icon(icons, 1), Unzip(jar, "icons/one.png"));
    EXPECT_EQ(Icon(icons, 2), suiteIcon) << "a MIDlet without one takes \"MIDlet-Icon\"";
    // A suite installed from its JAR alone keeps its icons the same way.
    EXPECT_EQ(Icon(Record("Alone"), 0), Unzip(aloneJar, "icons/suite.png"));
    EXPECT_EQ(Icon(Record("Alone"), 1), Unzip(aloneJar, "icons/one.png"));
    EXPECT_EQ(Icon(Record("Bare"), 0), "<none>");
    EXPECT_EQ(Icon(Record("Bare"), 1), "<none>");
}

TEST_F(ManagerStore, CategoriesCountsAndLookups)
{
    // Two suites share the vendor and two share the name, so a lookup that compared only one of
    // the two fields would find the wrong suite.
    Install({ "First", "Alpha", "", { "" } });
    Install({ "Second", "Alpha", "", { "" } });
    Install({ "Second", "Beta", "", { "" } });
    // Category mode: the manager makes the table of named categories afresh, and the list runs
    // by category from the last one down.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AppCategory", 1, 1);
    for (const auto& entry : fs::recursive_directory_iterator(m_root.Path()))
        if (entry.path().filename() == "category.dat")
            fs::remove(entry.path());
    Start();
    ASSERT_EQ(cQzmsList::Suites().size(), 3u);
    // Walks the loaded list itself instead of calling FindSuiteByNameVendor(), which is under test
    // further down. A pair that is not there gives -1.
    auto idOf = [](const char* name, const char* vendor) {
        for (const SuiteRecord& r : cQzmsList::Suites())
            if (std::string(r.name) == name && std::string(r.vendor) == vendor)
                return r.suiteId;
        return -1;
    };
    // First goes to category 3, which the list shows before category 2; the Beta suite
    // refuses deletion.
    ASSERT_EQ(qzms_setSuiteCategory(idOf("First", "Alpha"), 3), 0);
    ASSERT_EQ(qzms_setSuiteCategory(idOf("Second", "Alpha"), 2), 0);
    // The record is read whole before two of its fields are changed, because
    // qzms_idx_updateSuite() is handed a complete record and the other fields have to keep their
    // values.
    SuiteRecord beta {};
    ASSERT_EQ(qzms_getSuiteInfo(idOf("Second", "Beta"), &beta), 0);
    beta.category = 2;
    beta.deletionRefused = 1;
    {
        // The index is changed under the store lock and committed, and the inner block ends the
        // lock's life before Update() is called.
        QzmsStoreLock lock;
        ASSERT_EQ(qzms_idx_updateSuite(&beta, beta.suiteId), 0);
        ASSERT_TRUE(lock.Commit());
    }
    // The categories and the flag were changed through the store calls, so the list has to be
    // refreshed before its order and counts mean anything. First is then at position 0 and the two
    // suites of category 2 are at 1 and 2.
    cQzmsList::Update();
    ASSERT_EQ(cQzmsList::Suites().size(), 3u);
    ASSERT_EQ(cQzmsList::Suites()[0].category, 3);
    const SuiteRecord third = beta;

    SuiteRecord found {};
    ASSERT_EQ(cQzmsList::GetRecordInCategory(2, 0, &found), 1);
    EXPECT_EQ(found.suiteId, cQzmsList::Suites()[1].suiteId)
        << "the first of category 2, not the first of the list";
    // Positions count from 0 within the category. Category 2 holds two suites, so position 2 is
    // one past its end, while category -1 stands for the whole list of three, where position 2 is
    // the last suite.
    EXPECT_EQ(cQzmsList::GetRecordInCategory(2, 2, &found), 0);
    EXPECT_EQ(cQzmsList::GetRecordInCategory(-1, 2, &found), 1);
    // Of the three suites the Beta one refuses deletion, which leaves 2 in the whole list.
    // Category 2 holds both suites named Second, and only the Alpha one of them counts, hence 1.
    EXPECT_EQ(cQzmsList::CountDeletable(), 2);
    EXPECT_EQ(cQzmsList::CountDeletableInCategory(2), 1);
    EXPECT_EQ(cQzmsList::CountDeletableInCategory(-1), 2);
    // Valid positions are 0 to 2, so -1 and 3 are the nearest ones outside the list at either end.
    EXPECT_EQ(cQzmsList::GetSuiteId(-1), -1);
    EXPECT_EQ(cQzmsList::GetSuiteId(3), -1);
    EXPECT_EQ(cQzmsList::GetSuiteId(0), cQzmsList::Suites()[0].suiteId);
    EXPECT_EQ(cQzmsList::GetSuiteInfo(third.suiteId, &found), 1);
    EXPECT_EQ(found.deletionRefused, 1);
    EXPECT_EQ(cQzmsList::GetSuiteInfo(9999, &found), 0);

    // Names and vendors byte for byte, as the store keeps them.
    EXPECT_EQ(cQzmsList::GetSuiteId(FindSuiteByNameVendor("Second", "Beta")), beta.suiteId);
    EXPECT_GE(FindSuiteByNameVendor("Second", "Alpha"), 0);
    EXPECT_NE(FindSuiteByNameVendor("Second", "Alpha"), FindSuiteByNameVendor("Second", "Beta"));
    // Differs from the stored name only in the case of one letter, and must still not match.
    EXPECT_EQ(FindSuiteByNameVendor("second", "Beta"), -1);
    // Both the name and the vendor exist in the store, but not in the same suite.
    EXPECT_EQ(FindSuiteByNameVendor("First", "Beta"), -1);

    std::u16string domain;
    // The domain id is the return value, and the name to display goes into the string.
    EXPECT_EQ(cQzmsList::GetDomainName(&found, &domain), found.domainId);
    EXPECT_FALSE(domain.empty());

    // The test shuts the list down itself, so the fixture's started mark is cleared to match.
    EXPECT_EQ(cQzmsList::Uninit(), 1);
    m_started = false;
    EXPECT_TRUE(cQzmsList::Suites().empty());
}

// ---- pictures

namespace {

// A PNG made by ImageMagick at test time.
std::string MakePng(const TestDeviceRoot& root, const std::vector<std::string>& arguments)
{
    // Each call writes to this one path, so a later picture overwrites the earlier file. Callers
    // keep the returned bytes, not the path.
    const std::string path = root.Path() + "/picture.png";
    std::vector<std::string> command { "convert" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(path);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed convert is
    // recorded here and the function goes on to read the file.
    EXPECT_EQ(RunCommand(command).exitCode, 0);
    return ReadBytes(path);
}

// Reads one pixel by selecting the bitmap into a temporary memory DC. The bitmap must not be
// selected into another DC at the time, and it stays the caller's to delete.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    // The old object goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC and the callers delete theirs soon after.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return c;
}

// The structure starts zeroed, so a handle that GetObjectW() rejects, such as null, shows up as 0
// x 0.
SIZE SizeOf(HBITMAP bitmap)
{
    BITMAP b {};
    GetObjectW(bitmap, sizeof b, &b);
    return { b.bmWidth, b.bmHeight };
}

// Decoding needs no installed suites and no started manager, so this fixture only prepares an
// empty device root, which also gives the PNG files a place to be written.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::win::PrepareDeviceRoot({})); }
    TestDeviceRoot m_root;
};

} // namespace

TEST_F(Pictures, BitmapsOfAWantedSize)
{
    const std::string red = MakePng(m_root, { "-size", "100x50", "xc:#FF0000" });
    CVOImage image;
    ASSERT_EQ(image.LoadFromBuffer(nullptr, red.data(), static_cast<int>(red.size())), 1);
    EXPECT_EQ(image.GetWidth(), 100);
    EXPECT_EQ(image.GetHeight(), 50);

    // The 100x50 picture keeps its size and is centred: left is (240 - 100) / 2 = 70 and top is
    // (320 - 50) / 2 = 135, so its last pixel is (169, 184). The checks take both of those corners
    // and the white pixels directly beside or above them.
    HBITMAP centred
        = image.CreateBitmap(kVOImageNoSize, kVOImageNoSize, 240, 320, RGB(255, 255, 255));
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(SizeOf(centred).cx, 240);
    EXPECT_EQ(SizeOf(centred).cy, 320);
    EXPECT_EQ(PixelOf(centred, 70, 135), RGB(255, 0, 0)) << "the image's corner at (70, 135)";
    EXPECT_EQ(PixelOf(centred, 169, 184), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(centred, 69, 135), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(centred, 170, 184), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(centred, 70, 134), RGB(255, 255, 255));
    DeleteObject(centred);

    // Here the 100x50 picture becomes a 100x100 bitmap and is stretched, not padded: with padding,
    // the blue background would show at one or both of the corners checked.
    HBITMAP square
        = image.CreateBitmap(kVOImageNoSize, 50, kVOImageNoSize, kVOImageNoSize, RGB(0, 0, 255));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(SizeOf(square).cx, 100);
    EXPECT_EQ(SizeOf(square).cy, 100);
    EXPECT_EQ(PixelOf(square, 0, 0), RGB(255, 0, 0)) << "stretched over the whole square";
    EXPECT_EQ(PixelOf(square, 99, 99), RGB(255, 0, 0));
    DeleteObject(square);

    // A second picture replaces the first.
    const std::string small = MakePng(m_root, { "-size", "7x3", "xc:#00FF00" });
    ASSERT_EQ(image.LoadFromBuffer(nullptr, small.data(), static_cast<int>(small.size())), 1);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 3);
}

// Decodes each file twice, once with libpng's simplified reader as the reference and once through
// the imaging factory, and compares the two results channel by channel.
TEST_F(Pictures, PngPixelsThroughTheFactoryEqualLibpngs)
{
    // The last string of each kind is the output format prefix, which is joined to the path, as in
    // "PNG8:" followed by the file name. The strings before it are passed to convert as they are.
    // The kinds cover alpha, a palette, 16-bit grey and interlacing.
    const std::vector<std::vector<std::string>> kinds = {
        { "-size", "17x11", "gradient:#FF000080-#0000FFFF", "PNG32:" },
        { "-seed", "3", "-size", "9x13", "plasma:fractal", "-colors", "7", "PNG8:" },
        { "-size", "10x10", "gradient:", "-depth", "16", "-colorspace", "Gray", "PNG:" },
        { "-size", "31x7", "pattern:checkerboard", "-interlace", "PNG", "PNG24:" },
    };
    // The index matters because the tolerance belongs to the third kind by position. A kind
    // inserted before it would move the 16-bit case away from its tolerance.
    for (size_t k = 0; k < kinds.size(); ++k) {
        const auto& kind = kinds[k];
        // 16-bit samples: libpng's simplified reader rounds them to 8 bits, the handset's
        // decoder takes the high byte.
        const int tolerance = k == 2 ? 1 : 0;
        std::vector<std::string> arguments(kind.begin(), kind.end() - 1);
        const std::string path = m_root.Path() + "/kind.png";
        std::vector<std::string> command { "convert" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(kind.back() + path);
        ASSERT_EQ(RunCommand(command).exitCode, 0);
        const std::string bytes = ReadBytes(path);

        png_image reference {};
        // libpng refuses the structure unless the version is filled in before the read begins, and
        // it wants the other fields zero.
        reference.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&reference, bytes.data(), bytes.size()));
        reference.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory order on little-endian
        // The size is known only after the header has been read. The row stride of 0 passed below
        // means rows packed without padding, so a pixel is found at y * width + x.
        std::vector<uint32_t> expected(size_t(reference.width) * reference.height);
        ASSERT_TRUE(png_image_finish_read(&reference, nullptr, expected.data(), 0, nullptr));

        Ams_RegisterImageCodecs();
        IImagingFactory* factory = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                      IID_IImagingFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
        IImage* image = nullptr;
        // With BufferDisposalFlagNone the factory does not take over the memory, so the bytes have
        // to outlive the image. They do, as the image is released before this pass of the loop
        // ends.
        ASSERT_EQ(factory->CreateImageFromBuffer(
                      bytes.data(), UINT(bytes.size()), BufferDisposalFlagNone, &image),
            S_OK)
            << kind.back();
        IBitmapImage* bitmap = nullptr;
        // Width and height of 0 ask for the picture's own size, which is checked against libpng's
        // below. The pixel format is the reference's, so whole words can be compared.
        ASSERT_EQ(factory->CreateBitmapFromImage(
                      image, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &bitmap),
            S_OK);
        BitmapData data {};
        ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
        ASSERT_EQ(data.Width, reference.width);
        ASSERT_EQ(data.Height, reference.height);
        // Wrong channels are counted and reported once for each kind, so a broken decoder does not
        // flood the log with a failure for each pixel.
        int wrong = 0;
        for (UINT y = 0; y < data.Height; ++y) {
            // Stride is a signed count of bytes and may be negative in a bottom-up bitmap, so the
            // offset is worked out on a byte pointer and in a signed type. With the unsigned y
            // alone, a negative stride would wrap.
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride);
            for (UINT x = 0; x < data.Width; ++x) {
                const uint32_t a = row[x], b = expected[size_t(y) * data.Width + x];
                // The four channels are compared one at a time, so that a small difference in one
                // cannot carry into its neighbour. 0x80 against 0x7F gives 1, which passes for the
                // 16-bit kind and counts as wrong for the others.
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
                    wrong += d > tolerance || d < -tolerance ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << kind.back();
        bitmap->UnlockBits(&data);
        bitmap->Release();
        image->Release();
        factory->Release();
        png_image_free(&reference);
    }
}

// Both a PNG with impossible dimensions and plain text must be refused at loading, and the image
// must then hold nothing to make a bitmap from.
TEST_F(Pictures, AnOversizedOrUndecodablePictureGivesNoBitmap)
{
    // A header that claims 100000 x 100000 pixels, with a good CRC, and nothing more.
    std::string png = MakePng(m_root, { "-size", "4x4", "xc:#123456" });
    // A PNG opens with an 8-byte signature and the IHDR chunk of 25 bytes: 4 of length, 4 of type,
    // 13 of data and 4 of CRC. The edits below all fall within these 33 bytes.
    ASSERT_GT(png.size(), 33u);
    // 100000 is 0x000186A0, stored with the most significant byte first as PNG requires.
    const unsigned char side[4] = { 0x00, 0x01, 0x86, 0xA0 };
    // The IHDR data begins at 8 + 4 + 4 = 16, with the width in its first four bytes and the
    // height in the next four.
    png.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    png.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    // A chunk's CRC covers its type and data but not its length, so it runs from offset 12 over 4
    // + 13 = 17 bytes.
    const uint32_t crc
        = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    const unsigned char crcBytes[4]
        = { static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
              static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc) };
    // The CRC follows the data, at 12 + 17 = 29. If it were left stale, the picture could be
    // refused for its checksum and the size would go untested.
    png.replace(29, 4, reinterpret_cast<const char*>(crcBytes), 4);
    CVOImage image;
    EXPECT_EQ(image.LoadFromBuffer(nullptr, png.data(), static_cast<int>(png.size())), 0);
    EXPECT_FALSE(image.IsLoaded());
    const std::string text = "not a picture";
    EXPECT_EQ(image.LoadFromBuffer(nullptr, text.data(), static_cast<int>(text.size())), 0);
    // No load has succeeded on this object, so even a valid target size gives no bitmap.
    EXPECT_EQ(image.CreateBitmap(kVOImageNoSize, kVOImageNoSize, 10, 10, 0), nullptr);
}

// ---- list controls

namespace {

// The WM_COMMAND parameters the parent window received, in order. It is a global because a window
// procedure carries no test object. SetUp() empties it, and the tests empty it between steps.
std::vector<std::pair<WPARAM, LPARAM>> g_commands;

// Notes commands and then leaves them, like the other messages, to the default handling, so the
// parent behaves as an ordinary window.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back({ wParam, lParam });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Adds a visible parent window to the manager's store. The lists are its children, and what they
// report to their parent can be read back through Commands().
class ListControls : public ManagerStore {
protected:
    void SetUp() override
    {
        ManagerStore::SetUp();
        g_commands.clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"AmsListParent";
        RegisterClassW(&wc);
        m_parent = CreateWindowExW(0, u"AmsListParent", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override
    {
        // Destroying the parent takes the child lists with it, and a window class can be
        // unregistered only when no window of it is left. The controls are locals of the test
        // body, so they are already gone by now.
        DestroyWindow(m_parent);
        UnregisterClassW(u"AmsListParent", nullptr);
        ManagerStore::TearDown();
    }

    // Makes a plain list view with one column across its full width. The rows carry fixed text and
    // do not come from the store, so a test can have more rows than there are suites.
    HWND MakeList(int rows)
    {
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"",
            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                | LVS_NOCOLUMNHEADER,
            0, 0, 240, 300, m_parent, nullptr, nullptr, nullptr);
        LVCOLUMNW column {};
        column.mask = LVCF_WIDTH;
        column.cx = 240;
        SendMessageW(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
        for (int i = 0; i < rows; ++i) {
            LVITEMW item {};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = const_cast<LPWSTR>(u"row");
            SendMessageW(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
        return list;
    }

    // A search that starts at -1 includes row 0. The result is the selected row, or -1 when there
    // is none.
    static int Selected(HWND list)
    {
        return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    }

    // Gives the middle of a row in the list's client coordinates, packed the way mouse messages
    // carry a position. LVM_GETITEMRECT reads the wanted part from the left field and then
    // overwrites the whole rectangle.
    static LPARAM PointOfRow(HWND list, int row)
    {
        RECT r { LVIR_BOUNDS, 0, 0, 0 };
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The commands the parent got once the posted ones have arrived.
    std::vector<WPARAM> Commands()
    {
        MSG msg;
        // The null window filter takes messages for all windows of this thread. The log itself is
        // not emptied, so a test clears g_commands before it compares the next step.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::vector<WPARAM> out;
        for (const auto& [command, from] : g_commands)
            out.push_back(command);
        return out;
    }

    HWND m_parent = nullptr;
};

} // namespace

// Input is sent straight to the subclassed window, so the selection can be checked at once, while
// commands are collected by Commands(), which empties the message queue first.
TEST_F(ListControls, KeysWrapRoundAndTapsRunOrOnlySelect)
{
    Install({ "One", "Tests", "", { "" } });
    Start();
    SuiteListCtrl control(0);
    HWND list = MakeList(3);
    ASSERT_TRUE(control.SubclassWindow(list));

    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(Selected(list), 2) << "up from the first row (none selected counts as row 0)";
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Selected(list), 0) << "down from the last row";
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(control.GetLastSelected(), 1);
    // Moving the selection posts nothing to the parent; only running a row does.
    EXPECT_TRUE(Commands().empty());

    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Commands(), std::vector<WPARAM> { IDOK });
    ASSERT_FALSE(g_commands.empty());
    // The second parameter carries the list's handle, which tells the parent which control the
    // command came from.
    EXPECT_EQ(g_commands[0].second, reinterpret_cast<LPARAM>(list));
    g_commands.clear();

    SendMessageW(list, WM_LBUTTONDOWN, 0, PointOfRow(list, 2));
    EXPECT_EQ(Selected(list), 2);
    EXPECT_EQ(Commands(), std::vector<WPARAM> { IDOK }) << "a tap runs the row";
    g_commands.clear();

    // The queued answer makes the next press count as a tap-and-hold. The press before it had none
    // queued and ran its row.
    platform::shell::QueueGestureAnswer(GN_CONTEXTMENU);
    SendMessageW(list, WM_LBUTTONDOWN, 0, PointOfRow(list, 0));
    EXPECT_EQ(Selected(list), 0);
    EXPECT_TRUE(Commands().empty()) << "tap-and-hold only selects";

    // The point lies inside the list, which is 300 pixels high, but below its three rows.
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 290));
    EXPECT_EQ(Selected(list), 0) << "a tap below the rows changes nothing";
    EXPECT_TRUE(Commands().empty());

    // An empty list takes the keys and does nothing with them.
    SuiteListCtrl emptyControl(0);
    HWND empty = MakeList(0);
    ASSERT_TRUE(emptyControl.SubclassWindow(empty));
    SendMessageW(empty, WM_KEYDOWN, VK_UP, 0);
    SendMessageW(empty, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Selected(empty), -1);
    EXPECT_TRUE(Commands().empty());
}

// The popup menu is scripted: a queued number stands for the user's choice, and the records keep
// which items and flags each menu was shown with.
TEST_F(ListControls, ContextMenusOfTheSuiteAndTheMidletList)
{
    Install({ "Kept", "Tests", "", { "" } });
    Start();
    SuiteRecord kept = cQzmsList::Suites()[0];
    kept.deletionRefused = 1;
    {
        QzmsStoreLock lock;
        ASSERT_EQ(qzms_idx_updateSuite(&kept, kept.suiteId), 0);
        ASSERT_TRUE(lock.Commit());
    }
    cQzmsList::Update();

    SuiteListCtrl suites(0);
    HWND list = MakeList(1);
    ASSERT_TRUE(suites.SubclassWindow(list));
    // With a single row Down wraps round to row 0, which gives the menu a selected row to act on.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(Selected(list), 0);
    // Menu records pile up, so the check is on the growth in their number.
    const size_t shown = platform::user::PopupMenuRecords().size();
    // The answer is the item's own number, not its place in the menu. Info stands fourth among the
    // items shown but answers to 5, so the numbers do not close up when Delete is left out.
    platform::user::QueuePopupMenuAnswer(5);
    SendMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(50, 10));
    auto records = platform::user::PopupMenuRecords();
    ASSERT_EQ(records.size(), shown + 1);
    EXPECT_EQ(records.back().items,
        (std::vector<std::u16string> {
            u"Launch", u"Rename", u"Permissions", u"Info", u"Settings" }))
        << "no Delete for a protected suite";
    // TPM_RETURNCMD makes the choice the return value of the menu call, so the command the parent
    // sees is one the control posts itself.
    EXPECT_EQ(records.back().flags, TPM_RETURNCMD | TPM_RIGHTALIGN);
    EXPECT_EQ(Commands(), std::vector<WPARAM> { 107 }) << "row 5 is Info";
    g_commands.clear();

    // A control made with 1 offers Launch alone, and choosing it posts the same IDOK as Enter or a
    // tap.
    SuiteListCtrl midlets(1);
    HWND midletList = MakeList(1);
    ASSERT_TRUE(midlets.SubclassWindow(midletList));
    SendMessageW(midletList, WM_KEYDOWN, VK_DOWN, 0);
    platform::user::QueuePopupMenuAnswer(1);
    SendMessageW(midletList, WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    records = platform::user::PopupMenuRecords();
    EXPECT_EQ(records.back().items, std::vector<std::u16string> { u"Launch" });
    EXPECT_EQ(Commands(), std::vector<WPARAM> { IDOK });
    g_commands.clear();

    // The placeholder row of an empty store reads no record: no menu, no command.
    SuiteListCtrl placeholder(0);
    // The store holds one suite and the list two rows. Up from no selection wraps to row 1, which
    // has no suite behind it.
    HWND two = MakeList(2);
    ASSERT_TRUE(placeholder.SubclassWindow(two));
    SendMessageW(two, WM_KEYDOWN, VK_UP, 0);
    ASSERT_EQ(Selected(two), 1);
    const size_t before = platform::user::PopupMenuRecords().size();
    SendMessageW(two, WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(platform::user::PopupMenuRecords().size(), before);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ListControls, ImageListsKeepTheirTwoStandardImages)
{
    Start();
    SuiteListCtrl control(0);
    HWND list = MakeList(0);
    ASSERT_TRUE(control.SubclassWindow(list));
    ASSERT_TRUE(control.CreateImageList());
    HIMAGELIST images = control.GetImageList();
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16) << "\"AmsListIconSize\" 0 gives 16";
    EXPECT_EQ(
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), images);
    // The reset keeps the same image list, so the handle taken above stays good for the counts
    // that follow.
    control.ResetImages();
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    // The bitmap is made from the screen's DC to get the display's colour format; a fresh memory
    // DC would give a monochrome one.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    // AddImage() returns the index of the new image. The two standard ones hold 0 and 1, so the
    // first addition is 2, and adding the same bitmap again makes a separate image 3.
    EXPECT_EQ(control.AddImage(bitmap), 2);
    EXPECT_EQ(control.AddImage(bitmap), 3);
    DeleteObject(bitmap);
    control.ResetImages();
    EXPECT_EQ(ImageList_GetImageCount(images), 2);

    // The MIDlet list: Enter on release and a tap on a row run it.
    MidletListCtrl midlets;
    HWND results = MakeList(2);
    ASSERT_TRUE(midlets.SubclassWindow(results));
    ASSERT_TRUE(midlets.CreateImageList());
    SendMessageW(results, WM_KEYUP, VK_RETURN, 0);
    SendMessageW(results, WM_LBUTTONDOWN, 0, PointOfRow(results, 1));
    EXPECT_EQ(Selected(results), 1);
    // One IDOK comes from the key release and the other from the tap.
    EXPECT_EQ(Commands(), (std::vector<WPARAM> { IDOK, IDOK }));
}
