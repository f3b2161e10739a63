// A Form installed by mivrel-install and started in a real Mivrel_VM, its items drawn by the
// toolkit and driven by mivrel-screen's keys: the focus moves between the items that take it,
// each item takes the keys of its kind, and the form's listener hears the user's changes only,
// in the order they were made; an item's command runs at its listener. The calls MIDP answers
// with an exception or a documented value are checked in the same VM.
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
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class FormHost : public run_test::HostTest {
protected:
    // Installs the MIDlet and starts it.
    void Run(const std::string& kind, const std::string& midlet = "Forms", bool bitmapFont = false)
    {
        if (bitmapFont)
            setenv("MIVREL_FONT", "bitmap", 1);
        InstallAndStart("Forms",
            "MIDlet-1: Forms, , com.example." + midlet
                + "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n"
                  "Forms-Kind: "
                + kind + "\n",
            MIVREL_FORMS_CLASSES);
        unsetenv("MIVREL_FONT");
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

    std::vector<std::string> Lines(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> lines;
        std::istringstream in(Trace());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            for (const std::string& prefix : prefixes) {
                if (line.rfind(prefix, 0) == 0) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }

    // Starts the form of the kind, types the keys into the field's editor, closes it, moves on
    // and ends the form.
    void Type(const std::string& kind, std::vector<std::string> keys,
        const std::vector<std::string>& heard)
    {
        Run(kind);
        ASSERT_TRUE(Shows("shown 9")) << Trace();
        keys.insert(keys.begin(), "VK_RETURN");
        keys.push_back("VK_TSOFT1");
        keys.push_back("VK_DOWN");
        keys.push_back("VK_TSOFT1");
        Keys(keys);
        ASSERT_TRUE(Shows("done ")) << Trace();
        EXPECT_EQ(Lines({ "changed ", "done " }), heard) << Trace();
    }
};

// Each on a device of its own: after a host ends, the shell has the focus.
TEST_F(FormHost, TheCallsMidpRefusesThrowItsExceptionsAndTheOthersAnswerItsValues)
{
    Run("", "FormChecks");
    ASSERT_TRUE(Shows("checks done")) << Trace();
    const std::vector<std::string> expected {
        "check 0 IllegalState", // an item of another form
        "check 1 NullPointer",
        "check 2 IndexOutOfBounds",
        "check 3 IndexOutOfBounds",
        "check 4 IllegalArgument", // an implicit choice group
        "check 5 IllegalArgument", // a numeric field of letters
        "check 6 IllegalArgument", // longer than the maximum
        "check 7 IllegalArgument", // constraints 6
        "check 8 none", // a decimal password
        "check 9 StringIndexOutOfBounds",
        "check 10 IllegalState", // a spacer's command
        "check 11 IllegalState", // a spacer's label
        "check 12 IllegalArgument",
        "check 13 IllegalArgument",
        "check 14 IllegalArgument", // a layout bit of no directive
        "check 15 IllegalState", // a state change in no form
        "check 16 IllegalArgument", // an interactive gauge of no range
        "check 17 IllegalArgument", // an indefinite gauge's value 7
        "check 18 IllegalState", // the current item of no form
        "check 19 IllegalArgument",
        "check 20 IllegalArgument", // appearance 3
        "check 21 none", // deleted, the item goes into another form
        "check 22 IllegalArgument", // an interactive indicator
        "check 23 IllegalArgument", // a labelled indicator
        "check 24 IllegalArgument", // an indicator in a form
        "check 25 IllegalState", // an indicator's label
        "check 26 none", // an indicator removed goes into a form
        "order 3 first two three",
        "text eXYllo 6",
        "max 3 eXY",
        "gauge 10 10",
        "radio 1",
        "date null",
    };
    EXPECT_EQ(Lines({ "check ", "order ", "text ", "max ", "gauge ", "radio ", "date " }), expected)
        << Trace();
}

// The focus starts on the field, whose editor opens; down leaves it for the radio buttons, which
// take up and down until their last, and so on down the form. The MIDlet's own settings before
// it is shown are never heard.
TEST_F(FormHost, TheKeysMoveTheFocusDownTheFormAndTheListenerHearsEachChangeInTurn)
{
    Run("", "Forms");
    ASSERT_TRUE(Shows("shown 9")) << Trace();
    Keys({ "VK_DOWN", // to Size, on S
        "VK_DOWN", "VK_DOWN", "VK_RETURN", // L chosen
        "VK_DOWN", "VK_RETURN", // to Extras: A off
        "VK_DOWN", "VK_RETURN", // B on
        "VK_DOWN", "VK_RIGHT", "VK_RIGHT", // to Volume: 7, 8
        "VK_DOWN", "VK_RETURN", // past the spacer to Go: its default command sets S and 3
        "VK_DOWN", "VK_DOWN", "VK_DOWN", // into the pad, inside it once, out to When
        "VK_RETURN", "VK_RIGHT", "VK_TSOFT2", // the date editor: 28 February 2020 on by a day
        "VK_TSOFT1" });
    ASSERT_TRUE(Shows("done ")) << Trace();
    const std::vector<std::string> expected {
        "changed Size 001",
        "changed Extras 00",
        "changed Extras 01",
        "changed Volume 7",
        "changed Volume 8",
        "item Go Go",
        "pad traverse 0",
        "pad traverse 6",
        "pad key -2", // down's press, only when its traversal stayed inside
        "pad traverse 6",
        "pad out",
        "changed When 2020-2-29",
        "done Ann 100 01 3",
    };
    EXPECT_EQ(Lines({ "changed ", "item ", "pad ", "done " }), expected) << Trace();
}

// The field has the focus first: select opens its editor, the typed keys arrive through it, and
// the end key closes it with the text the field's constraints let through. Each kind on a device
// of its own.
TEST_F(FormHost, TextTypedIntoTheFieldsEditorComesBackWhenTheEditorCloses)
{
    Type("", { "B", "O", "B" }, { "changed Name Annbob", "done Annbob 010 10 6" });
}

TEST_F(FormHost, ANumericPasswordFieldTakesOnlyTheDigitsTyped)
{
    Type("numeric", { "A", "1", "B", "2" }, { "changed Name 712", "done 712 010 10 6" });
}

// The link's item command is on a soft key while the link has the focus; its listener takes it
// off and makes the pop-up the current item, whose select opens it and whose choice the
// listener hears; the form's own command stays on the other soft key.
TEST_F(FormHost, AnItemsCommandRunsAtItsListenerAndTheCurrentItemTakesTheFocus)
{
    Run("", "FormCommands");
    ASSERT_TRUE(Shows("shown 0")) << Trace();
    // A soft key pressed before its command is on it does nothing: the test waits for the label
    ASSERT_TRUE(Shows("soft key 401: \"Open\"")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("item Link Open")) << Trace();
    Keys({ "VK_RETURN", "VK_DOWN", "VK_RETURN" });
    // Exit is back on its key once the pop-up has given the screen back
    ASSERT_TRUE(Shows("soft key 402: \"Exit\"", 2)) << Trace();
    Keys({ "VK_TSOFT2" });
    ASSERT_TRUE(Shows("exit ")) << Trace();
    EXPECT_EQ(Lines({ "item ", "changed ", "exit " }),
        (std::vector<std::string> { "item Link Open", "changed Pick 010", "exit Y false" }))
        << Trace();
}

// Down to the last item, the form has scrolled by whole items: the date field at the bottom,
// the column's top gone under the title, the bar's thumb at the end of its track (the reference
// picture, in the bitmap font).
TEST_F(FormHost, ATallFormScrollsTheFocusedItemIntoViewBesideItsBar)
{
    Run("", "Forms", true);
    ASSERT_TRUE(Shows("shown 9")) << Trace();
    Keys(std::vector<std::string>(12, "VK_DOWN"));
    ASSERT_TRUE(Shows("pad out")) << Trace();
    const std::string shot = m_dir / "shot.png";
    const std::string reference
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/natives/tests/data/form-bottom.png";
    run_test::Screen now;
    if (std::getenv("MIVREL_UPDATE_REFERENCE")) {
        run_test::Screen previous;
        platform::testsupport::WaitUntil(
            [&] {
                now = run_test::CaptureDevice(shot);
                const bool still = !now.rgb.empty() && now.rgb == previous.rgb;
                previous = now;
                return still;
            },
            std::chrono::seconds(30));
        std::filesystem::copy_file(
            shot, reference, std::filesystem::copy_options::overwrite_existing);
    }
    run_test::Screen expected;
    ASSERT_TRUE(run_test::ReadPng(reference, expected)) << reference;
    EXPECT_TRUE(platform::testsupport::WaitUntil(
        [&] { return (now = run_test::CaptureDevice(shot)).rgb == expected.rgb; },
        std::chrono::seconds(30)))
        << "the device's screen never equalled " << reference;
}

// Scrolled to the bottom (as in the picture above), a tap on the check box B focuses the group
// and ticks B; the listener hears it.
TEST_F(FormHost, ATapFocusesTheItemItHitsAndHandsItThePen)
{
    Run("", "Forms", true);
    ASSERT_TRUE(Shows("shown 9")) << Trace();
    Keys(std::vector<std::string>(12, "VK_DOWN"));
    ASSERT_TRUE(Shows("pad out")) << Trace();
    ASSERT_EQ(
        platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "tap", "10", "97" }).exitCode, 0);
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("done ")) << Trace();
    EXPECT_EQ(Lines({ "changed ", "done " }),
        (std::vector<std::string> { "changed Extras 11", "done Ann 010 11 6" }))
        << Trace();
}

