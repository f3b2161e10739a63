// The security natives called as the interpreter calls them, over a running suite of the test
// protection domains: the permission settings read and changed through the store (the exclusive
// choice, test-automation mode, a store failure ending the run), the guards of their
// arguments, and the dialog's state and soft-key answers.
#include "natives/mvNatives.h"

#include "natives/mvDisplay.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_pcs.h"
#include "qzc/src/tests/RunningSuite.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/tests/NativeTest.h"
#include "wbx/src/kjava/QmDevice.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/qm_file_pcs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::vm;
using testhooks::StringText;

constexpr const char* kPermission = "com/mivrel/security/DefaultPermission";
constexpr const char* kDialog = "com/mivrel/security/UserConfirmDialog";
constexpr const char* kDialogImpl = "com/mivrel/security/midp20/UserConfirmDialogImpl";

// The same text builds the installed suite and is passed to initialize_qm_pcs in SetUp, so both
// sides see one set of requested permissions. Change it here and both follow.
const std::string kDescriptor = "MIDlet-Name: Game\n"
                                "MIDlet-Vendor: Maker\n"
                                "MIDlet-Version: 1.0\n"
                                "MIDlet-Permissions: javax.microedition.io.Connector.http\n";

vmNativeFunction Native(const char* className, const char* method, const char* descriptor)
{
    vmNativeFunction native = FindNativeBinding(className, method, descriptor);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A wrong name
    // or descriptor is reported here, but the null pointer still goes back to the caller.
    EXPECT_NE(native, nullptr) << className << "." << method << descriptor;
    return native;
}

// The device with the suite comes before the core and goes after it.
struct SuiteFirst {
    std::unique_ptr<qzfstest::RunningSuite> m_suite
        = std::make_unique<qzfstest::RunningSuite>(kDescriptor, qzfstest::PermissionDomainFiles());
};

// The order of the bases carries the lifetime rule: C++ constructs SuiteFirst before NativeTest
// and destroys it after. Swapping them would take the suite away while the core still stands.
class SecurityNatives : public SuiteFirst, public services_core::NativeTest {
protected:
    void SetUp() override
    {
        NativeTest::SetUp();
        WithoutStress();
        mvNatives_registerBindings();
        m_suite->SetDomain(0);
        // The saved states of the domain's five permissions: http and socket session, sms
        // oneshot, record never
        const std::vector<uint32_t> saved = { 2, 2, 4, 8, 1024 };
        // The states are written and the store closed before qzms_pcs_loadDomain reads the suite's
        // domain, so each test starts from these values. setStates gets a bare pointer, so the
        // count given to setHeader has to match the vector.
        ASSERT_EQ(qzms_mss_open(m_suite->record.suiteId), 0);
        ASSERT_EQ(qzms_mss_setHeader(0, static_cast<int32_t>(saved.size())), 0);
        ASSERT_EQ(qzms_mss_setStates(saved.data()), 0);
        ASSERT_EQ(qzms_mss_close(1), 0);
        ASSERT_EQ(qzms_pcs_loadDomain(m_suite->record.suiteId, 1), 0);
        initialize_qm_pcs(kDescriptor.data(), static_cast<int32_t>(kDescriptor.size()));
    }
    void TearDown() override
    {
        // A test may end with its last exception still pending, as the one for bad arguments does.
        // It is cleared before the core goes down, then SetUp's steps are undone in reverse order.
        ClearPendingException(m_thread);
        SetTckMode(0);
        finalize_qm_pcs();
        qzms_pcs_unloadDomain();
        NativeTest::TearDown();
    }
    // A static native over the arguments (ints, or references where given); the word it
    // returned, or -999 when it returned none.
    int32_t Static(vmNativeFunction native, std::vector<int32_t> ints,
        NativeOutcome expected = NativeOutcome::Returned, char result = 'I',
        std::vector<JavaRef> refs = {})
    {
        // Integers go on the stack before references, so this helper suits only natives whose
        // parameters come in that order. The false passed to InvokeNative says that there is no
        // receiver below them.
        for (int32_t value : ints)
            PushInt(m_thread, value);
        for (JavaRef ref : refs)
            PushRef(m_thread, ref);
        const NativeOutcome outcome = InvokeNative(
            m_thread, native, static_cast<int32_t>(ints.size() + refs.size()), false, result);
        EXPECT_EQ(outcome, expected);
        // A void or throwing native leaves no result word, so peeking and popping here would take
        // a word that belongs to something else.
        if (outcome != NativeOutcome::Returned || result == 'V')
            return -999;
        const auto value = static_cast<int32_t>(PeekWord(m_thread, 0));
        // The result is popped so that the stack is level again for the next call in the same
        // test.
        PopWords(m_thread, 1);
        return value;
    }
    // The fatal message of a native that must end the run.
    std::string Fatal(vmNativeFunction native, std::vector<int32_t> ints)
    {
        try {
            // RunExit unwinds through Static before its outcome is compared, so the default of
            // Returned does no harm here. Reaching the next line means that the run was not ended.
            Static(native, ints);
            ADD_FAILURE() << "the native returned";
        } catch (const RunExit&) {
        }
        return testhooks::VmOutput();
    }
    std::string PendingClass() { return m_thread->pendingClass; }
};

