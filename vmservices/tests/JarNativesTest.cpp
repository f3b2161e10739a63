// Natives written on the support API, bound to the native methods of a class that javac
// compiled and `jar` packed, called on a built frame of a started core with the stress
// collector moving every object at each allocation: strings in and out as UTF-16 and UTF-8,
// byte arrays made and read, fields by id, and exceptions the way Java would see them.
#include "vmservices/mvNativeMethod.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "vmservices/mvUtf.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace platform::vm;
using testhooks::MakeString;
using testhooks::StringText;

// "Hello, <name>!" made as UTF-8 from the name's UTF-16 characters.
void ProbeGreet()
{
    JavaRef name = vmNativePopObject();
    char utf8[64] = "Hello, ";
    int32_t end = 0;
    if (mvUtf16ToUtf8(mvNativeMethod_getStringChars(name), 0, mvNativeMethod_getStringLength(name),
            utf8, 7, sizeof utf8 - 1, &end, nullptr, 0)
        < 0) {
        mvNativeMethod_throwExceptionWithMessage(
            "java/lang/IllegalArgumentException", "name too long");
        return;
    }
    utf8[end++] = '!';
    vmNativeReturnInt(static_cast<int32_t>(mvNativeMethod_newStringUtf8(utf8, end)));
}

// The text's UTF-8 bytes, converted before the array is made (which may move the text).
void ProbeEncode()
{
    JavaRef text = vmNativePopObject();
    char utf8[256];
    int32_t end = 0;
    if (mvUtf16ToUtf8(mvNativeMethod_getStringChars(text), 0, mvNativeMethod_getStringLength(text),
            utf8, 0, sizeof utf8, &end, nullptr, 0)
        < 0) {
        mvNativeMethod_throwExceptionWithMessage("java/lang/IllegalArgumentException", "too long");
        return;
    }
    vmNativeReturnInt(static_cast<int32_t>(mvNativeMethod_newByteArray(utf8, end)));
}

// 0, 3, 6, ...; a negative length leaves NegativeArraySizeException pending.
void ProbeRamp()
{
    int32_t length = vmNativePopInt();
    JavaRef array = mvNativeMethod_newByteArray(nullptr, length);
    if (!array)
        return;
    auto* bytes = static_cast<int8_t*>(mvNativeMethod_getArrayData(array));
    for (int32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<int8_t>(i * 3);
    vmNativeReturnInt(static_cast<int32_t>(array));
}

// this.base + data[from] + ... + data[length - 1].
void ProbeSum()
{
    // Class and field first: a lookup could load, and so move the popped references
    int32_t baseId
        = mvNativeMethod_getFieldID("base", "I", mvNativeMethod_findClass("com/example/Probe"));
    int32_t from = vmNativePopInt();
    JavaRef data = vmNativePopObject();
    JavaRef self = vmNativePopObject();
    int32_t length = mvNativeMethod_getArrayLength(data);
    if (from < 0 || from > length) {
        std::string message = "from " + std::to_string(from) + " of " + std::to_string(length);
        mvNativeMethod_throwExceptionWithMessage(
            "java/lang/ArrayIndexOutOfBoundsException", message.c_str());
        return;
    }
    int32_t sum = mvNativeMethod_getIntField(baseId, self);
    const auto* bytes = static_cast<const int8_t*>(mvNativeMethod_getArrayData(data));
    for (int32_t i = from; i < length; ++i)
        sum += bytes[i];
    vmNativeReturnInt(sum);
}

// The class's table, as a component registers its natives before the first run.
constexpr NativeBinding kProbeBindings[] = {
    { "com/example/Probe", "greet", "(Ljava/lang/String;)Ljava/lang/String;", ProbeGreet },
    { "com/example/Probe", "encode", "(Ljava/lang/String;)[B", ProbeEncode },
    { "com/example/Probe", "ramp", "(I)[B", ProbeRamp },
    { "com/example/Probe", "sum", "([BI)I", ProbeSum },
};

class JarNatives : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new platform::testsupport::TestDeviceRoot;
        // java/probe/com/example/Probe.java, compiled against the ROM at build time.
        s_jar = platform::testsupport::ReadFileBytes(MIVREL_PROBE_JAR);
        RegisterNativeBindings(kProbeBindings); // until the suite's root resets them
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        m_thread = CurrentThread();
        testhooks::MountFile("/app.jar", s_jar);
        m_probe = LoadClass("com/example/Probe");
        ASSERT_NE(m_probe, nullptr) << m_thread->pendingClass << " " << m_thread->pendingMessage;
    }
    void TearDown() override { SetStressCollection(false); }

    // Calls the method's native, found in the binding table by the class file's own name and
    // descriptor, over the arguments already pushed, as the interpreter would.
    NativeOutcome Invoke(const char* methodName)
    {
        for (int32_t i = 0; i < m_probe->methodCount; ++i) {
            const RtMethod& method = m_probe->methods[i];
            if (std::strcmp(method.name, methodName) != 0)
                continue;
            vmNativeFunction native
                = FindNativeBinding(m_probe->name, method.name, method.descriptor);
            EXPECT_NE(native, nullptr) << method.descriptor;
            if (!native)
                break;
            return InvokeNative(m_thread, native, method.argumentWords,
                !(method.accessFlags & kAccStatic), method.returnKind);
        }
        ADD_FAILURE() << "no native " << methodName;
        return NativeOutcome::Blocked;
    }

    JavaRef PopResult()
    {
        JavaRef result = PeekWord(m_thread, 0);
        PopWords(m_thread, 1);
        return result;
    }

    // The pending exception as "class: message", cleared.
    std::string TakeException()
    {
        std::string text = m_thread->pendingClass;
        if (m_thread->hasMessage)
            text += std::string(": ") + m_thread->pendingMessage;
        ClearPendingException(m_thread);
        return text;
    }

    static inline platform::testsupport::TestDeviceRoot* s_root = nullptr;
    static inline std::vector<uint8_t> s_jar;
    services_core::ServicesCore m_core;
    VmThread* m_thread = nullptr;
    RtClass* m_probe = nullptr;
};

