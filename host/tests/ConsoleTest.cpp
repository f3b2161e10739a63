/*
 * Feeds text to the Java and VM consoles one character at a time and compares what comes out in
 * three places: the captured debug output, the trace file and the lines handed to the VM window,
 * which the property stubs collect. The fixture gives each test a device root and a freshly
 * started capture. The exception flags and the collected lines live outside the fixture, so the
 * table test resets both before each case.
 */
#include "wbx/src/kjava/Console.h"

#include "host/VmThreads.h"
#include "host/tests/fakes/PropertyStubs.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/win/Debug.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::testsupport::TestDeviceRoot;

void PutJava(const std::u16string& text)
{
    for (char16_t c : text)
        JavaConsolePutChar(c);
}

void PutVm(const std::u16string& text)
{
    for (char16_t c : text)
        VmConsolePutChar(c);
}

class ConsoleTest : public ::testing::Test {
protected:
    // m_root is constructed before this body runs, so the device root is ready when the capture
    // starts.
    ConsoleTest() { platform::win::StartDebugCapture(); }

    TestDeviceRoot m_root;
};

// The VM line is finished while the Java line is still open after "from ", so it must come out
// first and unmixed; the lone line feed at the end must give an empty line.
TEST_F(ConsoleTest, EachConsoleKeepsItsOwnLineUntilItsLineFeed)
{
    ASSERT_TRUE(RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 0));
    ASSERT_EQ(TraceLog_Init(u"Mivrel_VM.trace.txt", 1), 1);
    platform::win::StartDebugCapture(); // without the file's own first trace
    PutJava(u"from ");
    PutVm(u"[mvStart] vm line\n");
    PutJava(u"java \x00e9\x4e2d\n");
    PutVm(u"\n");
    const std::u16string expected = u"[mvStart] vm line\nfrom java \x00e9\x4e2d\n\n";
    EXPECT_EQ(platform::win::CapturedDebugOutput(), expected);

    TraceLog_Uninit();
    const std::string bytes
        = platform::testsupport::ReadTextFile(m_root.FsPath("Mivrel_VM.trace.txt"));
    // substr(2) throws on fewer than two bytes, so a shorter file has to end the test here.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(platform::testsupport::FromUtf16LeBytes(bytes.substr(2)), expected); // after the BOM
}

TEST_F(ConsoleTest, LongLineIsCutAndItsRestDropped)
{
    // The '!' sits at the last index that is kept, so the expected line is kConsoleLineChars - 1
    // times x and then '!'; the 1000 after it are lost, and "next" shows that the line feed starts
    // a new line.
    std::u16string line(kConsoleLineChars + 1000, u'x');
    line[kConsoleLineChars - 1] = u'!';
    PutVm(line + u"\nnext\n");
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        std::u16string(kConsoleLineChars - 1, u'x') + u"!\nnext\n");
}

TEST_F(ConsoleTest, ExceptionLinesAreHandedToTheVmWindow)
{
    struct Case {
        std::vector<std::u16string> lines;
        std::vector<std::u16string> handed; // in order
        int flags;
    };
    const std::u16string oom = u"Uncaught exception: java.lang.OutOfMemoryError";
    const std::u16string ncdf = u"Uncaught exception: java/lang/NoClassDefFoundError: a/B";
    const std::u16string ise = u"java.lang.IllegalStateException: printed by the MIDlet";
    const std::u16string both
        = u"Uncaught exception: java/lang/OutOfMemoryError in IllegalStateException";
    // A line naming two known errors is handed over twice, once for each flag. The
    // IllegalStateException line sets its flag without the "Uncaught exception: " prefix, while
    // the OutOfMemoryError line without the colon is handed over but sets none.
    const Case cases[] = {
        // Once a flag is set, a later uncaught exception is left to the message of that flag.
        { { oom, u"Uncaught exception: java.lang.Error" }, { oom + u"\n" },
            kConsoleSawOutOfMemoryError },
        { { ncdf }, { ncdf + u"\n" }, kConsoleSawNoClassDefFound },
        { { ise, u"Uncaught exception: java.lang.Error" }, { ise + u"\n" },
            kConsoleSawIllegalStateException },
        { { both }, { both + u"\n", both + u"\n" },
            kConsoleSawOutOfMemoryError | kConsoleSawIllegalStateException },
        { { u"Uncaught exception: java.lang.RuntimeException", u"x.ClassNotFoundException" },
            { u"Uncaught exception: java.lang.RuntimeException\n", u"x.ClassNotFoundException\n" },
            0 },
        { { u"Uncaught exception java.lang.OutOfMemoryError", u"all is well" },
            { u"Uncaught exception java.lang.OutOfMemoryError\n" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines.size()));
        ResetConsoleForTests();
        property_stubs::Reset();
        for (const std::u16string& line : c.lines)
            PutJava(line + u"\n");
        EXPECT_EQ(property_stubs::ExceptionTexts(), c.handed);
        EXPECT_EQ(ConsoleExceptionFlags(), c.flags);
    }

    // The VM window's handler clears the flag it reported; the next uncaught one is handed over.
    ConsoleClearExceptionFlag(kConsoleSawNoClassDefFound);
    property_stubs::Reset();
    PutVm(u"Uncaught exception: java.lang.Error\n");
    EXPECT_EQ(property_stubs::ExceptionTexts(),
        std::vector<std::u16string> { u"Uncaught exception: java.lang.Error\n" });
}

// Outside this mode the first line would set the out-of-memory flag and be handed over; here both
// lines reach the debug output only.
TEST_F(ConsoleTest, TestHarnessModeHandsNothingOver)
{
    SetTckMode(1);
    PutJava(u"Uncaught exception: java.lang.OutOfMemoryError\n");
    PutJava(u"Uncaught exception: java.lang.Error\n");
    EXPECT_TRUE(property_stubs::ExceptionTexts().empty());
    EXPECT_EQ(ConsoleExceptionFlags(), 0);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"Uncaught exception: java.lang.OutOfMemoryError\nUncaught exception: java.lang.Error\n");
}

} // namespace