TEST_F(SecurityNatives, DefaultPermissionReadsTheStoreAsksForTheExclusiveChoiceAndAppliesIt)
{
    vmNativeFunction getState = Native(kPermission, "nativeGetState", "(I)I");
    EXPECT_EQ(Static(getState, { 0 }), 2) << "http: session by the unsigned domain";
    EXPECT_EQ(Static(Native(kPermission, "nativeGetInteractionModes", "(I)I"), { 0 }),
        QmMidp20PermissionGetInteractionModes(0));
    SetTckMode(1);
    // The state saved at index 3 is 8, so the 256 comes from the mode and not from the store. The
    // mode is switched off again before the settings are changed below.
    EXPECT_EQ(Static(getState, { 3 }), 256);
    SetTckMode(0);

    // The answer 2 leaves the change waiting for a choice. The steps below depend on it: the two
    // texts are fetched, then nativeSetExclusiveChoice completes the change.
    EXPECT_EQ(Static(Native(kPermission, "nativeSetState", "(II)I"), { 0, 4 }), 2)
        << "an exclusive rule: the user must choose";
    JavaRef stringArray = mvNativeMethod_findClass("[Ljava/lang/String;");
    ASSERT_NE(stringArray, 0);
    JavaRef choices = NewArray(ClassFromRef(stringArray), 2);
    // Only this local names the array, so it is rooted through its address while the native fills
    // it with strings.
    CoreRoot keep(&choices);
    Static(Native(kPermission, "nativeGetExclusiveChoices", "([Ljava/lang/String;)V"), {},
        NativeOutcome::Returned, 'V', { choices });
    EXPECT_EQ(StringText(ArrayElements<JavaRef>(choices)[0]), u"Keep the network");
    EXPECT_EQ(StringText(ArrayElements<JavaRef>(choices)[1]), u"Keep messaging");
    EXPECT_EQ(Static(Native(kPermission, "nativeSetExclusiveChoice", "(I)I"), { 1 }), 0);
    // 0x14 is 0x10 | 4, so the 4 asked for in nativeSetState has now reached the store, where the
    // first read gave 2.
    EXPECT_EQ(Static(getState, { 0 }), 0x14);
}

TEST_F(SecurityNatives, AStoreFailureEndsTheRunNamingTheStoreFunction)
{
    // SetUp saves five states, 0 to 4, so 9 names none of them.
    EXPECT_NE(Fatal(Native(kPermission, "nativeGetState", "(I)I"), { 9 })
                  .find("QmMidp20PermissionGetState() was failed"),
        std::string::npos);
    EXPECT_NE(Fatal(Native(kPermission, "nativeSetExclusiveChoice", "(I)I"), { 1 })
                  .find("QmMidp20PermissionSetExclusiveChoice() was failed"),
        std::string::npos)
        << "no choice pending";
}

