// The toolkit on the port's real table over a started services core: it starts on the virtual
// screen and the port's fonts, its objects live in the core's movable memory, and a misuse ends
// the VM run through the error slot with the port's log line, leaving nothing for the next run.
// With the bitmap font its components paint the pixels of reference pictures under tests/data
// (MIVREL_TOOLKIT_WRITE_REFERENCE=1 writes them anew, to be looked at before they are kept).
#include "graphics/GUIToolKitPortTable.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/VmCore.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginAlert.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginButton.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginCommandMenu.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginConfirm.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginGauge.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginTextBox.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One VM run's port: the core, the virtual screen and the font table.
class PortRun {
public:
    // The order matters. The bitmap backend is chosen before the core and the fonts start, so no
    // font is set up with another one, and the graphics come up before the screen size is read,
    // because the font and alpha-blend parts are started with that size. The destructor undoes
    // these steps backwards.
    PortRun()
    {
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        m_core.emplace();
        kjava_gfx_init();
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        KJFimplFont_Init(screen.width, screen.height);
        KJFimplAlphaBlend_Init(screen.width, screen.height);
        initialize_qm_font();
    }
    // m_core is reset by hand: left to its own destructor, it would go only after this body, when
    // the forced font backend has already been lifted. Passing std::nullopt removes the forced
    // backend, so the choice does not leak into later tests of the same process.
    ~PortRun()
    {
        finalize_qm_font();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
        kjava_gfx_fin();
        m_core.reset();
        platform::gdi::SetFontBackendForTests(std::nullopt);
    }
    // A core can exist without having started, so the tests assert this before they make their
    // first toolkit call.
    bool Started() const { return m_core && m_core->Started(); }

private:
    std::optional<services_core::ServicesCore> m_core;
};

// The exit code when the call left the run, else 0.
template <class F> int LeftRunWith(F call)
{
    // Only RunExit is caught; any other exception goes on to gtest and fails the test. An exit
    // with code 0 would look the same as a normal return, so callers check for a nonzero result.
    try {
        call();
    } catch (const platform::vm::RunExit& exit) {
        return exit.ExitCode();
    }
    return 0;
}