// Boxes of known sizes on three forms: side by side while they fit, a row break before and after
// as the directives and MIDP 1.0's text field ask, each row aligned as its items say, expanding
// and shrinking boxes sharing a row's room, and each box placed in its row's height.
TEST_F(FormHost, ItemsAreLaidOutInRowsAsTheirDirectivesSay)
{
    Run("", "FormRows");
    ASSERT_TRUE(Shows("form 0")) << Trace();
    ASSERT_TRUE(Shows("at i ")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("at o ")) << Trace();
    Keys({ "VK_TSOFT1" });
    ASSERT_TRUE(Shows("at s ")) << Trace();
    struct Box {
        int x, y, w, h;
    };
    std::map<std::string, Box> at;
    int column = 0;
    for (const std::string& line : Lines({ "at ", "column " })) {
        std::istringstream in(line);
        std::string word, name;
        in >> word;
        if (word == "column") {
            in >> column;
            continue;
        }
        Box box {};
        in >> name >> box.x >> box.y >> box.w >> box.h;
        at[name] = box; // the last place each box was drawn at
    }
    ASSERT_GE(column, 160) << Trace();
    const int w = column;
    // Form 0 from the top of b's row, form 1 from j's: name, x, y, width, height
    const struct {
        const char* name;
        const char* top;
        Box box;
    } expected[] = {
        { "a", "b", { 0, 10, 40, 20 } }, // bottom of the row by default
        { "b", "b", { 40, 0, 40, 30 } }, { "c", "b", { 80, 0, 40, 20 } }, // LAYOUT_TOP
        { "d", "b", { 120, 5, 40, 20 } }, // LAYOUT_VCENTER
        { "e", "b", { w - 40, 30, 40, 20 } }, // NEWLINE_BEFORE and RIGHT
        { "f", "b", { (w - 80) / 2, 50, 40, 20 } }, // CENTER: a row of its own alignment
        { "g", "b", { (w - 80) / 2 + 40, 50, 40, 20 } }, // follows the row's alignment
        { "h", "b", { 0, 70, w - 30, 20 } },
        { "i", "b", { 0, 90, 40, 20 } }, // did not fit beside h
        { "j", "j", { 0, 0, w, 20 } }, // EXPAND alone on its row
        { "k", "j", { 0, 20, w - 40, 20 } }, // SHRINK: from 30 wide, given what l leaves
        { "l", "j", { w - 40, 20, 40, 20 } }, { "m", "j", { 0, 40, 40, 40 } },
        { "n", "j", { 40, 40, 40, 40 } }, // VEXPAND
        { "o", "j", { 80, 40, 40, 40 } }, // VSHRINK: 90 preferred, the row stays 40
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(at.count(e.name) && at.count(e.top)) << e.name << "\n" << Trace();
        const Box& got = at[e.name];
        const int top = at[e.top].y;
        EXPECT_EQ(got.x, e.box.x) << e.name;
        EXPECT_EQ(got.y - top, e.box.y) << e.name;
        EXPECT_EQ(got.w, e.box.w) << e.name;
        EXPECT_EQ(got.h, e.box.h) << e.name;
    }
    // Form 2: the MIDP 1.0 text field has a row of its own between p and q; the LAYOUT_2 one,
    // 60 wide, sits between q and r; "Hi\n" ends the row, so s starts the next one
    EXPECT_EQ(at["p"].x, 0);
    EXPECT_EQ(at["q"].x, 0);
    EXPECT_GT(at["q"].y, at["p"].y + 20);
    EXPECT_EQ(at["r"].x, 100);
    EXPECT_EQ(at["r"].y, at["q"].y);
    EXPECT_EQ(at["s"].x, 0);
    EXPECT_GT(at["s"].y, at["r"].y);
}

} // namespace
