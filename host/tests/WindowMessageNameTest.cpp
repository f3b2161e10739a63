/*
 * Pins down how message numbers turn into names. The first test looks up single numbers and
 * expects either a name or a hex text. The second inspects the table of names for size and for
 * holes. The third shows that the hex text lives in shared storage, so a caller must use or copy
 * it before asking for another unnamed number.
 */
#include "host/WindowMessageName.h"
#include "platform/user/Messages.h"
#include "platform/win/Utf.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(WindowMessageName, NamesStandardAndPrivateMessagesAndHexForTheRest)
{
    struct Case {
        UINT message;
        const char16_t* name;
    } cases[] = {
        { 0x0007, u"WM_SETFOCUS" }, { 275, u"WM_TIMER" }, { 33025, u"WM_FILECHANGEINFO" },
        { 1124, u"AMS_COMMANDLINE" }, { 1140, u"AMS_CMD_GET_SPECIAL_MODE" },
        { 1174, u"VM_NOTIFY_CREATE_VM_PROCESS" }, { 1186, u"VM_NOTIFY_APPDESTORYED" },
        { 1200, u"VM_COMMAND_LINE" }, { 1215, u"VM_VuskAppWnd_WM_RmiCmd" }, { 0x1234, u"0x1234" },
        { 1141, u"0x0475" }, { 0x12345678, u"0x5678" }, // low 16 bits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(std::u16string(WindowMessageName(c.message)), c.name);
    }
}

TEST(WindowMessageName, TableHoldsBothBlocksWithoutGaps)
{
    const auto& table = WindowMessageTable();
    // 33 + 17 + 42 = 92 entries; both ends of a block count, hence the + 1.
    EXPECT_EQ(table.size(), 33u + (1140 - 1124 + 1) + (1215 - 1174 + 1));
    for (UINT message = 1174; message <= 1215; ++message)
        EXPECT_TRUE(table.count(message)) << message;
}

TEST(WindowMessageName, UnknownNumbersShareOneBuffer)
{
    const char16_t* first = WindowMessageName(0x0401);
    const char16_t* second = WindowMessageName(0x0402);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(second), u"0x0402");
}
