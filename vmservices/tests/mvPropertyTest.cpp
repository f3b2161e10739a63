// Properties and options over the host's port in a device root of its own: the port's answers,
// the defaults behind them, and the answer too large for the buffer.
#include "vmservices/mvProperty.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Runtime.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <string>

namespace services_core {
namespace {

// The members are built before SetUp runs, so the core has already started, or failed to, when it
// is checked there.
class Property : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        // Drops what the start printed, so later takes see only the lines of the test.
        console_recorder::Take();
    }
    static void SetPlatform(const std::u16string& text)
    {
        // Writes the setting the port answers from. Each lookup reads it afresh, so a test can
        // change it between calls.
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"microedition.platform", text, 0);
    }
    // The device root first: making it resets the VM sections the core then starts over.
    platform::testsupport::TestDeviceRoot m_root;
    ServicesCore m_core;
};

TEST_F(Property, PortAnswersFirstAndTheDefaultsStandBehindIt)
{
    // Until the buffer exists the port is not asked and the built-in default answers. The same key
    // gives "en-US" after the calls below.
    EXPECT_STREQ(mvProperty_getUtf8("microedition.locale"), "ja-JP") << "no buffer yet";
    mvProperty_initBuffer();
    mvOption_initBuffer();
    EXPECT_STREQ(mvProperty_getUtf8("microedition.locale"), "en-US");
    EXPECT_STREQ(mvProperty_getUtf8("microedition.configuration"), "CLDC-1.1");
    EXPECT_STREQ(mvProperty_getUtf8("SHIFT_JIS_InternalEncodingName"), "SJIS");
    EXPECT_STREQ(mvProperty_getUtf8("GB2312_InternalEncodingName"), "Euc_Cn");
    EXPECT_EQ(mvProperty_getUtf8("no.such.property"), nullptr);
    // An empty key gives the empty text and a console line, unlike an unknown key, which gives
    // null.
    EXPECT_STREQ(mvProperty_getUtf8(""), "");
    EXPECT_EQ(console_recorder::Take(), "mvProperty_getUtf8: key can't be empty");
    SetPlatform(u"handset-\u00e9");
    EXPECT_STREQ(mvProperty_getUtf8("microedition.platform"), "handset-\xc3\xa9");
    const std::string longKey(300, 'k');
    EXPECT_EQ(mvProperty_getUtf8(longKey.c_str()), nullptr) << "a long key goes to the port too";

    EXPECT_STREQ(mvOption_getDefault("midp_vertical_scroll"), "12");
    EXPECT_STREQ(mvOption_getDefault("midp_screen_background"), "0x00FFFFFF");
    EXPECT_STREQ(mvOption_getDefault("midp20_permissionBlanket"), "Allow and don't ask again");
    // This key is only the beginning of "midp_vertical_scroll", found above.
    EXPECT_EQ(mvOption_getDefault("midp_vertical"), nullptr) << "defaults match whole keys";
    EXPECT_STREQ(mvOption_getUtf8("midp_form_inset_top"), "0");
    EXPECT_STREQ(mvOption_getUtf8(""), "");
    EXPECT_STREQ(mvOption_getUtf8(std::string(400, 'o').c_str()), nullptr)
        << "a key longer than the buffer is cut, not written past it";
}

TEST_F(Property, AnAnswerOf511BytesFitsAnd512EndTheVm)
{
    mvProperty_initBuffer();
    SetPlatform(std::u16string(511, u'p'));
    EXPECT_EQ(std::string(mvProperty_getUtf8("microedition.platform")), std::string(511, 'p'));
    // The limit counts UTF-8 bytes, not characters: 256 characters of two bytes each make 512, one
    // more than fits beside the terminating zero.
    SetPlatform(std::u16string(256, u'\u00e9'));
    console_recorder::Take();
    // The fatal end arrives here as a C++ exception, so a lookup that returns at all is a failure.
    try {
        mvProperty_getUtf8("microedition.platform");
        ADD_FAILURE() << "the VM went on";
    } catch (const platform::vm::RunExit& exit) {
        EXPECT_EQ(exit.ExitCode(), -1);
    }
    // The two messages go to different places: the complaint about the size to the console, the
    // fatal error to the output of the VM.
    EXPECT_EQ(console_recorder::Take(), "QmPropertyGetString() returned too large string.\n");
    EXPECT_EQ(platform::vm::testhooks::VmOutput(), "Fatal error: bufferOverflow\n");
}

} // namespace
} // namespace services_core