// Two runs follow each other in one process. The first is ended by a misuse and torn down without
// deleting its array or calling QginFinalize; the second must then start with no handles and
// refuse the handle left over from the first.
TEST(QginOnThePort, StartsOnTheVirtualScreenAndEndsTheRunOnMisuse)
{
    platform::testsupport::TestDeviceRoot root;
    // Declared outside the inner block so that the handle's number outlives the first run and can
    // be tried as a stale handle in the second.
    int32_t array = -1;
    {
        PortRun run;
        ASSERT_TRUE(run.Started());
        const GUIToolKitPortTable* port = QmGetGUIToolKitPortTable();
        ASSERT_EQ(QginInitialize(0, nullptr, port), 0);
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        EXPECT_EQ(QginGetScreenWidth(), screen.width);
        EXPECT_EQ(QginGetScreenHeight(), screen.height);
        EXPECT_EQ(QginGetScreenLayoutMode(), screen.screenMode);
        EXPECT_NE(QginGetGraphics(), -1);
        // The toolkit's font handle is the port's font index plus one, so the font with index 0
        // has handle 1.
        EXPECT_EQ(QginGetDefaultFont(), QmFontGetDefaultFont(0)->index + 1);
        EXPECT_GT(QginFontGetHeight(QginGetDefaultFont()), 0);
        array = QginArrayCreate();
        ASSERT_NE(array, -1);
        // Twenty elements hold 0, 3, 6 and so on up to 19 * 3 = 57. Index 19 is therefore the last
        // valid one, and index 20, used below, is the first one past the end.
        for (int32_t i = 0; i < 20; ++i)
            ASSERT_EQ(QginArrayAppend(array, i * 3), 0);
        EXPECT_EQ(QginArrayGetAt(array, 19), 57);
        // What was printed so far is taken and dropped, so the search below sees only the output
        // of the misuse.
        console_recorder::Take();
        EXPECT_NE(LeftRunWith([&] { QginArrayGetAt(array, 20); }), 0);
        EXPECT_NE(
            console_recorder::Take().find("GUIToolKit throws exception 3"), std::string::npos);
    }
    // The first PortRun has been destroyed at the closing brace above, so two cores never exist at
    // the same time. The device root was declared before both runs and outlives them.
    PortRun next;
    ASSERT_TRUE(next.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    EXPECT_EQ(QginHandleCount(), 0);
    // The old number names nothing in this run, so the error is number 4, for a bad handle, and
    // not the 3 that the bad index gave above.
    EXPECT_NE(LeftRunWith([&] { QginArrayGetCount(array); }), 0);
    EXPECT_NE(console_recorder::Take().find("GUIToolKit throws exception 4"), std::string::npos);
    // The refused call has not damaged this run: the toolkit still shuts down normally.
    EXPECT_EQ(QginFinalize(), 0);
}

// The screen's top-left corner as 8-bit RGB.
std::vector<png_byte> ScreenRgb(int32_t width, int32_t height)
{
    // Pixels are 16-bit, with 5 bits of red, 6 of green and 5 of blue. Each channel is shifted to
    // the top of its byte and the low bits stay zero, so white, 0xFFFF, becomes 248, 252, 248.
    // Rows are stepped by the screen's own width, not by the width asked for, and the corner asked
    // for must lie within the screen.
    const QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    std::vector<png_byte> rgb;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = screen->pixels[y * screen->width + x];
            rgb.push_back(png_byte((p >> 11) << 3));
            rgb.push_back(png_byte(((p >> 5) & 0x3F) << 2));
            rgb.push_back(png_byte((p & 0x1F) << 3));
        }
    return rgb;
}

