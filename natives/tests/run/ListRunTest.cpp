// A List installed by mivrel-install and started in a real Mivrel_VM, drawn by the toolkit and
// driven by mivrel-screen's keys: an implicit list runs its select command on the element the
// user chose, an exclusive one keeps the one chosen, a multiple one each one toggled. A
// permission check made inside startApp knows it is under the MIDlet's start; an alert of a
// timeout gives way to the displayable after it.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/shell/ShellService.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ListHost : public run_test::HostTest {
protected:
    // Installs the MIDlet (Lists with "Lists-Kind: kind") and starts it.
    void Run(const std::string& kind, const std::string& midlet = "Lists")
    {
        InstallAndStart("Lists",
            "MIDlet-1: Lists, , com.example." + midlet
                + "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n"
                  "Lists-Kind: "
                + kind + "\n",
            MIVREL_LISTS_CLASSES);
    }

    // Presses and releases each key in turn; the first once the MIDlet's window has the focus,
    // which may come after the list is current.
    void Keys(const std::vector<std::string>& keys)
    {
        auto press = [](const std::string& key) {
            return platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "key", key, "press" })
                       .exitCode
                == 0;
        };
        ASSERT_TRUE(platform::testsupport::WaitUntil(
            [&] { return press(keys.front()); }, std::chrono::seconds(30)));
        for (std::size_t i = 1; i < keys.size(); ++i)
            ASSERT_TRUE(press(keys[i])) << keys[i];
    }

    // Starts the list of the kind, presses the keys once it is current and waits for the answer.
    void Choose(const std::string& kind, const std::string& shown,
        const std::vector<std::string>& keys, const std::string& answer,
        const std::string& midlet = "Lists")
    {
        Run(kind, midlet);
        ASSERT_TRUE(Shows(shown)) << Trace();
        Keys(keys);
        EXPECT_TRUE(Shows(answer)) << Trace();
    }
};

// Each on a device of its own: after a host ends, the shell has the focus.
TEST_F(ListHost, AnImplicitListRunsItsSelectCommandOnTheChosenElement)
{
    Choose("implicit", "shown 3 0", { "down", "down", "VK_RETURN" }, "select 2 Blue");
}

TEST_F(ListHost, AnExclusiveListKeepsTheOneChosen)
{
    Choose("exclusive", "shown 3 0", { "down", "VK_RETURN", "VK_TSOFT1" }, "selected 1");
}

TEST_F(ListHost, AMultipleListKeepsEachOneToggled)
{
    Choose("multiple", "shown 3 -1", { "VK_RETURN", "down", "down", "VK_RETURN", "VK_TSOFT1" },
        "flags 1 0 1");
}

TEST_F(ListHost, AnAlertOfATimeoutGivesWayToTheNextDisplayable)
{
    Run("", "Alerts");
    EXPECT_TRUE(Shows("alert shown")) << Trace();
    EXPECT_TRUE(Shows("next shown")) << Trace();
}

TEST_F(ListHost, APermissionCheckInsideStartAppIsOfCallerKindTwo)
{
    Run("", "CallerKind");
    EXPECT_TRUE(Shows("caller kind in startApp 2")) << Trace();
    EXPECT_TRUE(Shows("caller kind in a thread 0")) << Trace();
}