TEST_F(JarNatives, JarClassNativesStayUnboundAndTheTableMatchesTheClassFile)
{
    int natives = 0;
    for (int32_t i = 0; i < m_probe->methodCount; ++i) {
        const RtMethod& method = m_probe->methods[i];
        if (!(method.accessFlags & kAccNative))
            continue;
        SCOPED_TRACE(method.name);
        ++natives;
        EXPECT_EQ(method.native, nullptr) << "a JAR class is never bound by the linker";
        EXPECT_NE(FindNativeBinding(m_probe->name, method.name, method.descriptor), nullptr);
    }
    EXPECT_EQ(natives, 4);
}

TEST_F(JarNatives, StringsGoInAsUtf16AndComeBackFromUtf8)
{
    SetStressCollection(true);
    struct Case {
        const char* what;
        std::u16string name;
        std::u16string expected;
    };
    const Case cases[] = {
        { "ASCII", u"World", u"Hello, World!" },
        { "two and three bytes", u"Zo\u00EB \u65E5\u672C", u"Hello, Zo\u00EB \u65E5\u672C!" },
        { "a NUL inside", std::u16string(u"a\0b", 3), std::u16string(u"Hello, a\0b!", 11) },
        { "a character past U+FFFF is dropped", u"<\U0001F600>", u"Hello, <>!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushRef(m_thread, MakeString(c.name));
        ASSERT_EQ(Invoke("greet"), NativeOutcome::Returned);
        EXPECT_EQ(StringText(PopResult()), c.expected);
    }

    PushRef(m_thread, MakeString(std::u16string(60, u'x')));
    ASSERT_EQ(Invoke("greet"), NativeOutcome::Threw);
    EXPECT_EQ(TakeException(), "java/lang/IllegalArgumentException: name too long");

    // The bytes against iconv's UTF-8 of the same UTF-16
    const std::u16string text = u"caf\u00E9 \u20AC5 \u00DF\u4E2D\u6587 \u0000 \uFFFD";
    std::string utf16le;
    for (char16_t c : text) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    platform::testsupport::CommandResult iconv
        = platform::testsupport::RunCommand({ "iconv", "-f", "UTF-16LE", "-t", "UTF-8" }, utf16le);
    ASSERT_EQ(iconv.exitCode, 0);
    PushRef(m_thread, MakeString(text));
    ASSERT_EQ(Invoke("encode"), NativeOutcome::Returned);
    JavaRef bytes = PopResult();
    ASSERT_EQ(mvNativeMethod_getArrayLength(bytes), static_cast<int32_t>(iconv.output.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(mvNativeMethod_getArrayData(bytes)),
                  iconv.output.size()),
        iconv.output);
}

TEST_F(JarNatives, ArraysAndFieldsOfAnInstanceAndTheExceptionsJavaWouldSee)
{
    SetStressCollection(true);
    JavaRef probe = NewInstance(m_probe);
    CoreRoot keepProbe(&probe);
    ASSERT_NE(probe, 0u);
    JavaRef cls = ClassRef(m_probe);
    mvNativeMethod_setIntField(mvNativeMethod_getFieldID("base", "I", cls), probe, 100);
    const JavaRef placed = probe;

    PushInt(m_thread, 5);
    ASSERT_EQ(Invoke("ramp"), NativeOutcome::Returned);
    JavaRef ramp = PopResult();
    CoreRoot keepRamp(&ramp);
    EXPECT_NE(probe, placed) << "the stress collector moves every object at each allocation";
    ASSERT_EQ(mvNativeMethod_getArrayLength(ramp), 5);

    struct Case {
        int32_t from;
        NativeOutcome outcome;
        int32_t sum;
        const char* exception;
    };
    const Case cases[] = {
        { 0, NativeOutcome::Returned, 100 + 0 + 3 + 6 + 9 + 12, "" },
        { 3, NativeOutcome::Returned, 100 + 9 + 12, "" },
        { 5, NativeOutcome::Returned, 100, "" },
        { 6, NativeOutcome::Threw, 0, "java/lang/ArrayIndexOutOfBoundsException: from 6 of 5" },
        { -1, NativeOutcome::Threw, 0, "java/lang/ArrayIndexOutOfBoundsException: from -1 of 5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        PushInt(m_thread, 7); // a word of the caller's below the call
        vmWord* before = m_thread->sp;
        PushRef(m_thread, probe);
        PushRef(m_thread, ramp);
        PushInt(m_thread, c.from);
        ASSERT_EQ(Invoke("sum"), c.outcome);
        if (c.outcome == NativeOutcome::Returned) {
            EXPECT_EQ(static_cast<int32_t>(PopResult()), c.sum);
        } else {
            EXPECT_EQ(TakeException(), c.exception);
        }
        EXPECT_EQ(m_thread->sp, before) << "this and the arguments popped";
        EXPECT_EQ(PopResult(), 7u);
    }

    PushInt(m_thread, -2);
    ASSERT_EQ(Invoke("ramp"), NativeOutcome::Threw);
    EXPECT_EQ(TakeException().rfind("java/lang/NegativeArraySizeException", 0), 0u);
}

} // namespace
