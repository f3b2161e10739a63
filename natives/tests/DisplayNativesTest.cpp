// The display natives called as the interpreter calls them: which displayables need a
// placeholder and which are placeholders (with a MIDlet's own Alert subclass from a JAR), the
// soft-key codes by selector, the refusals of null arguments, and the attribute value's cut.
#include "natives/mvMidletNatives.h"
#include "natives/mvNatives.h"

#include "platform/testsupport/Files.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::vm;
using services_core::NativeTest;

// Finds a native by its exact class, method and descriptor. A missing binding fails the test with
// the full name but still returns null, so the caller goes on.
vmNativeFunction Native(const char* className, const char* method, const char* descriptor)
{
    vmNativeFunction native = FindNativeBinding(className, method, descriptor);
    EXPECT_NE(native, nullptr) << className << "." << method << descriptor;
    return native;
}

class DisplayNatives : public NativeTest {
protected:
    void SetUp() override
    {
        NativeTest::SetUp();
        WithoutStress(); // the instances below are kept in plain locals between calls
        mvNatives_registerBindings();
        // com/example/Warning is loaded from this JAR, so the mount has to come before Make asks
        // for that class.
        testhooks::MountFile("/app.jar", platform::testsupport::ReadFileBytes(MIVREL_DISPLAYS_JAR));
    }
    void TearDown() override
    {
        // The refusal test ends with its last exception still pending, so the thread is cleared
        // here before the base tears down.
        ClearPendingException(m_thread);
        NativeTest::TearDown();
    }
    // Allocates the object without running a constructor. A class that does not load fails the
    // test and gives 0, the null reference.
    JavaRef Make(const char* className)
    {
        RtClass* cls = LoadClass(className);
        EXPECT_NE(cls, nullptr) << className;
        return cls ? NewInstance(cls) : 0;
    }
    // A static boolean (Object) native's answer.
    std::int32_t Ask(vmNativeFunction native, JavaRef object)
    {
        return static_cast<std::int32_t>(Call(native, object, NativeOutcome::Returned));
    }
    std::int32_t CallInt(vmNativeFunction native, std::int32_t argument)
    {
        PushInt(m_thread, argument);
        EXPECT_EQ(InvokeNative(m_thread, native, 1, false, 'I'), NativeOutcome::Returned);
        const auto value = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return value;
    }
};

TEST_F(DisplayNatives, AlertsNeedNoPlaceholderAndOnlyTheNullDisplayableIsOne)
{
    JavaRef alert = Make("javax/microedition/lcdui/Alert");
    JavaRef warning = Make("com/example/Warning");
    JavaRef form = Make("javax/microedition/lcdui/Form");
    JavaRef placeholder = Make("javax/microedition/midlet/NullDisplayable");
    vmNativeFunction need = Native("javax/microedition/midlet/MIDlet", "nativeNeedNullDisplayable",
        "(Ljavax/microedition/lcdui/Displayable;)Z");
    EXPECT_EQ(Ask(need, alert), 0);
    EXPECT_EQ(Ask(need, warning), 0) << "a subclass of Alert";
    EXPECT_EQ(Ask(need, form), 1);
    EXPECT_EQ(Ask(need, 0), 0) << "null counts as an instance";

    constexpr const char* kDisplay = "javax/microedition/lcdui/Display";
    vmNativeFunction normal = Native(
        kDisplay, "nativeIsNormalDisplayable", "(Ljavax/microedition/lcdui/Displayable;)Z");
    // Until something is registered even the placeholder counts as a normal displayable.
    EXPECT_EQ(Ask(normal, placeholder), 1) << "no list yet";
    vmNativeFunction enroll = Native(kDisplay, "nativeRegisterNullDisplayable", "()I");
    // Registering twice must do no harm: each pass answers 0, and the checks below run on the
    // state that both leave.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(InvokeNative(m_thread, enroll, 0, false, 'I'), NativeOutcome::Returned);
        EXPECT_EQ(PeekWord(m_thread, 0), 0u);
        PopWords(m_thread, 1);
    }
    // The same object that answered 1 above now answers 0, while the form is unaffected and null
    // is not normal either.
    EXPECT_EQ(Ask(normal, placeholder), 0);
    EXPECT_EQ(Ask(normal, form), 1);
    EXPECT_EQ(Ask(normal, 0), 0);
}

