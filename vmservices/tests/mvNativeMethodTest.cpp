// The natives' support API driven through natives called on a built frame of a started core,
// under the stress collector: strings from UTF-16 and UTF-8, the native String copy, arrays,
// fields by id and by name, exceptions and fatal ends.
#include "vmservices/mvNativeMethod.h"

#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/mvMemory.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace platform::vm;
using testhooks::MakeString;
using testhooks::StringText;

using SupportApi = services_core::NativeTest;

// Copies the String argument natively, makes garbage (moving everything), then answers a new
// String from the copy's characters.
void CopyThroughNativeMemory()
{
    // The popped argument is a plain local without a root, so it is used only here, before
    // anything allocates. The copy is held as a 32-bit reference too, but it lies in native
    // memory, which the collector does not move.
    JavaRef text = vmNativePopObject();
    JavaRef copy = mvNativeMethod_copyString(text);
    if (!copy) {
        mvNativeMethod_throwOutOfMemoryError();
        return;
    }
    // The copy ends in a zero character of its own: a block taken right after it and filled
    // leaves that character alone
    void* neighbour = mvMemory_allocPointer(64);
    std::memset(neighbour, 0xFF, 64);
    // The index equal to the length is one past the text, where the terminator must still be zero
    // after the 0xFF fill.
    const bool terminated
        = mvNativeMethod_getStringChars(copy)[mvNativeMethod_getStringLength(copy)] == 0;
    // Freed before the check, so the neighbour is released on both paths.
    mvMemory_freePointer(neighbour);
    if (!terminated) {
        mvNativeMethod_throwExceptionWithMessage("java/lang/Error", "no terminating zero");
        return;
    }
    // Under the stress collector each of these allocations moves the Java objects. The copy needs
    // no root to come through them.
    for (int i = 0; i < 5; ++i)
        mvNativeMethod_newByteArray(nullptr, 100);
    // The source characters lie in the native copy, so their address stays good while the new
    // String is allocated. The copy may be freed only after this call.
    JavaRef result = mvNativeMethod_newString(
        mvNativeMethod_getStringChars(copy), mvNativeMethod_getStringLength(copy));
    mvMemory_freeBuffer(platform::win::Word32ToPointer(copy));
    vmNativeReturnInt(static_cast<int32_t>(result));
}

// A native takes no C++ parameters, so the test leaves the bytes and their count here before each
// Call. The count travels separately because the text may hold a NUL: "a\0b" is three bytes.
const char* g_utf8;
int32_t g_utf8Length;
void StringFromUtf8()
{
    vmNativePopObject();
    vmNativeReturnInt(static_cast<int32_t>(mvNativeMethod_newStringUtf8(g_utf8, g_utf8Length)));
}

