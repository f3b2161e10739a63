// The text component's extra check by registered id, and the UTF-8 copies the natives hand to
// the services layer's C-string tables.
#include "natives/mvCharCodes.h"
#include "natives/mvNatives.h"
#include "natives/mvTextCheck.h"

#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace platform::vm;
using TextNatives = services_core::NativeTest;

// The length bounds the loop, so no terminator is needed. Empty text passes, and "12a" fails at
// index 2.
bool DigitsOnly(int32_t, const char16_t* chars, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (chars[i] < u'0' || chars[i] > u'9')
            return false;
    }
    return true;
}

TEST_F(TextNatives, TheExtraCheckRunsTheRegisteredCheckOfItsIdOnly)
{
    WithoutStress();
    mvNatives_registerBindings();
    const vmNativeFunction initialize
        = FindNativeBinding("javax/microedition/lcdui/TextComponent", "nativeInitialize", "()Z");
    const vmNativeFunction check = FindNativeBinding(
        "javax/microedition/lcdui/TextComponent", "nativeExtraCheck", "(ILjava/lang/String;)Z");
    ASSERT_NE(check, nullptr);
    RtClass* cls = LoadClass("javax/microedition/lcdui/TextComponent");
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(InvokeNative(m_thread, initialize, 0, false, 'Z'), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 1u);
    PopWords(m_thread, 1);
    const std::int32_t digits = mvTextCheck_register(DigitsOnly);
    // Ids have to start at 1, because a component whose field holds 0 has no check.
    ASSERT_GE(digits, 1);
    const std::int32_t field = mvNativeMethod_getFieldID("extraChkFunc", "I", ClassRef(cls));

    struct Case {
        std::int32_t id;
        const char16_t* text;
        bool passes;
    };
    // 0 has no check; an id that names none (an address, say) is logged and passes.
    for (const Case& c : { Case { 0, u"abc", true }, Case { digits, u"123", true },
             Case { digits, u"12a", false }, Case { 0x7fff1234, u"abc", true } }) {
        SCOPED_TRACE(c.id);
        const JavaRef component = NewInstance(cls);
        // The id reaches the native through the component's field and not as an argument, so each
        // row sets it on a new instance.
        mvNativeMethod_setIntField(field, component, c.id);
        PushRef(m_thread, component);
        PushInt(m_thread, 0);
        PushRef(m_thread, testhooks::MakeString(c.text));
        // The count of 2 covers the int and the String. The component pushed below them is the
        // receiver, which the true flag announces.
        ASSERT_EQ(InvokeNative(m_thread, check, 2, true, 'Z'), NativeOutcome::Returned);
        EXPECT_EQ(PeekWord(m_thread, 0), c.passes ? 1u : 0u);
        PopWords(m_thread, 1);
    }
}

TEST_F(TextNatives, Utf8CopiesGrowOnceForTextOfThreeByteCharacters)
{
    struct Case {
        std::u16string text;
        std::string utf8;
    };
    // Two bytes a character make 6 for three characters. The accented text needs 5 and fits, while
    // the last row needs 9 and makes the buffer grow.
    for (const Case& c :
        { Case { u"", "" }, Case { u"sms", "sms" }, Case { u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9" },
            // Three bytes each: more than the first buffer's two a character.
            Case { u"\u20ac\u20ac\u20ac", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac" } }) {
        char* utf8 = mvCharCodes_unicodeToUtf8Alloc(
            c.text.data(), static_cast<std::int32_t>(c.text.size()));
        // Empty text also has to give a real buffer holding just the terminator. The ASSERT stops
        // a null from reaching std::string, which may not be built from one.
        ASSERT_NE(utf8, nullptr);
        EXPECT_EQ(std::string(utf8), c.utf8);
        // The copy belongs to the caller and goes back through mvMemory_freePointer, not free or
        // delete.
        mvMemory_freePointer(utf8);
    }
    // A null source gives null even with a length of 3, so the length alone never leads to a read.
    EXPECT_EQ(mvCharCodes_unicodeToUtf8Alloc(nullptr, 3), nullptr);
}

} // namespace