// Typed through the native editor, whose first soft key ends the input; once the text is back
// in the box, the box's own first soft key runs Done. A numeric box takes no letter; a password
// box holds the text typed.
TEST_F(ListHost, TextTypedIntoATextBoxComesBackFromGetString)
{
    struct Case {
        const char* kind;
        std::vector<std::string> typed;
        const char* shown;
        const char* text;
    };
    const Case cases[] = {
        { "any", { "4", "2" }, "textbox shown 0", "text [42] size 2 caret 2" },
        { "numeric", { "1", "A", "2" }, "textbox shown 2", "text [12] size 2 caret 2" },
        { "password", { "7", "8", "9" }, "textbox shown 65536", "text [789] size 3 caret 3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> keys = c.typed;
        keys.push_back("VK_TSOFT1");
        const std::string text = c.text;
        Choose(
            c.kind, c.shown, keys, "typed " + text.substr(text.find("size ") + 5, 1), "TextBoxes");
        Keys({ "VK_TSOFT1" });
        EXPECT_TRUE(Shows(c.text)) << Trace();
        TearDown();
        m_process = {};
        SetUp();
    }
}

TEST_F(ListHost, TextBoxCallsKeepTheConstraintsAndTheMaximum)
{
    Run("", "TextBoxApi");
    ASSERT_TRUE(Shows("api done")) << Trace();
    const std::string out = Trace();
    const char* lines[] = {
        "numeric refuses letters: java.lang.IllegalArgumentException",
        "too long for its maximum: java.lang.IllegalArgumentException",
        "maximum of 0: java.lang.IllegalArgumentException",
        "unknown constraints: java.lang.IllegalArgumentException",
        "numeric text: -12 3",
        "insert refused: java.lang.IllegalArgumentException",
        "insert clamped: -1234",
        "delete: 1234",
        "delete out of range: java.lang.StringIndexOutOfBoundsException",
        "getChars: 1234 4",
        "getChars too small: java.lang.ArrayIndexOutOfBoundsException",
        "setChars: 987",
        "setChars bad range: java.lang.ArrayIndexOutOfBoundsException",
        "setChars null: []",
        "setMaxSize cuts: 4 1234",
        "setString too long: java.lang.IllegalArgumentException",
        "setConstraints clears: [] 65538",
        "decimal: 2.",
        "two points: java.lang.IllegalArgumentException",
        "phone: java.lang.IllegalArgumentException",
        "insert null: java.lang.NullPointerException",
    };
    for (const char* line : lines)
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

// The soft key labelled Menu opens the command menu; down and select, or a digit, choose.
TEST_F(ListHost, ACanvasOfThreeCommandsOpensItsMenuAndRunsTheThird)
{
    Choose("canvas", "menu target shown", { "VK_TSOFT1", "down", "VK_RETURN" }, "command Third",
        "Menus");
}

TEST_F(ListHost, AListOfFiveCommandsKeepsBackOnAKeyAndOffersTheRestInTheMenu)
{
    Choose("list", "menu target shown", { "VK_TSOFT1", "4" }, "command Fourth", "Menus");
    // Once the choice has closed the menu (its event and the keys come by separate queues)
    Keys({ "VK_TSOFT2" });
    EXPECT_TRUE(Shows("command Back")) << Trace();
}

// The ticker's band at the top of the screen changes while the list below it stays.
TEST_F(ListHost, ATickerSharedByTwoDisplayablesMovesAcrossTheShownOne)
{
    Run("", "Tickers");
    ASSERT_TRUE(Shows("ticker shown true")) << Trace();
    EXPECT_TRUE(Shows("null refused, kept: News:")) << Trace();
    const std::string shot = m_dir / "ticker.png";
    // Rows of the device's screen: the status bar above the VM's, the ticker, the title, the
    // list's items
    constexpr int kTickerTop = 28, kTickerBottom = 48, kListTop = 72, kListBottom = 280;
    run_test::Screen first;
    // The first picture once the ticker is drawn: its band holds dark text pixels
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] {
            first = run_test::CaptureDevice(shot);
            if (first.rgb.empty())
                return false;
            for (int y = kTickerTop; y < kTickerBottom; ++y)
                for (int x = 0; x < first.width; ++x)
                    if (first.At(x, y) == 0)
                        return true;
            return false;
        },
        std::chrono::seconds(30)));
    auto band = [](const run_test::Screen& s, int top, int bottom) {
        return std::vector<uint32_t>(
            s.rgb.begin() + top * s.width, s.rgb.begin() + bottom * s.width);
    };
    run_test::Screen next;
    EXPECT_TRUE(platform::testsupport::WaitUntil(
        [&] {
            next = run_test::CaptureDevice(shot);
            return !next.rgb.empty()
                && band(next, kTickerTop, kTickerBottom) != band(first, kTickerTop, kTickerBottom);
        },
        std::chrono::seconds(30)))
        << "the ticker did not move";
    EXPECT_EQ(band(next, kListTop, kListBottom), band(first, kListTop, kListBottom));
}