TEST_F(SecurityNatives, BadArgumentsThrowBeforeTheStoreIsAsked)
{
    vmNativeFunction choices
        = Native(kPermission, "nativeGetExclusiveChoices", "([Ljava/lang/String;)V");
    // The reference 0 is Java's null.
    Static(choices, {}, NativeOutcome::Threw, 'V', { 0 });
    EXPECT_EQ(PendingClass(), "java/lang/NullPointerException");
    ClearPendingException(m_thread);
    JavaRef stringArray = mvNativeMethod_findClass("[Ljava/lang/String;");
    // The choice has two texts, so an array of one is too short. No choice is pending in this
    // test, yet the length is still refused with an exception and the run goes on.
    JavaRef one = NewArray(ClassFromRef(stringArray), 1);
    CoreRoot keep(&one);
    Static(choices, {}, NativeOutcome::Threw, 'V', { one });
    EXPECT_EQ(PendingClass(), "java/lang/ArrayIndexOutOfBoundsException");
    ClearPendingException(m_thread);

    // The arguments are pushed by hand in the order of the descriptor, the int and then a null
    // String. Unlike the null array above, a null String gives IllegalArgumentException.
    PushInt(m_thread, 0);
    PushRef(m_thread, 0);
    EXPECT_EQ(
        InvokeNative(m_thread,
            Native(kPermission, "nativeGetMessage", "(ILjava/lang/String;)Ljava/lang/String;"), 2,
            false, 'L'),
        NativeOutcome::Threw);
    EXPECT_EQ(PendingClass(), "java/lang/IllegalArgumentException");
}

TEST_F(SecurityNatives, TheDialogSeesAStateChangeOnlyWhileACallbackRunsWithOtherRequests)
{
    struct Case {
        int32_t word;
        int32_t bits;
        int32_t changing;
    };
    // The argument names bits to leave out. 34 without 32 leaves only 2 and gives 0; 66 without 32
    // still has 64 beside 2 and gives 1; 64 alone gives 0; 24 with nothing left out has 16 beside
    // 8 and gives 1.
    const Case cases[] = { { 32 | 2, 32, 0 }, { 64 | 2, 32, 1 }, { 64, 32, 0 }, { 16 | 8, 0, 1 } };
    vmNativeFunction changing = Native(kDialog, "nativeIsStateChanging", "(I)Z");
    for (const Case& c : cases) {
        // Clearing all seven low bits first keeps the previous row's bits out, so
        // nativeGetStateBits can be compared with the whole word.
        mvAppState_changeBits(0x7F, 0);
        mvAppState_changeBits(c.word, 1);
        EXPECT_EQ(Static(changing, { c.bits }), c.changing) << c.word << " " << c.bits;
        EXPECT_EQ(Static(Native(kDialog, "nativeGetStateBits", "()I"), {}), c.word);
    }
    mvAppState_changeBits(0x7F, 0);
    EXPECT_EQ(Static(Native(kDialog, "nativeGetCallerKind", "()I"), {}), 0) << "no MIDlet call";
}

TEST_F(SecurityNatives, SoftKeyPositionsComeFromTheSoftKeyCodesOrTheirDefaults)
{
    vmNativeFunction left = Native(kDialogImpl, "nativeGetLeftKeyPosition", "()I");
    vmNativeFunction right = Native(kDialogImpl, "nativeGetRightKeyPosition", "()I");
    EXPECT_EQ(Static(left, {}), 1);
    EXPECT_EQ(Static(right, {}), 2);
    // The natives read this shared table, so the test writes through the const pointer and puts
    // the saved copy back. Only EXPECT may stand in between: a failing ASSERT would return early
    // and leave the changed codes to later tests.
    auto* codes = const_cast<QmSoftKeyCodes*>(mvDisplay_getSoftKeyCodes());
    const QmSoftKeyCodes saved = *codes;
    // Entry 1 serves the left key and entry 4 the right. The position is the code less 20: 23
    // gives 3 and 21 gives 1.
    codes->codes[1] = 23;
    codes->codes[4] = 21;
    EXPECT_EQ(Static(left, {}), 3);
    EXPECT_EQ(Static(right, {}), 1);
    // Codes outside the range fall back to 2 for the left key and 1 for the right, the reverse of
    // what the untouched table gave above.
    codes->codes[1] = 5;
    codes->codes[4] = 24;
    EXPECT_EQ(Static(left, {}), 2) << "outside 21-23";
    EXPECT_EQ(Static(right, {}), 1);
    *codes = saved;

    // The array reference comes back as the one stack word that Static reads, hence the cast.
    const JavaRef table
        = static_cast<JavaRef>(Static(Native(kDialogImpl, "nativeGetOrderTable", "()[I"), {}));
    ASSERT_NE(table, 0);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < mvNativeMethod_getArrayLength(table); ++i)
        order.push_back(mvNativeMethod_getIntArrayElement(table, i));
    // The numbers 0 to 8 each stand here once, so the table is a permutation.
    EXPECT_EQ(order, (std::vector<int32_t> { 0, 6, 1, 3, 5, 8, 4, 2, 7 }));
}

} // namespace