TEST_F(DisplayNatives, SoftKeyCodesAnswerTheirSelectorsOnly)
{
    vmNativeFunction code
        = Native("javax/microedition/lcdui/Displayable", "_getSoftkeyCode", "(I)I");
    // The cases sit on the edges of two runs of selectors: 100 and 103 give 21, 104 and 106 give
    // 22. Their neighbours 99 and 107 give -1, and so does -100, which shows that the sign counts.
    const struct {
        std::int32_t selector, code;
    } cases[] = { { 99, -1 }, { 100, 21 }, { 103, 21 }, { 104, 22 }, { 106, 22 }, { 107, -1 },
        { -100, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(CallInt(code, c.selector), c.code) << c.selector;
}

TEST_F(DisplayNatives, NullTextsAndIndexesOutsideTheDisplayTableAreRefused)
{
    Call(Native("javax/microedition/midlet/MIDlet", "nativeGetAppProperty",
             "(Ljava/lang/String;)Ljava/lang/String;"),
        0, NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/NullPointerException");
    // Cleared after each refusal, so that the next pendingClass check can only see the exception
    // of its own call.
    ClearPendingException(m_thread);
    // The arguments go on in declared order, index first and then the null label. The
    // NullPointerException shows that the label is refused here, not index 0.
    PushInt(m_thread, 0);
    PushRef(m_thread, 0);
    EXPECT_EQ(InvokeNative(m_thread,
                  Native("javax/microedition/lcdui/Displayable", "_setSoftkeyLabel",
                      "(ILjava/lang/String;)V"),
                  2, false, 'V'),
        NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/NullPointerException");
    ClearPendingException(m_thread);
    // Index 0 is already outside the table, and the refusal is an IllegalArgumentException, unlike
    // that of the null texts.
    PushInt(m_thread, 0);
    EXPECT_EQ(InvokeNative(m_thread,
                  Native("com/mivrel/display/DisplayManager", "nativeGetDisplayName",
                      "(I)Ljava/lang/String;"),
                  1, false, 'L'),
        NativeOutcome::Threw);
    EXPECT_STREQ(m_thread->pendingClass, "java/lang/IllegalArgumentException");
}

TEST(AppProperty, AValueCutAtItsLimitEndsAtItsLastWholeCharacter)
{
    // `whole` counts bytes, not characters: "ab\xC3\xA9" is three characters but keeps all 4
    // bytes. In "ab\xE2\x82" the lead byte promises three bytes and only two are there, so both go
    // and 2 remain.
    const struct {
        const char* bytes;
        std::int32_t whole;
    } cases[] = {
        { "abcd", 4 }, { "ab\xC3\xA9", 4 }, // two-byte sequence whole
        { "abc\xC3", 3 }, // its lead byte alone
        { "a\xE2\x82\xAC", 4 }, // three bytes whole
        { "ab\xE2\x82", 2 }, { "\xF0\x9F\x98\x80", 4 }, { "a\xF0\x9F\x98", 1 },
        { "\x80\x80", 2 }, // no lead byte: left as it is
    };
    for (const auto& c : cases) {
        // The length in bytes up to the terminator, which stands for the place where the value was
        // cut.
        const auto length = static_cast<std::int32_t>(std::char_traits<char>::length(c.bytes));
        EXPECT_EQ(mvNative_utf8WholeLength(c.bytes, length), c.whole) << c.bytes;
    }
}

} // namespace