TEST_F(SupportApi, StringsComeFromUtf16AndUtf8AndSurviveANativeCopy)
{
    // A substring: its copy keeps only its own range
    JavaRef whole = MakeString(u"xx\u00E9t\u00E9\U0001F600yy");
    // NewInstance below may move the string. The root holds the address of the local, which keeps
    // it up to date.
    CoreRoot keepWhole(&whole);
    JavaRef part = NewInstance(StringClass());
    // Builds the substring by hand over the character array of the whole. Offset 2 skips "xx", and
    // count 5 takes three letters and the two halves of the surrogate pair. The new object has no
    // root, so nothing may allocate between its creation and the Call.
    StoreWord(part, kStringValueOffset, LoadWord(whole, kStringValueOffset));
    StoreWord(part, kStringOffsetOffset, 2);
    StoreWord(part, kStringCountOffset, 5);
    EXPECT_EQ(mvNativeMethod_getStringLength(part), 5);
    EXPECT_EQ(StringText(Call(CopyThroughNativeMemory, part, NativeOutcome::Returned)),
        u"\u00E9t\u00E9\U0001F600");
    // Four characters fill the copy's words exactly: the zero character needs room of its own
    JavaRef four = MakeString(u"abcd");
    EXPECT_EQ(StringText(Call(CopyThroughNativeMemory, four, NativeOutcome::Returned)), u"abcd");

    struct Utf8 {
        const char* what;
        std::string bytes;
        std::u16string expected;
    };
    // Each bad sequence yields one U+FFFD: C0 80 gives one, and a surrogate pair written as two
    // three-byte forms gives two. The NUL case passes its length of 3 explicitly, since a string
    // built from the bare literal would stop at the zero.
    const Utf8 texts[] = {
        { "empty", "", u"" },
        { "two- and three-byte forms", "caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC" },
        { "a NUL inside the length", std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
        { "modified UTF-8 NUL is a bad sequence", "a\xC0\x80", u"a\uFFFD" },
        { "modified UTF-8 surrogates are bad", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD" },
        { "a 4-byte form is not carried", "<\xF0\x9F\x98\x80>", u"<>" },
        { "cut short", "ab\xE2\x82", u"ab\uFFFD" },
    };
    for (const Utf8& t : texts) {
        SCOPED_TRACE(t.what);
        // Points into the table entry, which outlives the Call.
        g_utf8 = t.bytes.data();
        g_utf8Length = static_cast<int32_t>(t.bytes.size());
        EXPECT_EQ(StringText(Call(StringFromUtf8, 0, NativeOutcome::Returned)), t.expected);
    }
}

void NewArrays()
{
    JavaRef lengthHolder = vmNativePopObject();
    // The length arrives in element 0 of an int array and is read before the allocation below,
    // which may move that unrooted array.
    int32_t length = mvNativeMethod_getIntArrayElement(lengthHolder, 0);
    const int32_t values[] = { 7, -8, 9 };
    JavaRef ints = mvNativeMethod_newIntArray(length < 0 ? nullptr : values, length);
    vmNativeReturnInt(static_cast<int32_t>(ints));
}

TEST_F(SupportApi, ArraysAreMadeFilledAndRefusedAsJavaWould)
{
    // The holder carries the length into every Call and serves again below as an object that is
    // not a String, so it is rooted for the whole test.
    JavaRef holder = mvNativeMethod_newIntArray(nullptr, 1);
    CoreRoot keep(&holder);
    struct Case {
        int32_t length;
        const char* exception;
    };
    // Zero is a valid length, not an error. The last length would need 0x1FFFFFFC0 bytes at four
    // bytes an element, more than a 32-bit size can express.
    for (const Case& c : { Case { 3, nullptr }, Case { 0, nullptr },
             Case { -1, "java/lang/NegativeArraySizeException" },
             Case { 0x7FFFFFF0, "java/lang/OutOfMemoryError" } }) {
        SCOPED_TRACE(c.length);
        mvNativeMethod_setIntArrayElement(holder, 0, c.length);
        JavaRef ints
            = Call(NewArrays, holder, c.exception ? NativeOutcome::Threw : NativeOutcome::Returned);
        if (c.exception) {
            EXPECT_STREQ(m_thread->pendingClass, c.exception);
            // The exception stays pending on the thread until cleared, and would otherwise be
            // carried into the next case.
            ClearPendingException(m_thread);
            continue;
        }
        EXPECT_STREQ(ClassOf(ints)->name, "[I");
        // An assertion, because the loop below reads as many elements as the case names.
        ASSERT_EQ(mvNativeMethod_getArrayLength(ints), c.length);
        for (int32_t i = 0; i < c.length; ++i)
            EXPECT_EQ(mvNativeMethod_getIntArrayElement(ints, i), (i == 1 ? -8 : 7 + i));
    }
    // From here on allocations no longer move everything each time, so the locals below can do
    // without roots.
    SetStressCollection(false);

    JavaRef bytes = mvNativeMethod_newByteArray("\x01\xFF", 2);
    EXPECT_STREQ(ClassOf(bytes)->name, "[B");
    // Read as unsigned: a signed byte would give -1 and not match 0xFF.
    EXPECT_EQ(static_cast<uint8_t*>(mvNativeMethod_getArrayData(bytes))[1], 0xFF);
    EXPECT_EQ(mvNativeMethod_getArrayLength(mvNativeMethod_newByteArray(nullptr, 0)), 0);

    // Reference elements go through the barrier, which refuses what the array cannot hold
    JavaRef strings = NewArray(ArrayClassOf(StringClass()), 2);
    CoreRoot keepStrings(&strings);
    JavaRef text = MakeString(u"s");
    mvNativeMethod_setObjectArrayElement(strings, 0, text);
    mvNativeMethod_setObjectArrayElement(strings, 1, holder);
    // A reference slot is one 32-bit word, so the int getter can read it back. The int array
    // refused for slot 1 leaves that slot at zero.
    EXPECT_EQ(static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(strings, 0)), text);
    EXPECT_EQ(mvNativeMethod_getIntArrayElement(strings, 1), 0);
}

TEST_F(SupportApi, FieldIdsAreByteOffsetsForSmallFieldsAndWordIndexesOtherwise)
{
    JavaRef stringClass = mvNativeMethod_findClass("java/lang/String");
    ASSERT_NE(stringClass, 0u);
    EXPECT_EQ(mvNativeMethod_findClass("com/example/Absent"), 0u);
    EXPECT_EQ(mvNativeMethod_getFieldID("count", "I", stringClass), 2);
    EXPECT_EQ(mvNativeMethod_getFieldID("value", "[C", stringClass), 0);
    JavaRef text = MakeString(u"four");
    CoreRoot keep(&text);
    EXPECT_EQ(mvNativeMethod_getIntField(2, text), 4);
    // Word index 2 is the count. Lowering it from 4 to 3 hides the last character without touching
    // the array.
    mvNativeMethod_setIntField(2, text, 3);
    EXPECT_EQ(StringText(text), u"fou");

    struct Small {
        const char* cls;
        const char* signature;
        int32_t value;
        uint32_t word; // the field's word afterwards
    };
    // The last column is the value cut to the width of the field: 0x12345678 keeps 0x5678 as a
    // char, and 0x101 keeps 0x01 as a boolean.
    const Small smalls[] = {
        { "java/lang/Character", "C", 0x12345678, 0x5678 }, // 16 bits
        { "java/lang/Short", "S", -2, 0xFFFE },
        { "java/lang/Byte", "B", 0x1FF, 0xFF }, // a byte
        { "java/lang/Boolean", "Z", 0x101, 0x01 },
    };
    for (const Small& s : smalls) {
        SCOPED_TRACE(s.cls);
        RtClass* cls = LoadClass(s.cls);
        ASSERT_NE(cls, nullptr);
        JavaRef object = NewInstance(cls);
        CoreRoot keepObject(&object);
        JavaRef classRef = ClassRef(cls);
        int32_t offset = vmGetFieldOffset(&classRef, "value", s.signature);
        EXPECT_EQ(mvNativeMethod_getFieldID("value", s.signature, classRef), offset);
        // The pattern in the upper half shows up a write wider than 16 bits, which would overwrite
        // 0xAAAA.
        StoreWord(object, offset, 0xAAAA0000u);
        mvNativeMethod_setFieldByName("value", s.signature, object, s.value);
        // The expected word picks the mask: above 0xFF the field is 16 bits wide, otherwise one
        // byte.
        EXPECT_EQ(LoadWord(object, offset) & (s.word > 0xFF ? 0xFFFFu : 0xFFu), s.word);
        EXPECT_EQ(LoadWord(object, offset) >> 16, 0xAAAAu) << "only the field's own bytes";
        // The byte getter does not extend the sign: for the short -2, stored as 0xFFFE, it answers
        // 254.
        EXPECT_EQ(mvNativeMethod_getByteField(offset, object), static_cast<int32_t>(s.word & 0xFF));
    }
    mvNativeMethod_setByteField(8, text, 0x1AB);
    EXPECT_EQ(mvNativeMethod_getByteField(8, text), 0xAB);
    mvField_setInt(&text, kStringOffsetOffset, 0);
    EXPECT_EQ(LoadWord(text, kStringOffsetOffset), 0u);

    // A reference field through the barrier, and a static one read from the class
    JavaRef other = MakeString(u"other");
    CoreRoot keepOther(&other);
    // Word index 0 is the character array. The count is still 3 from above, so the five letters of
    // the other string read as "oth".
    mvNativeMethod_setObjectField(0, text, LoadWord(other, kStringValueOffset));
    EXPECT_EQ(StringText(text), u"oth");
    RtClass* boolean = LoadClass("java/lang/Boolean");
    JavaRef booleanRef = ClassRef(boolean);
    int32_t staticOffset = vmFindField(&booleanRef, "TRUE", "Ljava/lang/Boolean;", 1);
    // An offset of 0 means no such field, and the store below must not run with it.
    ASSERT_NE(staticOffset, 0);
    StoreWord(booleanRef, staticOffset, other); // the static area as the class would have it
    EXPECT_EQ(
        mvNativeMethod_getStaticObjectField("TRUE", "Ljava/lang/Boolean;", "java/lang/Boolean"),
        other);
    // An absent class gives 0, while a missing field in a class that exists ends the run, as
    // MissingStaticField shows.
    EXPECT_EQ(mvNativeMethod_getStaticObjectField("X", "I", "com/example/Absent"), 0u);
    // Takes the String out of the class again, because its root ends with this test.
    StoreWord(booleanRef, staticOffset, 0);
}

void MissingField()
{
    vmNativePopObject();
    // The class is found, so the failure can only come from the field name.
    mvNativeMethod_getFieldID("nothing", "I", mvNativeMethod_findClass("java/lang/String"));
}

void MissingStaticField()
{
    vmNativePopObject();
    mvNativeMethod_getStaticObjectField("NOTHING", "I", "java/lang/Boolean");
}

void FatalOutOfMemory()
{
    vmNativePopObject();
    mvNativeMethod_fatalOutOfMemory();
}

void ThrowWithMessage()
{
    vmNativePopObject();
    mvNativeMethod_throwExceptionWithMessage("java/io/IOException", "closed");
}

void ThrowOutOfMemory()
{
    vmNativePopObject();
    mvNativeMethod_throwOutOfMemoryError();
}

void ExitWithCode()
{
    vmNativePopObject();
    // Only requests the exit: the native still returns normally, and the test then finds the
    // request and the code 7.
    mvVm_exit(7);
}

TEST_F(SupportApi, ExceptionsArePendingAndFatalErrorsEndTheRun)
{
    struct Thrown {
        vmNativeFunction native;
        const char* cls;
        const char* message;
    };
    for (const Thrown& t : { Thrown { ThrowWithMessage, "java/io/IOException", "closed" },
             Thrown { ThrowOutOfMemory, "java/lang/OutOfMemoryError", nullptr } }) {
        SCOPED_TRACE(t.cls);
        Call(t.native, 0, NativeOutcome::Threw);
        EXPECT_STREQ(m_thread->pendingClass, t.cls);
        // Checked apart from the text, since an exception thrown without a message has no text to
        // compare.
        EXPECT_EQ(m_thread->hasMessage, t.message != nullptr);
        if (t.message) {
            EXPECT_STREQ(m_thread->pendingMessage, t.message);
        }
        ClearPendingException(m_thread);
    }
    Call(ExitWithCode, 0, NativeOutcome::Returned);
    EXPECT_TRUE(ExitRequested());
    EXPECT_EQ(ExitCode(), 7);

    EXPECT_NE(
        FatalText(MissingField).find("Fatal error: Could not get field. name nothing type I\n"),
        std::string::npos);
    EXPECT_NE(FatalText(MissingStaticField)
                  .find("Fatal error: mvNativeMethod_getStaticObjectField: no such field"),
        std::string::npos);
    EXPECT_NE(FatalText(FatalOutOfMemory).find("Fatal error: OutOfMemoryError"), std::string::npos);
}

} // namespace