// A ticker set on a canvas runs in a band across the top: the canvas's area, which it paints
// blue all over, starts below the band and getHeight() is the band's height less; sizeChanged
// tells each change, and the band moves while the canvas's area stays.
TEST_F(ListHost, ATickerOnACanvasRunsAboveTheAreaTheCanvasPaints)
{
    Run("", "TickerCanvas");
    ASSERT_TRUE(Shows("height ")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("size ")) << Trace();
    const std::string shot = m_dir / "ticker.png";
    auto heights = [&] {
        std::vector<int> seen;
        std::istringstream in(Trace());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("height ", 0) == 0 || line.rfind("size ", 0) == 0)
                seen.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
        return seen;
    };
    // height of the whole screen, then the size told and the height with the ticker
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return heights().size() >= 3; }, std::chrono::seconds(30)))
        << Trace();
    const std::vector<int> before = heights();
    const int band = before[0] - before[1];
    ASSERT_GT(band, 0) << Trace();
    EXPECT_EQ(before[2], before[1]);
    auto blueRow = [](const run_test::Screen& s, int y) {
        for (int x = 0; x < s.width; ++x)
            if (s.At(x, y) != 0x0000FF)
                return false;
        return true;
    };
    auto rows = [](const run_test::Screen& s, int top, int bottom) {
        return std::vector<uint32_t>(
            s.rgb.begin() + top * s.width, s.rgb.begin() + bottom * s.width);
    };
    // Once drawn: the canvas's blue rows are as many as its height, and the band right above
    // them holds the ticker's dark text
    run_test::Screen first;
    int top = -1;
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] {
            first = run_test::CaptureDevice(shot);
            if (first.rgb.empty())
                return false;
            top = 0;
            while (top < first.height && !blueRow(first, top))
                ++top;
            int bottom = top;
            while (bottom < first.height && blueRow(first, bottom))
                ++bottom;
            if (top < band || bottom - top != before[1])
                return false;
            for (int y = top - band; y < top; ++y)
                for (int x = 0; x < first.width; ++x)
                    if (first.At(x, y) == 0)
                        return true;
            return false;
        },
        std::chrono::seconds(30)))
        << "no ticker above the canvas's blue area";
    run_test::Screen next;
    EXPECT_TRUE(platform::testsupport::WaitUntil(
        [&] {
            next = run_test::CaptureDevice(shot);
            return !next.rgb.empty() && rows(next, top - band, top) != rows(first, top - band, top);
        },
        std::chrono::seconds(30)))
        << "the ticker did not move";
    EXPECT_EQ(rows(next, top, top + before[1]), rows(first, top, top + before[1]));
    // Taken off: the whole screen is the canvas's again
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return heights().size() >= 5; }, std::chrono::seconds(30)))
        << Trace();
    EXPECT_EQ(
        heights(), (std::vector<int> { before[0], before[1], before[1], before[0], before[0] }));
    // and its blue fills the band the ticker left
    EXPECT_TRUE(platform::testsupport::WaitUntil(
        [&] {
            const run_test::Screen now = run_test::CaptureDevice(shot);
            int y = top - band;
            while (y < now.height && !now.rgb.empty() && blueRow(now, y))
                ++y;
            return y - (top - band) == before[0];
        },
        std::chrono::seconds(30)))
        << "the ticker's band stayed";
}

// The suite's domain leaves a socket to the user: the confirmation dialog asks over the list,
// its OK soft key answers with the chosen interaction mode (at first the domain's, "Allow and
// ask me next time"), and the open goes on or is refused. From the MIDlet's own thread, and
// from its command's callback, whose UI event thread waits while the dialog's thread asks.
TEST_F(ListHost, APermissionPromptAnsweredYesLetsTheOpenGoOn)
{
    Run("thread", "Prompts");
    ASSERT_TRUE(Shows("asking")) << Trace();
    Keys({ "VK_TSOFT1" });
    EXPECT_TRUE(Shows("open allowed: javax.microedition.io.ConnectionNotFoundException"))
        << Trace();
}

TEST_F(ListHost, APromptAskedFromACommandIsAnsweredYesThenNotNow)
{
    Run("command", "Prompts");
    ASSERT_TRUE(Shows("prompts shown")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("asking")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("open allowed: javax.microedition.io.ConnectionNotFoundException"))
        << Trace();
    // Once the dialog has gone the list's command works again
    Keys({ "VK_TSOFT1" });
    Keys({ "down", "down", "VK_RETURN", "VK_TSOFT1" });
    EXPECT_TRUE(Shows("open refused by the user")) << Trace();
}

} // namespace
