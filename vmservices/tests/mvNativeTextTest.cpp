// Java text in the port's native form on a started core: short text in the static buffer, long
// text in pointer memory, and each failure giving the empty text with its log line.
#include "vmservices/mvNativeText.h"

#include "vmservices/mvMemory.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NativeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        console_recorder::Take();
    }
    services_core::ServicesCore m_core;
};

TEST_F(NativeText, AsciiStaysAndEveryOtherCharacterBecomesAQuestionMark)
{
    int32_t length = -1;
    const char* sms = mvCharCodes_unicodeToNative(u"sms", 3, &length);
    EXPECT_STREQ(sms, "sms");
    EXPECT_EQ(length, 3);
    mvMemory_freeUnlessStatic(const_cast<char*>(sms));
    char* e = mvCharCodes_unicodeToNativeAlloc(u"\u00E9t\u00E9", 3, &length);
    EXPECT_STREQ(e, "?t?");
    EXPECT_EQ(length, 3);
    mvMemory_freePointer(e);
}

TEST_F(NativeText, LongTextGetsMemoryOfItsOwnThatIsFreedOnce)
{
    for (int32_t count : { 511, 512 }) {
        const std::u16string text(static_cast<std::size_t>(count), u'x');
        int32_t length = 0;
        char* first = mvCharCodes_unicodeToNative(text.data(), count, &length);
        char* second = mvCharCodes_unicodeToNative(text.data(), count, &length);
        EXPECT_EQ(length, count);
        EXPECT_EQ(std::string(second), std::string(static_cast<std::size_t>(count), 'x'));
        // 511 bytes and the NUL fill the static buffer; one more takes memory of its own
        EXPECT_EQ(first == second, count == 511);
        mvMemory_freeUnlessStatic(first);
        mvMemory_freeUnlessStatic(second);
    }
    EXPECT_EQ(console_recorder::Take(), "") << "no free was refused";
}

TEST_F(NativeText, AFailedConversionGivesTheEmptyTextAndSaysWhy)
{
    // Shift_JIS counts U+0080 as one byte; passed through it takes two, which do not fit
    int32_t length = -1;
    char* text = mvCharCodes_unicode2nativeWithBuffer(
        u"\u0080", 1, &length, mvSjis_unicodeToNative, kMvUtfPass);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
    mvMemory_freeUnlessStatic(text);
    EXPECT_EQ(console_recorder::Take(), "[mvCharCodes_unicode2nativeWithBuffer] trans failed.\n");
    EXPECT_EQ(mvCharCodes_unicode2nativeWithAlloc(
                  nullptr, 1, &length, mvSjis_unicodeToNative, kMvUtfReplace),
        nullptr);
    EXPECT_EQ(console_recorder::Take(), "[mvCharCodes_unicode2nativeWithAlloc] count failed.\n");
}

} // namespace