bool WritePng(
    const std::string& path, int32_t width, int32_t height, const std::vector<png_byte>& rgb)
{
    // libpng's simplified interface needs a zeroed structure with its version set. The row stride
    // of 0 in the write call means tightly packed rows, so rgb must hold width * height * 3 bytes.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Gives an empty vector when the file can't be opened, has another size or fails to decode. The
// caller compares the byte counts, so each of these cases shows up there as a failed assertion.
std::vector<png_byte> ReadPng(const std::string& path, int32_t width, int32_t height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Set after the header has been read, because reading it fills in the file's own format.
    // Asking for RGB makes libpng convert to 3 bytes a pixel, and PNG_IMAGE_SIZE on the next line
    // depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (image.width != png_uint_32(width) || image.height != png_uint_32(height)
        || !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    return rgb;
}

// The clip is widened first, since a component painted earlier may have left a narrower one, and
// the fill would then leave old pixels standing.
void ClearScreen(int32_t width, int32_t height)
{
    const int32_t g = QginGetGraphics();
    const QmRect all { 0, 0, width, height };
    QginGraphicsSetClip(g, &all);
    QginGraphicsSetColor(g, 0xFFFFFF);
    QginGraphicsFillRect(g, &all);
}

void ExpectScreen(const char* name, int32_t width, int32_t height);

// Paints the components (already shown) on a white screen and compares the corner with the
// reference picture.
void ExpectPicture(
    const std::vector<int32_t>& components, const char* name, int32_t width, int32_t height)
{
    const int32_t g = QginGetGraphics();
    const QmRect all { 0, 0, width, height };
    ClearScreen(width, height);
    for (int32_t component : components) {
        // The full clip is set again for each component, so that a clip left by the one before
        // can't cut this one off.
        QginGraphicsSetClip(g, &all);
        QginComponentPaint(component, g);
    }
    ExpectScreen(name, width, height);
}

// Compares the screen's corner, as the components left it, with the reference picture.
void ExpectScreen(const char* name, int32_t width, int32_t height)
{
    // The actual picture is written to the temporary directory before anything is compared, so a
    // failing test leaves it there to be looked at. The assertions in this helper end only the
    // helper; the calling test goes on.
    const std::vector<png_byte> actual = ScreenRgb(width, height);
    const std::string out = ::testing::TempDir() + name;
    ASSERT_TRUE(WritePng(out, width, height, actual));
    const std::string reference = std::string(MIVREL_TOOLKIT_TEST_DATA) + "/" + name;
    // The variable only has to exist; its value is not read. The fresh reference is then read back
    // and compared like an old one, which still checks that it was written and can be decoded.
    if (std::getenv("MIVREL_TOOLKIT_WRITE_REFERENCE")) {
        ASSERT_TRUE(WritePng(reference, width, height, actual));
    }
    const std::vector<png_byte> expected = ReadPng(reference, width, height);
    ASSERT_EQ(expected.size(), actual.size()) << reference;
    int32_t differing = 0;
    // Channels are compared at the screen's 5, 6 and 5 bits, so a reference saved with 255 for
    // white matches the screen's 248. Each differing pixel is counted, but only the first five are
    // reported one by one. The position comes from the byte index: with width 60, byte 543 is
    // pixel 181, which is x 1, y 3.
    for (size_t i = 0; i < actual.size(); i += 3)
        if ((expected[i] >> 3 != actual[i] >> 3 || expected[i + 1] >> 2 != actual[i + 1] >> 2
                || expected[i + 2] >> 3 != actual[i + 2] >> 3)
            && differing++ < 5)
            ADD_FAILURE() << "pixel " << (i / 3) % size_t(width) << "," << (i / 3) / size_t(width)
                          << " differs (see " << out << ")";
    EXPECT_EQ(differing, 0);
}

// Showing comes last, when the component already has its place and size.
void Bounds(int32_t component, int32_t x, int32_t y, int32_t width, int32_t height)
{
    QginComponentStoreLocation(component, x, y);
    QginComponentSetSize(component, width, height);
    QginComponentShow(component, QginGetGraphics());
}

int32_t Sink(int32_t, const QginGUIEvent*) { return 1; }

// Each part paints onto a freshly whitened corner, so its picture does not depend on the part
// before. Sizes are derived from the font height h, and the pictures are a little larger than the
// components, so painting just outside the bounds would show up too.
TEST(QginOnThePort, ComponentsPaintTheirReferencePictures)
{
    platform::testsupport::TestDeviceRoot root;
    PortRun run;
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    QginGUIEventSetHandler(Sink);
    const int32_t font = QginGetDefaultFont();
    const int32_t h = QginFontGetHeight(font);

    // A button, raised and then pressed with its focus frame
    const int32_t up = QginButtonCreate(257);
    const int32_t down = QginButtonCreate(257);
    QginButtonSetText(up, u"Send", 4);
    QginButtonSetText(down, u"Send", 4);
    QginComponentSetBackgroundColor(up, 0xFFE0E0E0);
    QginComponentSetBackgroundColor(down, 0xFFE0E0E0);
    // The buttons cover x 4 to 63 and 72 to 131, which leaves a 4 px margin on both sides of the
    // 136 px picture. The height works the same way: 4 above, h + 8 for the button, 4 below.
    Bounds(up, 4, 4, 60, h + 8);
    Bounds(down, 72, 4, 60, h + 8);
    QginComponentStoreState(down, 3);
    QginButtonSetPressed(down, 1);
    ExpectPicture({ up, down }, "button.png", 136, h + 16);

    // A title wider than its box over its separator
    const int32_t title = QginTitleCreate(257);
    const std::u16string heading = u"Inbox: 12 new messages";
    QginTitleSetText(title, heading.data(), int32_t(heading.size()));
    QginComponentSetForegroundColor(title, 0xFF000080);
    Bounds(title, 2, 2, 90, h + 3);
    ExpectPicture({ title }, "title.png", 96, h + 8);

    // A label two and a half lines tall: three lines, the last cut
    const int32_t label = QginLabelCreate(257);
    const std::u16string text = u"The quick brown fox jumps over the lazy dog again and again";
    QginLabelSetText(label, text.data(), int32_t(text.size()));
    QginComponentSetBackgroundColor(label, 0xFFFFFFC0);
    // Multiplied before dividing, so that the half line is kept: a height of 12 gives 30 px, an
    // odd one such as 13 gives 32.
    Bounds(label, 2, 2, 80, h * 5 / 2);
    ExpectPicture({ label }, "label.png", 88, h * 3);

    // Gauges at 1, 999 and 1000 of 1000 on a 50 px bar, the last focused
    std::vector<int32_t> gauges;
    // The values lie right at the ends of the bar: of 50 px, 1 in 1000 is 0.05 px and 999 in 1000
    // is 49.95 px. The pictures thus pin how both are rounded, next to a bar that is really full.
    for (int32_t value : { 1, 999, 1000 }) {
        const int32_t gauge = QginGaugeCreate(257);
        QginGaugeSetMaxValue(gauge, 1000);
        QginGaugeSetValue(gauge, value);
        QginComponentSetForegroundColor(gauge, 0xFF008000);
        // The row comes from the number of gauges stored so far, so push_back must follow: the
        // tops are 2, 20 and 38, with 2 px between the 16 px bars.
        Bounds(gauge, 2, 2 + int32_t(gauges.size()) * 18, 54, 16);
        gauges.push_back(gauge);
    }
    QginComponentStoreState(gauges.back(), 2);
    ExpectPicture(gauges, "gauge.png", 60, 58);

    for (int32_t gauge : gauges)
        QginGaugeDelete(gauge);
    QginLabelDelete(label);
    QginTitleDelete(title);
    QginButtonDelete(down);
    QginButtonDelete(up);
    // Counted before QginFinalize, so it proves that the deletions themselves released the
    // handles, including those of objects the components made for their own use.
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_EQ(QginFinalize(), 0);
}

// Items with texts at the given rows of a group.
void AddItems(int32_t group, const std::vector<std::u16string>& texts)
{
    // Items are appended: the size before the insertion is the new item's index. The item has to
    // be inserted before its text can be set at that index.
    for (const std::u16string& text : texts) {
        const int32_t index = QginListGetSize(group);
        QginListInsertItem(group, index);
        QginListSetText(group, index, text.data(), int32_t(text.size()));
    }
}

TEST(QginOnThePort, ChoiceGroupsPaintTheirMarksAndFrames)
{
    platform::testsupport::TestDeviceRoot root;
    PortRun run;
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    QginGUIEventSetHandler(Sink);
    const int32_t h = QginFontGetHeight(QginGetDefaultFont());

    // An active check-box group: items 0 and 2 checked, the focus (dotted) on item 1
    const int32_t check = QginCheckBoxCreate(257);
    AddItems(check, { u"Red", u"Green", u"Blue" });
    QginListSetSelected(check, 0, 1);
    QginListSetSelected(check, 2, 1);
    QginComponentStoreLocation(check, 2, 2);
    QginComponentSetSize(check, 70, 3 * h + 6);
    QginListBoxSetFocusedIndex(check, 1);
    QginComponentSetState(check, 3);
    QginComponentShow(check, QginGetGraphics());

    // A focused radio-button group whose four items overflow: the scroll bar shows
    const int32_t radio = QginRadioButtonCreate(257);
    AddItems(radio, { u"One", u"Two", u"Three", u"Four" });
    QginListSetSelected(radio, 1, 1);
    QginComponentStoreLocation(radio, 76, 2);
    // Room for about two rows of text where the group has four items, while the check-box group
    // above gets three rows for its three.
    QginComponentSetSize(radio, 70, 2 * h + 6);
    QginComponentSetState(radio, 2);
    QginComponentShow(radio, QginGetGraphics());
    ASSERT_EQ(QginListBoxIsScrollBarShown(radio), 1);
    ExpectPicture({ check, radio }, "choice.png", 150, 3 * h + 10);

    QginRadioButtonDelete(radio);
    QginCheckBoxDelete(check);
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_EQ(QginFinalize(), 0);
}

// The screen request Java would answer.
QginGUIEvent g_request {};
int32_t g_requestResponse = 0;
// The event is copied, because the test answers it only after this handler has returned. The
// response number is kept with it, since QginGUIEventRespond needs both. A later request
// overwrites an earlier one.
int32_t RequestSink(int32_t response, const QginGUIEvent* event)
{
    if (event->id == QG_GUI_EVT_REQUEST_SCREEN) {
        g_request = *event;
        g_requestResponse = response;
    }
    return 1;
}

TEST(QginOnThePort, ModalComponentsPaintThemselvesOverTheScreen)
{
    platform::testsupport::TestDeviceRoot root;
    PortRun run;
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    QginGUIEventSetHandler(RequestSink);
    const int32_t h = QginFontGetHeight(QginGetDefaultFont());

    // A closed pop-up list showing its selection beside the arrow, and an open one whose
    // pop-up, painted straight to the screen, highlights the selected item
    const int32_t closed = QginPopUpListCreate(257);
    const int32_t open = QginPopUpListCreate(257);
    for (int32_t list : { closed, open }) {
        AddItems(list, { u"Red", u"Green", u"Blue", u"Cyan" });
        QginListSetSelected(list, 1, 1);
        QginComponentSetSize(list, 70, h + 6);
    }
    Bounds(closed, 4, 4, 70, h + 6);
    Bounds(open, 80, 4, 70, h + 6);
    // ExpectPicture can't be used here: it would whiten the screen and wipe out the pop-up, which
    // is painted when the list opens and not by QginComponentPaint.
    ClearScreen(160, 4 * h + 14);
    QginComponentPaint(closed, QginGetGraphics());
    // State 3 does not open the pop-up yet; it raises a screen request, which RequestSink keeps.
    // The list opens when the test answers that request below.
    QginComponentSetState(open, 3);
    ASSERT_EQ(g_request.component, open);
    QginGUIEventRespond(g_requestResponse, &g_request);
    ASSERT_EQ(QginPopUpListIsOpen(open), 1);
    ExpectScreen("popup.png", 160, 4 * h + 14);
    QginComponentSetState(open, 2);
    QginGUIEventSetHandler(RequestSink);

    // The command menu of three commands, shown: it paints itself at once
    const int32_t menu = QginCommandMenuCreate(257);
    AddItems(menu, { u"Open", u"Save as", u"Quit" });
    QginComponentSetBackgroundColor(menu, 0xFFFFFFFF);
    QginComponentSetState(menu, 2);
    // The screen must be cleared before the menu is shown, because showing it is what paints it.
    ClearScreen(240, 6 * h + 8);
    QginComponentShow(menu, QginGetGraphics());
    ExpectScreen("menu.png", 240, 6 * h + 8);
    QginComponentHide(menu);

    // An alert with a title and a message that overflows, scrolled down one step
    const int32_t alert = QginAlertCreate(257);
    QginAlertSetTitle(alert, u"Warning", 7);
    const std::u16string message
        = u"The battery is low. Connect the charger now or the phone will switch off soon.";
    QginAlertSetMessage(alert, message.data(), int32_t(message.size()));
    QginComponentSetBackgroundColor(alert, 0xFFFFFFE0);
    Bounds(alert, 2, 2, 100, 4 * h);
    QginComponentSetState(alert, 2);
    ASSERT_EQ(QginAlertIsScrollBarVisible(alert), 1);
    // One key event with index 19 leaves the view 12 px down. It is sent in state 2, after the
    // check that the message does overflow.
    QginKeyEvent down { alert, 3, 19, 0 };
    QginComponentProcessKeyEvent(&down);
    ASSERT_EQ(QginAlertGetViewY(alert), 12);
    ExpectPicture({ alert }, "alert.png", 106, 4 * h + 4);

    QginAlertDelete(alert);
    QginCommandMenuDelete(menu);
    QginPopUpListDelete(open);
    QginPopUpListDelete(closed);
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_EQ(QginFinalize(), 0);
}

// The password box starts at 2 * h + 12, 3 px below the end of the plain one. The date and the
// texts are fixed, so the pictures do not depend on the clock.
TEST(QginOnThePort, TextBoxesDateFieldsAndConfirmationsPaintTheirPictures)
{
    platform::testsupport::TestDeviceRoot root;
    PortRun run;
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
    QginGUIEventSetHandler(Sink);
    const int32_t h = QginFontGetHeight(QginGetDefaultFont());

    // A focused text box whose text overflows (the scroll bar shows), and a password box
    const int32_t plain = QginTextBoxCreate(265);
    const std::u16string text = u"Meet me at the station at noon, by the clock tower";
    QginTextInputSetText(plain, text.data(), int32_t(text.size()));
    Bounds(plain, 2, 2, 96, 2 * h + 7);
    QginComponentSetState(plain, 2);
    const int32_t password = QginTextBoxCreate(265);
    QginTextInputSetText(password, u"secret", 6);
    QginTextInputSetPassword(password, 1);
    Bounds(password, 2, 2 * h + 12, 96, h + 7);
    // The need for a bar is worked out while painting: although text and size are set and the box
    // is shown, the bar is still absent here and present after the picture.
    ASSERT_EQ(QginTextBoxIsScrollBarVisible(plain), 0);
    ExpectPicture({ plain, password }, "textbox.png", 100, 3 * h + 22);
    ASSERT_EQ(QginTextBoxIsScrollBarVisible(plain), 1);

    // An active date field showing date and time, the time line focused
    const int32_t date = QginDateFieldCreate(268);
    QginDateFieldSetInputMode(date, 3);
    QginDateFieldSetTime(date, 2026, 11, 27, 14, 5);
    QginComponentSetBackgroundColor(date, 0xFFFFFFFF);
    Bounds(date, 2, 2, 116, 2 * h + 4);
    QginComponentSetState(date, 2);
    QginDateFieldSetFocus(date, 2);
    ExpectPicture({ date }, "datefield.png", 120, 2 * h + 8);

    // A confirmation asking for a session or a one-shot grant, the one-shot preselected
    const int32_t dialog = QginConfirmCreate(kQginConfirmAppType);
    const std::u16string choices[6] = { u"Always", u"This session", u"Not this session",
        u"Just this once", u"Not now", u"Never" };
    // The choices are numbered from 1 to 6, hence i + 1. All six get a text, though the dialog
    // offers only the modes set below.
    for (int32_t i = 0; i < 6; ++i)
        QginConfirmSetTextChoice(dialog, i + 1, choices[i].data(), int32_t(choices[i].size()));
    QginConfirmSetTextOk(dialog, u"OK", 2);
    const std::u16string message = u"Let the game use the network?";
    QginConfirmSetMessage(dialog, message.data(), int32_t(message.size()));
    // The modes are bits: 2 | 4 offers two of them, and the initial mode, 4, is one of the two.
    QginConfirmSetInteractionModes(dialog, 2 | 4);
    QginConfirmSetInitialInteractionMode(dialog, 4);
    QginConfirmSetBackgroundColor(dialog, 0xFFF0F0F0);
    QginConfirmSetForegroundColor(dialog, 0xFF000000);
    Bounds(dialog, 0, 0, 120, 8 * h);
    QginComponentSetState(dialog, 2);
    ExpectPicture({ dialog }, "confirm.png", 120, 8 * h);

    QginConfirmDelete(dialog);
    QginDateFieldDelete(date);
    QginTextBoxDelete(password);
    QginTextBoxDelete(plain);
    EXPECT_EQ(QginHandleCount(), 0);
    EXPECT_EQ(QginFinalize(), 0);
}

} // namespace
